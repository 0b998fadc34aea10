#include "FakeTransport.h"
#include "app/FormAbout.h"
#include "device/DeviceSession.h"
#include "store/BaseLocation.h"

#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

namespace {

// Copies the rows in display order, so a whole list can be compared at once and a mismatch in
// count, order or text fails.
QStringList lines(const FormAbout& form)
{
    QStringList list;
    for (int i = 0; i < form.ListBox1->count(); ++i)
        list << form.ListBox1->item(i)->text();
    return list;
}

// A stand checked out through the session, as the terminal holds one.
struct StandRig
{
    FakeTransport transport;
    MeasurementStore store;
    ManualPollTimer timer {100};
    DeviceSession session {transport, store, timer, nullptr};

    // The device is listed before the change is announced, since the session looks for it on that
    // signal. The identity goes to transport.last, which is checked after the change, so a test
    // reads deviceIdentity() after this call.
    void plugIn(const HidIdentity& identity)
    {
        transport.list = {device("Orvex HID")};
        transport.change();
        // A failed QVERIFY leaves this helper only; the calling test runs on with the failure
        // recorded.
        QVERIFY(transport.last);
        transport.last->setIdentity(identity);
    }
};

// The numbers are chosen to show the formatting: the ids need leading zeros to fill four hex
// digits, and the report lengths of 65 are shown as 64, one less. The feature length of 0 stays 0
// and does not become -1.
HidIdentity microchipStand()
{
    HidIdentity id;
    id.manufacturer = QStringLiteral("Microchip Technology Inc.");
    id.product = QStringLiteral("Orvex HID");
    id.serialNumber = QStringLiteral("0001A7");
    id.vendorId = 0x4D8;
    id.productId = 0x3F;
    id.releaseNumber = 0x102;
    id.inputReportLength = 65;
    id.outputReportLength = 65;
    id.featureReportLength = 0;
    return id;
}

const QStringList tail14 {QStringLiteral("\n\n"), QStringLiteral("Версия программы 14.0"),
    QStringLiteral("Версия модуля \"Orvex\" .."), QStringLiteral("Код совместимости аппаратуры 5")};

} // namespace

// The about dialog: the stand's HID identity, the program's version, the links to the maker.
class FormAboutTest : public QObject
{
    Q_OBJECT

private slots:
    void standConnected()
    {
        StandRig rig;
        rig.plugIn(microchipStand());
        FormAbout form;
        // Replaces the build's own version, so the expected rows stay the same when the program's
        // version changes.
        form.versionText = QStringLiteral("0.0.14.0");
        QVERIFY(!form.isVisible());

        form.AboutProgramClick(rig.session.deviceIdentity());
        // Nine identity rows plus the four of the tail. For example, 0x4D8 becomes 04D8, 0x3F
        // becomes 003F, 0x102 becomes 0102, and an input length of 65 becomes 64 Bytes.
        QCOMPARE(lines(form),
            QStringList({QStringLiteral("Vendor : Microchip Technology Inc."),
                QStringLiteral("Product Name : Orvex HID"), QStringLiteral("Serial : 0001A7"),
                QStringLiteral("Vendor ID : 04D8"), QStringLiteral("Product ID : 003F"),
                QStringLiteral("Version Number : 0102"),
                QStringLiteral("Input Report Byte : 64 Bytes"),
                QStringLiteral("Output Report Byte : 64 Bytes"),
                QStringLiteral("FeatureReport : 0 Bytes")})
                + tail14);
        QVERIFY(form.isVisible());
        // The separator takes one row like the others, so all 13 lines fit the list.
        QCOMPARE(form.ListBox1->visualItemRect(form.ListBox1->item(9)).height(),
            form.ListBox1->visualItemRect(form.ListBox1->item(0)).height());
        QCOMPARE(form.windowModality(), Qt::NonModal);
        QCOMPARE(form.windowTitle(), QStringLiteral("О программе"));
    }

    void noStand()
    {
        StandRig rig;
        // With nothing plugged in the session gives a null identity, which the dialog must accept:
        // the identity rows drop out and the tail alone is shown.
        QVERIFY(!rig.session.deviceIdentity());
        FormAbout form;
        form.versionText = QStringLiteral("0.0.14.0");
        form.AboutProgramClick(rig.session.deviceIdentity());
        QCOMPARE(lines(form), tail14);
        QVERIFY(form.isVisible());
    }

    // Without a readable descriptor nobody knows the lengths: the list says so.
    void unknownLengths()
    {
        HidIdentity id = microchipStand();
        // UnknownLength has to be recognised before one is subtracted, or the row would show a
        // number instead of the word.
        id.inputReportLength = id.outputReportLength = id.featureReportLength
            = HidIdentity::UnknownLength;
        const QStringList list = FormAbout::informationLines(&id, QStringLiteral("ver 1.0"));
        QCOMPARE(list.size(), 13);
        // Rows 6 to 8 are the three report lengths; the rows before them do not depend on the
        // descriptor.
        QCOMPARE(list.mid(6, 3),
            QStringList({QStringLiteral("Input Report Byte : неизвестно"),
                QStringLiteral("Output Report Byte : неизвестно"),
                QStringLiteral("FeatureReport : неизвестно")}));
    }

    void versionLine_data()
    {
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<QString>("line");
        QTest::newRow("file version")
            << QStringLiteral("0.0.14.0") << QStringLiteral("Версия программы 14.0");
        QTest::newRow("shorter than four")
            << QStringLiteral("0.1") << QStringLiteral("Версия программы ");
    }
    void versionLine()
    {
        QFETCH(QString, versionText);
        QFETCH(QString, line);
        // Without an identity row 0 is the separator and row 1 the version. value() gives an empty
        // string for a missing row, so a short list fails the comparison instead of stopping the
        // run.
        QCOMPARE(FormAbout::informationLines(nullptr, versionText).value(1), line);
    }

    // The base the terminal opened closes the list, a server's without its password.
    void baseLine_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("last");
        QTest::newRow("no base given")
            << QString() << QStringList {"Код совместимости аппаратуры 5"};
        QTest::newRow("a server") << BaseLocation::shown(
            "postgresql://clerk:s3cret@db.local/orvex?sslmode=require")
                                  << QStringList {"Код совместимости аппаратуры 5",
                                         "База: postgresql://clerk@db.local/orvex?sslmode=require"};
    }
    void baseLine()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, last);
        const QStringList lines
            = FormAbout::informationLines(nullptr, QStringLiteral("ver 1.0"), base);
        QCOMPARE(lines.mid(lines.size() - last.size()), last);
    }

    // The program's own version text, from CMake, shows as a plain dotted version.
    void programVersion()
    {
        FormAbout form;
        // The constructor fills versionText itself, so a caller that never sets it still gets the
        // version row.
        QCOMPARE(form.versionText, FormAbout::programVersionText());
        const QString line = FormAbout::informationLines(nullptr, form.versionText).value(1);
        // Anchored at both ends: exactly three numeric groups pass, and a suffix or an empty
        // version fails.
        QVERIFY2(QRegularExpression(QStringLiteral("^Версия программы \\d+\\.\\d+\\.\\d+$"))
                     .match(line)
                     .hasMatch(),
            qPrintable(line));
    }

    // Without a version the list gets the stand's lines only and the dialog stays hidden.
    void noVersion()
    {
        HidIdentity id = microchipStand();
        FormAbout form;
        form.versionText.clear();
        form.AboutProgramClick(&id);
        // Nine rows are the identity alone: the separator, module and compatibility rows go
        // together with the version.
        QCOMPARE(lines(form).size(), 9);
        QVERIFY(!form.isVisible());
    }

    void closes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("double click") << QStringLiteral("double click");
        QTest::newRow("close button") << QStringLiteral("close button");
    }
    void closes()
    {
        QFETCH(QString, how);
        FormAbout form;
        form.versionText = QStringLiteral("0.0.14.0");
        form.AboutProgramClick(nullptr);
        // The simulated keys and clicks below need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (how == QLatin1String("escape")) {
            // The key goes to the list, not to the form, so this also proves that Escape works
            // while a child widget has the focus.
            form.ListBox1->setFocus();
            QTest::keyPress(form.ListBox1, Qt::Key_Escape);
            QVERIFY(form.isVisible()); // on the release, not the press
            QTest::keyRelease(form.ListBox1, Qt::Key_Escape);
        } else if (how == QLatin1String("double click")) {
            // visualItemRect is in viewport coordinates, so the double click is sent to the
            // viewport. Row 1 is the version row, a real line of text below the separator.
            const QPoint onLine = form.ListBox1->visualItemRect(form.ListBox1->item(1)).center();
            QTest::mouseDClick(form.ListBox1->viewport(), Qt::LeftButton, {}, onLine);
        } else {
            QVERIFY(form.close());
        }
        QVERIFY(!form.isVisible());
        // Only hidden: the list is kept, and the menu item shows it again with a new one.
        QCOMPARE(lines(form), tail14);
        HidIdentity id = microchipStand();
        form.AboutProgramClick(&id);
        QVERIFY(form.isVisible());
        // 13 and not 17: the nine identity rows and the four of the tail replace the four kept
        // from the first showing.
        QCOMPARE(lines(form).size(), 13);
    }

    // Already shown: the list is rebuilt in the same window, not added to.
    void refreshedWhenShown()
    {
        HidIdentity id = microchipStand();
        FormAbout form;
        form.versionText = QStringLiteral("0.0.14.0");
        form.AboutProgramClick(&id);
        // The same object is changed between two clicks; the new serial number appears because the
        // second click reads the identity afresh.
        id.serialNumber = QStringLiteral("0002B8");
        form.AboutProgramClick(&id);
        QVERIFY(form.isVisible());
        QCOMPARE(lines(form).size(), 13);
        QCOMPARE(lines(form).value(2), QStringLiteral("Serial : 0002B8"));
    }

    void links_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QUrl>("url");
        // The expected addresses come from the form's own constants, so the test checks which
        // label opens which one and not the spelling.
        QTest::newRow("web site") << QStringLiteral("Label2")
                                  << QUrl(QString::fromLatin1(FormAbout::WebAddress));
        QTest::newRow("e-mail") << QStringLiteral("Label1")
                                << QUrl(QStringLiteral("mailto:")
                                       + QString::fromLatin1(FormAbout::MailAddress));
    }
    void links()
    {
        QFETCH(QString, label);
        QFETCH(QUrl, url);
        FormAbout form;
        QList<QUrl> opened;
        // Stands in for the system's URL handler, so no browser or mail program starts and the
        // opened addresses can be counted.
        form.openUrl = [&opened](const QUrl& u) { opened << u; };
        // versionText is left as the constructor set it, which is enough for the window to show
        // without an identity.
        form.AboutProgramClick(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* link = form.findChild<QLabel*>(label);
        QVERIFY(link);
        QTest::mouseClick(link, Qt::LeftButton);
        // Compared as a list, so a link that opens twice, or opens the other address, fails too.
        QCOMPARE(opened, QList<QUrl>({url}));
        QVERIFY(url.isValid());
        QVERIFY(form.isVisible());
    }
};

QTEST_MAIN(FormAboutTest)
#include "tst_form_about.moc"
