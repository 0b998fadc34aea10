/*
 * Checks how the station's settings file carries the window place and the report choice from one
 * start to the next. Fitting a rectangle to the screens is tried as plain arithmetic; then the
 * file is written, filled with garbage and put where it cannot be created; last, whole windows are
 * built on it through WindowRig. Each test that needs a file makes its own temporary folder, so no
 * stored value passes from one test to another. Where a window is closed and opened again, both
 * rigs get the same file path.
 */
#include "WindowRig.h"
#include "app/StationSettings.h"
#include "report/ui/ReportTab.h"

#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

class StationSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // The first screen in each list serves as the primary. The rows expect a size held between the
    // smallest one and the screen's, and a position moved just far enough for the frame to fit.
    void fitWindow_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QSize minimum(795, 582);
        // A Full HD screen with a task bar at the bottom, and a second one to its right.
        const QRect hd(0, 0, 1920, 1040);
        const QRect right(1920, 0, 1280, 1024);
        const QList<QRect> one {hd};
        const QList<QRect> two {hd, right};
        // Centring halves the spare space and drops the fraction: (1920 - 795) / 2 gives 562 and
        // (1040 - 582) / 2 gives 229.
        QTest::newRow("nothing stored: the smallest size in the middle")
            << QRect() << one << QRect(562, 229, 795, 582);
        QTest::newRow("fits: as stored")
            << QRect(100, 50, 1280, 800) << one << QRect(100, 50, 1280, 800);
        QTest::newRow("larger than the screen: the screen's free area")
            << QRect(-20, -10, 2560, 1440) << one << hd;
        // The bottom edge would lie at 600 + 700 = 1300, past 1040, so the top moves to 1040 - 700
        // = 340 while x and the size stay.
        QTest::newRow("over the task bar: moved up")
            << QRect(200, 600, 1000, 700) << one << QRect(200, 340, 1000, 700);
        QTest::newRow("off the left and top: moved in")
            << QRect(-500, -300, 900, 600) << one << QRect(0, 0, 900, 600);
        // It overlaps neither screen, so the first in the list takes it, pushed back to the corner
        // nearest its old place: 1920 - 900 = 1020 and 1040 - 600 = 440.
        QTest::newRow("off every screen: onto the primary")
            << QRect(5000, 3000, 900, 600) << two << QRect(1020, 440, 900, 600);
        // Of its 1000 columns 120 lie on the first screen and 880 on the second. The larger share
        // decides, and the left edge moves from 1800 to 1920.
        QTest::newRow("mostly on the second screen: kept there")
            << QRect(1800, 100, 1000, 700) << two << QRect(1920, 100, 1000, 700);
        // The same kind of place with one screen left is pulled back by its right edge: 1920 -
        // 1000 = 920.
        QTest::newRow("a second screen no longer there: onto the primary")
            << QRect(2000, 100, 1000, 700) << one << QRect(920, 100, 1000, 700);
        QTest::newRow("smaller than the smallest: made the smallest")
            << QRect(10, 10, 400, 300) << one << QRect(10, 10, 795, 582);
        // The smallest size wins over the screen's, so the window overhangs at the right and
        // bottom and its top left corner stays in view.
        QTest::newRow("a screen smaller than the window: its top left corner") << QRect(
            30, 30, 795, 582) << QList<QRect> {QRect(0, 0, 640, 480)} << QRect(0, 0, 795, 582);
        QTest::newRow("nothing stored, a small screen: its top left corner")
            << QRect() << QList<QRect> {QRect(0, 0, 640, 480)} << QRect(0, 0, 795, 582);
    }
    void fitWindow()
    {
        QFETCH(QRect, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // The qualifier is needed: inside the class the plain name finds this slot, which takes no
        // arguments and hides the free function.
        QCOMPARE(orvex::fitWindow(stored, screens, QSize(795, 582)), expected);
    }

    void fileRoundTrip()
    {
        QTemporaryDir dir;
        const StationSettings station(dir.filePath(QLatin1String(StationSettings::FileName)));
        // No file yet: nothing stored.
        QVERIFY(!station.readWindow().frame.isValid());
        QVERIFY(!station.readWindow().maximized);
        QVERIFY(station.writeWindow({QRect(40, 30, 1200, 760), QSize(1196, 736), true}));
        QCOMPARE(station.readWindow().frame, QRect(40, 30, 1200, 760));
        QCOMPARE(station.readWindow().inner, QSize(1196, 736));
        // The frame's share is the outer size less the inner one: 1200 - 1196 = 4 across and 760 -
        // 736 = 24 down.
        QCOMPARE(station.readWindow().frameExtra(), QSize(4, 24));
        QVERIFY(station.readWindow().maximized);
        // A window never shown has no place to store: the stored one stays.
        QVERIFY(station.writeWindow({QRect(), QSize(), false}));
        QCOMPARE(station.readWindow().frame, QRect(40, 30, 1200, 760));
        // Only the place is protected from an empty write; the maximised flag is still replaced,
        // here true by false.
        QVERIFY(!station.readWindow().maximized);
    }

    void unreadableFileGivesTheDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(StationSettings::FileName));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each value is wrong in its own way. "perhaps" matters most: QVariant turns such a text
        // into true, so a plain toBool() would start the window maximised.
        file.write("[MainWindow]\ngeometry=not a rect\ninner=@Size(a b)\nmaximized=perhaps\n"
                   "\x01\x02garbage\n");
        file.close();
        const WindowPlace place = StationSettings(path).readWindow();
        QVERIFY(!place.frame.isValid());
        QVERIFY(place.inner.isEmpty());
        // With no usable frame or inner size the difference must come out as zero, not as a
        // negative or stray size.
        QCOMPARE(place.frameExtra(), QSize(0, 0));
        QVERIFY(!place.maximized);
    }

    void unwritableFolderIsSaid()
    {
        // Under a plain file no folder can be made, not even by root.
        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString path = dir.filePath(QStringLiteral("plain/orvex-station.ini"));
        const StationSettings station(path);
        QString error;
        // Failure is reported twice, as false and as a text naming the full path. The error
        // pointer is optional; the other tests leave it out.
        QVERIFY(!station.writeWindow({QRect(0, 0, 900, 600), QSize(896, 576), false}, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
    }

    // Closing stores the place; the next start shows the window there, maximised if it was.
    void theWindowComesBackWhereItWas_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void theWindowComesBackWhereItWas()
    {
        QFETCH(bool, maximised);
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(StationSettings::FileName));
        const QRect where(60, 40, 1100, 700);
        {
            // The first two paths do not exist; what counts here is the third, the settings file.
            // The block destroys this rig before the second one reads that file.
            WindowRig rig(QStringLiteral("/nonexistent/base"),
                QStringLiteral("/nonexistent/OrvexTerminal.html"), file);
            rig.terminal.show();
            QVERIFY(rig.showAtOuterSize(where.size()));
            rig.window.move(where.topLeft());
            // The window system may apply a move late, so the frame is awaited before closing;
            // otherwise an earlier place could be stored.
            QTRY_COMPARE(rig.window.frameGeometry(), where);
            // An empty size asks the rig for a maximised window. It comes after the normal frame
            // is settled, so there is a place to return to.
            if (maximised)
                QVERIFY(rig.showAtOuterSize({}));
            QVERIFY(rig.window.close());
        }
        // Even when closed maximised, the file must hold the normal frame, not the screen-filling
        // one.
        QCOMPARE(StationSettings(file).readWindow().frame, where);
        QCOMPARE(StationSettings(file).readWindow().maximized, maximised);

        WindowRig rig(QStringLiteral("/nonexistent/base"),
            QStringLiteral("/nonexistent/OrvexTerminal.html"), file);
        rig.terminal.show();
        if (maximised) {
            QTRY_VERIFY(rig.window.isMaximized());
            QTRY_COMPARE(
                rig.window.frameGeometry().size(), rig.window.screen()->availableGeometry().size());
            // Leaving the maximised state must uncover the stored frame, so both rows end in the
            // same check.
            rig.window.showNormal();
        }
        QTRY_COMPARE(rig.window.frameGeometry(), where);
        // Once the window knows its frame, the tabs grow by what the outer size gained.
        QTRY_COMPARE(rig.window.growth(), where.size() - QSize(795, 582));
    }

    // A place stored on a larger screen, or one since unplugged, is fitted to this screen.
    void aPlaceOffTheScreenIsFitted()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(StationSettings::FileName));
        QVERIFY(StationSettings(file).writeWindow(
            {QRect(2500, 1500, 2560, 1440), QSize(2556, 1436), false}));
        WindowRig rig(QStringLiteral("/nonexistent/base"),
            QStringLiteral("/nonexistent/OrvexTerminal.html"), file);
        rig.terminal.show();
        const QRect screen = rig.window.screen()->availableGeometry();
        // The whole free area is expected because the stored 2560x1440 is cut down to it. On a
        // test screen larger than that the frame would keep its size and this comparison would
        // fail.
        QTRY_COMPARE(rig.window.frameGeometry(), screen);
        QVERIFY(!rig.window.isMaximized());
    }

    // The station keeps the choice in its own file; a file that never had it, or holds
    // anything else, reads off.
    void stationKeepsIt()
    {
        QTemporaryDir dir;
        const StationSettings station(dir.filePath(StationSettings::FileName));
        QVERIFY(!station.readReportCompare());
        QVERIFY(station.writeReportCompare(true));
        // A second object on the same path shows that the choice went through the file and is not
        // just remembered by the writer.
        QVERIFY(StationSettings(station.path()).readReportCompare());
        // The window's place written afterwards keeps the choice.
        QVERIFY(station.writeWindow(WindowPlace {}));
        QVERIFY(station.readReportCompare());
        QVERIFY(station.writeReportCompare(false));
        QVERIFY(!station.readReportCompare());
        // Opening for writing empties the file, so the line below is all it holds. A 1 must read
        // as off, although QVariant's own conversion would call it true.
        QFile file(station.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Report]\ncomparePrevious=1\n");
        file.close();
        QVERIFY(!station.readReportCompare());
    }

    // The terminal starts with the station's choice on its report tab.
    void theReportChoiceComesBack()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(StationSettings::FileName));
        // The choice has to be on file before the rig is built, since the tab is checked without
        // the window being shown.
        QVERIFY(StationSettings(file).writeReportCompare(true));
        WindowRig rig(QStringLiteral("/nonexistent/base"),
            QStringLiteral("/nonexistent/OrvexTerminal.html"), file);
        auto* report = rig.window.findChild<ReportTab*>();
        QVERIFY(report);
        QVERIFY(report->comparePrevious());
        // The operator's click goes to the file at once.
        report->CheckBoxCompareClick(false);
        QVERIFY(!StationSettings(file).readReportCompare());
    }
};

QTEST_MAIN(StationSettingsTest)
#include "tst_station_settings.moc"
