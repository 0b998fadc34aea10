#include "WindowRig.h"
#include "base/CreateBase.h"
#include "report/ui/ReportTab.h"
#include "store/Field.h"

#include <QFile>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <qcustomplot.h>

#include <cmath>

using namespace orvex;
using namespace orvex::test;

namespace {

// Every named widget of the window (Qt's own inner parts left out) on the tab shown, one line
// each: the tab, the names from the window down, the place in window coordinates and whether it
// is shown.
QStringList namedGeometry(QWidget& window, int tab)
{
    QStringList lines;
    const auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    const QList<QWidget*> all = window.findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))
            || w->window() != &window)
            continue;
        QStringList path;
        for (QWidget* p = w; p && p != &window; p = p->parentWidget())
            if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
                path.prepend(p->objectName());
        // A tab that is not shown is not laid out.
        if (path.size() > 1 && path[0] == QLatin1String("PageControl1")
            && path[1] != tabs->widget(tab)->objectName())
            continue;
        const QRect r(w->mapTo(&window, QPoint()), w->size());
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(tab)
                     .arg(path.join(u'/'))
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height())
                     .arg(w->isVisible() ? 1 : 0);
    }
    lines.sort();
    return lines;
}

// The terminal over a fresh base (so that every tab opens), shown at its start-up size.
struct Rig
{
    Rig()
        : base(createdBase(dir))
        , rig(base)
    {
        rig.terminal.show();
    }
    static QString createdBase(const QTemporaryDir& dir)
    {
        const QString base = dir.filePath(QStringLiteral("base"));
        createBase(base);
        return base;
    }
    // Resizes the window to `outer` (or maximises it when empty) and shows `tab`.
    bool showAt(QSize outer, int tab)
    {
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(tab);
        if (!rig.showAtOuterSize(outer))
            return false;
        // The charts lay out (and place what they hold) when they draw.
        QCoreApplication::sendPostedEvents();
        for (QCustomPlot* plot : rig.window.findChildren<QCustomPlot*>())
            if (plot->isVisible())
                plot->replot();
        return true;
    }
    QTemporaryDir dir;
    QString base;
    WindowRig rig;
};

const QSize Maximised;

void addSizes()
{
    QTest::addColumn<QSize>("outer");
    QTest::newRow("795x582") << QSize(795, 582);
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("maximised") << Maximised;
}

} // namespace

class WindowGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    // At its smallest the window is the one operators know: every named control where it was
    // before the window could be resized.
    void smallestIsAsBefore()
    {
        QFile file(QStringLiteral(ORVEX_SOURCE_DIR "/tests/app/data/window-795x582.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList before
            = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        Rig r;
        QStringList now;
        for (int tab = 0; tab < 4; ++tab) {
            QVERIFY(r.showAt(MainWindow::MinimumOuterSize, tab));
            now << namedGeometry(r.rig.window, tab);
        }
        QStringList moved;
        for (const QString& line : now)
            if (!before.contains(line))
                moved << QStringLiteral("now    ") + line;
        for (const QString& line : before)
            if (!now.contains(line))
                moved << QStringLiteral("before ") + line;
        QVERIFY2(moved.isEmpty(), qPrintable(moved.join(u'\n')));
    }

    void recordTabsFitATallerFrame_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("clients") << int(MainWindow::TabKl);
        QTest::newRow("etalons") << int(MainWindow::TabEtalon);
    }
    // At the smallest outer size a window manager's frame takes its height from the tabs: under
    // openbox the frame is 25 px tall, offscreen's 4. Every control of a record tab (the count
    // and «Ранее: 1 визит» of a car seen before included) stays inside the tab all the same.
    void recordTabsFitATallerFrame()
    {
        QFETCH(int, tab);
        constexpr int TallerFrame = 25 - 4;
        Rig r;
        Table& kl = r.rig.tables.TableKl;
        for (const char* date : {"2025-03-14T10:30:00", "2026-02-02T15:00:00"}) {
            kl.Insert();
            kl.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("А199ВС176"));
            kl.FieldByName(QStringLiteral("DateGraf"))
                .setAsDateTime(QDateTime::fromString(QLatin1String(date), Qt::ISODate));
            kl.Post();
        }
        QVERIFY(r.showAt(MainWindow::MinimumOuterSize, tab));
        QWidget* page = child<QTabWidget>(r.rig.window, "PageControl1")->widget(tab);
        if (tab == MainWindow::TabKl)
            QTRY_VERIFY(child<QWidget>(r.rig.window, "ButtonEarlier")->isVisible());
        const QRect room(0, 0, page->width(), page->height() - TallerFrame);
        int checked = 0;
        for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible())
                continue;
            ++checked;
            QVERIFY2(room.contains(w->geometry()),
                qPrintable(QStringLiteral("%1 %2 %3 %4 %5 outside %6 x %7")
                               .arg(w->objectName().isEmpty() ? w->metaObject()->className()
                                                              : w->objectName())
                               .arg(w->x())
                               .arg(w->y())
                               .arg(w->width())
                               .arg(w->height())
                               .arg(room.width())
                               .arg(room.height())));
        }
        QVERIFY(checked > 5);
    }

    // The rule of each record tab for a grown window, in the tab's coordinates. The offscreen
    // frame is 2 px each side: 1280 x 800 outside grows the tabs by 485 x 218.
    void tabRules_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QRect>("expected");
        const QSize at1280(1280, 800);
        const QSize at1920(1920, 1080); // grows by 1125 x 498
        // The grid takes all; the verdict under it and the comment widen; the flows and the
        // navigator keep their size.
        QTest::newRow("client grid") << 1 << "DBGridKl" << at1280 << QRect(0, 0, 1260, 489);
        QTest::newRow("client verdict")
            << 1 << "PanelVerdict" << at1280 << QRect(0, 491, 1260, 104);
        QTest::newRow("client comment") << 1 << "DBMemo1" << at1280 << QRect(0, 602, 902, 97);
        QTest::newRow("client Расход") << 1 << "Label2" << at1280 << QRect(917, 602, 44, 14);
        QTest::newRow("client flows") << 1 << "StringGrid1" << at1280 << QRect(907, 618, 350, 75);
        QTest::newRow("client navigator")
            << 1 << "DBNavigator1" << at1280 << QRect(8, 706, 408, 25);
        QTest::newRow("client grid 1920") << 1 << "DBGridKl" << at1920 << QRect(0, 0, 1900, 769);
        QTest::newRow("client flows 1920")
            << 1 << "StringGrid1" << at1920 << QRect(1547, 898, 350, 75);
        // The chart takes 60 % of the height (131 of 218 px), the grid and comment the rest.
        QTest::newRow("etalon chart") << 3 << "ChartEtalon" << at1280 << QRect(0, 0, 1272, 452);
        QTest::newRow("etalon type") << 3 << "DBRadioGroup1" << at1280 << QRect(0, 454, 95, 118);
        QTest::newRow("etalon photo") << 3 << "ImageEt" << at1280 << QRect(176, 451, 140, 120);
        QTest::newRow("etalon lift") << 3 << "DBEdit2" << at1280 << QRect(96, 478, 40, 21);
        QTest::newRow("etalon comment") << 3 << "DBMemo2" << at1280 << QRect(0, 571, 315, 143);
        QTest::newRow("etalon norms")
            << 3 << "ButtonEtalonNorms" << at1280 << QRect(0, 717, 120, 22);
        QTest::newRow("etalon nominal flow")
            << 3 << "DBEditFlowNom" << at1280 << QRect(140, 502, 33, 20);
        QTest::newRow("etalon grid") << 3 << "DBGridEt" << at1280 << QRect(320, 453, 940, 252);
        QTest::newRow("etalon Tx") << 3 << "RadioButtonTx" << at1280 << QRect(320, 706, 122, 20);
        QTest::newRow("etalon navigator")
            << 3 << "DBNavigator2" << at1280 << QRect(941, 710, 315, 25);
        QTest::newRow("etalon chart 1920")
            << 3 << "ChartEtalon" << at1920 << QRect(0, 0, 1912, 620);
        QTest::newRow("etalon grid 1920")
            << 3 << "DBGridEt" << at1920 << QRect(320, 621, 1580, 364);
    }
    void tabRules()
    {
        QFETCH(int, tab);
        QFETCH(QString, control);
        QFETCH(QSize, outer);
        QFETCH(QRect, expected);
        Rig r;
        QVERIFY(r.showAt(outer, tab));
        const auto* w = r.rig.window.findChild<QWidget*>(control);
        QVERIFY(w);
        QCOMPARE(w->geometry(), expected);
    }

    // Whatever the size: the charts, the grids and the page grow with the window, the stand's
    // display and keypad keep their size at the bottom left, the bar keeps to the right end of
    // the tab row, and every control lies inside the window.
    void growsWithTheWindow_data() { addSizes(); }
    void growsWithTheWindow()
    {
        QFETCH(QSize, outer);
        Rig r;
        MainWindow& w = r.rig.window;
        QVERIFY(r.showAt(outer, 0));
        const QSize g = w.size() - w.minimumSize();
        QCOMPARE(w.growth(), g);
        const auto size = [&](const char* name) { return child<QWidget>(w, name)->size(); };
        // The bars take 30 % of the extra height, the scope chart the rest.
        const int bars = int(std::lround(0.3 * g.height()));
        QCOMPARE(size("ChartScope"), QSize(783 + g.width(), 353 + g.height() - bars));
        QCOMPARE(size("Chart1"), QSize(342 + g.width(), 188 + bars));
        QCOMPARE(size("LED1602"), QSize(437, 90));
        QCOMPARE(size("Panel1"), QSize(437, 94));
        for (int k = 1; k <= 12; ++k)
            QCOMPARE(size(qPrintable(QStringLiteral("JvShapedButton%1").arg(k))), QSize(41, 41));
        const QWidget* panel = child<QWidget>(w, "Panel1");
        QCOMPARE(panel->mapTo(&w, QPoint(0, panel->height())), QPoint(4, w.height() - 4));
        const QWidget* display = child<QWidget>(w, "LED1602");
        QCOMPARE(display->mapTo(&w, QPoint(0, display->height() + 4)), panel->mapTo(&w, QPoint()));
        const QWidget* setup = child<QWidget>(w, "ButtonSetup");
        QCOMPARE(setup->geometry(), QRect(704 + g.width(), 2, 75, 18));
        QCOMPARE(child<QWidget>(w, "ButtonClear")->x(), 600 + g.width());
        QCOMPARE(child<QWidget>(w, "ComboBoxGrafic")->x(), 416 + g.width());

        for (int tab = 0; tab < 4; ++tab) {
            child<QTabWidget>(w, "PageControl1")->setCurrentIndex(tab);
            QCoreApplication::sendPostedEvents();
            for (const QString& line : namedGeometry(w, tab)) {
                const QStringList f = line.split(u' ');
                const QRect rect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
                // The report's page at its smallest is wider than the tab: it scrolls there.
                if (f[6] == QLatin1String("1") && !f[1].endsWith(QLatin1String("QuickRep1")))
                    QVERIFY2(w.rect().contains(rect), qPrintable(line));
            }
        }

        // The page grows as large as the tab lets it be seen whole, never below 70 %.
        QVERIFY(r.showAt(outer, 2));
        auto* report = child<ReportTab>(w, "TabSheetReport");
        QVERIFY(report->zoom() >= 0.7);
        if (g.isNull()) {
            QCOMPARE(report->zoom(), 0.7);
        } else {
            QVERIFY(report->zoom() > 0.7);
            // The first page, with its desk; «Заключение» follows under it, scrolled to.
            const QWidget* page = report->preview();
            const int pages = report->shownPages();
            const QRect first(page->geometry().topLeft(),
                QSize(page->width(),
                    (page->height() - (pages + 1) * ReportTab::PreviewDesk) / pages
                        + 2 * ReportTab::PreviewDesk));
            QVERIFY2(page->parentWidget()->rect().contains(first),
                qPrintable(QStringLiteral("page %1 x %2 in %3 x %4")
                               .arg(first.width())
                               .arg(first.height())
                               .arg(page->parentWidget()->width())
                               .arg(page->parentWidget()->height())));
        }
    }
};

QTEST_MAIN(WindowGeometryTest)
#include "tst_window_geometry.moc"
