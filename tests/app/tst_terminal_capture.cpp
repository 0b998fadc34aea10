/*
 * Drives a complete terminal on the simulated stand, presses two keys and one mode menu item, then
 * reads the capture file back to see what was sent. The steps depend on order: the link must be up
 * before the clicks, and the page change must arrive before the file is read.
 */
#include "ScriptedDialogs.h"
#include "app/MainWindow.h"
#include "app/Terminal.h"
#include "base/CreateBase.h"
#include "device/ui/StandPanel.h"
#include "terminal/ui/TerminalTab.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;

// The whole terminal against the simulated stand: the keys and the mode menu put the right
// bytes on the wire, as a capture shows them.
class TerminalCaptureTest : public QObject
{
    Q_OBJECT
private slots:
    void keysAndMenuOnTheWire()
    {
        QTemporaryDir dir;
        createBase(dir.filePath(QStringLiteral("base")));
        TerminalOptions options;
        options.simulator = true;
        options.capturePath = dir.filePath(QStringLiteral("capture.txt"));
        options.baseLocation = dir.filePath(QStringLiteral("base"));
        test::ScriptedDialogs dialogs;
        Terminal terminal(options, dialogs);
        terminal.show();

        StandPanel* panel = terminal.window().findChild<TerminalTab*>()->standPanel();
        // Clicks wait for a live link and a first line of display text, so that they meet a stand
        // already answering.
        QTRY_COMPARE_WITH_TIMEOUT(terminal.session().linkColour(), DeviceSession::LinkAlive, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->Str1->text().trimmed().isEmpty(), 5000);

        QTest::mouseClick(panel->keys[0], Qt::LeftButton); // "1"
        QTest::mouseClick(panel->keys[8], Qt::LeftButton); // up arrow
        panel->modeItems[8]->trigger(); // "ГБО"
        // The check mark moves at once, without waiting for the stand; the items exclude each
        // other.
        QVERIFY(panel->modeItems[8]->isChecked());
        QVERIFY(!panel->modeItems[0]->isChecked());
        // The stand reaching page 8 shows that the last command went through, so the capture can
        // be read while the terminal is still running.
        QTRY_COMPARE_WITH_TIMEOUT(terminal.store().DevicePage, 8, 5000);

        QFile f(options.capturePath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList commands;
        int inputs = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 3 || line.startsWith('#'))
                continue;
            // The second field gives the direction. Outgoing reports with 40 after the report ID
            // are left out of the comparison.
            if (parts[1] == "in")
                ++inputs;
            else if (parts[1] == "out" && parts[3] != "40") {
                QCOMPARE(parts.size(), 2 + 65); // the whole report, report ID first
                QCOMPARE(parts[2], QByteArray("00"));
                commands << QString::fromLatin1(parts[3]);
            }
        }
        // The whole list is compared, so an extra, missing or reordered command fails: key 0 gives
        // 81, key 8 gives 89 and menu item 8 gives 28.
        QCOMPARE(commands, (QStringList {"81", "89", "28"}));
        QVERIFY(inputs > 10);
    }
};

QTEST_MAIN(TerminalCaptureTest)
#include "tst_terminal_capture.moc"
