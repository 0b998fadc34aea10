/*
 * Presses PC keys on the terminal's window and compares the commands that reach the transport with
 * the expected ones. Each test, and each data row, builds its own Rig, so neither recorded
 * commands nor focus carry over from one case to the next. A key goes to the widget that
 * keyTarget() picks, travels through the window's own handling, and ends up as a code in
 * transport.commands(). The panel's buttons are read as well, to see that they go down and up with
 * the PC key and name it in their tooltips.
 */
#include "WindowRig.h"
#include "device/ui/StandPanel.h"
#include "terminal/ui/TerminalTab.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

namespace {

// A shown window with one device listed.
struct Rig : WindowRig
{
    Rig()
    {
        window.show();
        window.activateWindow();
        // The list is filled before change() is called, so whatever reacts to the change finds the
        // device there.
        transport.list = {device("Orvex HID")};
        transport.change();
    }
    StandPanel* panel() const
    {
        return child<TerminalTab>(window, "TabSheetTerminal")->standPanel();
    }
    // Where the system delivers a key: the focus widget, else the window.
    QWidget* keyTarget()
    {
        // focusWidget() is null while no widget of the application has the focus, for instance
        // before the window becomes active; the window itself then takes the key.
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &window;
    }
};

} // namespace

class KeyboardTest : public QObject
{
    Q_OBJECT
private slots:

    // QtTest calls this before keyToCommand() and runs that once for each row. An empty `sent`
    // means the key must send nothing.
    void keyToCommand_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("layout"); // KeypadLayout the stand reported
        QTest::addColumn<QList<int>>("sent");
        const int none = Qt::NoModifier, pad = Qt::KeypadModifier;
        QTest::newRow("1") << int(Qt::Key_1) << none << 6 << QList<int> {0x81};
        QTest::newRow("1 on the numpad") << int(Qt::Key_1) << pad << 6 << QList<int> {0x81};
        QTest::newRow("2") << int(Qt::Key_2) << none << 6 << QList<int> {0x82};
        QTest::newRow("3") << int(Qt::Key_3) << none << 6 << QList<int> {0x83};
        QTest::newRow("4") << int(Qt::Key_4) << none << 6 << QList<int> {0x84};
        QTest::newRow("5") << int(Qt::Key_5) << none << 6 << QList<int> {0x85};
        QTest::newRow("6") << int(Qt::Key_6) << none << 6 << QList<int> {0x86};
        // With four keys the digits shift by one code: 1 sends 0x82, where six keys give 0x81, and
        // 4 sends 0x85. The shift is for digits only, as the "-" row below still expects 0x88 with
        // four keys.
        QTest::newRow("1, four keys") << int(Qt::Key_1) << none << 4 << QList<int> {0x82};
        QTest::newRow("4, four keys") << int(Qt::Key_4) << none << 4 << QList<int> {0x85};
        QTest::newRow("5, four keys: hidden") << int(Qt::Key_5) << none << 4 << QList<int> {};
        QTest::newRow("6, four keys: hidden") << int(Qt::Key_6) << none << 4 << QList<int> {};
        QTest::newRow("+") << int(Qt::Key_Plus) << none << 6 << QList<int> {0x87};
        QTest::newRow("+ with Shift")
            << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 6 << QList<int> {0x87};
        QTest::newRow("+ on the numpad") << int(Qt::Key_Plus) << pad << 6 << QList<int> {0x87};
        QTest::newRow("-") << int(Qt::Key_Minus) << none << 4 << QList<int> {0x88};
        QTest::newRow("- on the numpad") << int(Qt::Key_Minus) << pad << 6 << QList<int> {0x88};
        QTest::newRow("up") << int(Qt::Key_Up) << none << 6 << QList<int> {0x89};
        QTest::newRow("down") << int(Qt::Key_Down) << none << 6 << QList<int> {0x8A};
        QTest::newRow("Esc") << int(Qt::Key_Escape) << none << 6 << QList<int> {0x8B};
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << 6 << QList<int> {0x8C};
        QTest::newRow("Enter on the numpad") << int(Qt::Key_Enter) << pad << 6 << QList<int> {0x8C};
        QTest::newRow("Space") << int(Qt::Key_Space) << none << 6 << QList<int> {0x8C};
        QTest::newRow("7: no key") << int(Qt::Key_7) << none << 6 << QList<int> {};
        QTest::newRow("0: no key") << int(Qt::Key_0) << none << 6 << QList<int> {};
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << 6 << QList<int> {};
        QTest::newRow("Alt+Enter")
            << int(Qt::Key_Return) << int(Qt::AltModifier) << 6 << QList<int> {};
    }
    void keyToCommand()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, layout);
        QFETCH(QList<int>, sent);
        Rig rig;
        rig.store.KeypadLayout = std::uint8_t(layout);
        rig.live.refresh(); // the keypad follows the layout
        // A click is a press and a release, so a command sent on both would show up twice.
        QTest::keyClick(rig.keyTarget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const std::vector<int> commands = rig.transport.commands();
        // The whole record is compared, not just its last entry: a command sent while the rig was
        // set up or refreshed fails the row too.
        QCOMPARE(QList<int>(commands.begin(), commands.end()), sent);
        for (QPushButton* b : rig.panel()->keys)
            QVERIFY(!b->isDown()); // let go with the PC key
    }

    void onlyOnTheTerminalTabWithoutATextField_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("textField");
        QTest::addColumn<bool>("sends");
        QTest::newRow("terminal") << 0 << false << true;
        QTest::newRow("terminal, typing in a text field") << 0 << true << false;
        QTest::newRow("clients") << 1 << false << false;
        QTest::newRow("report") << 2 << false << false;
        QTest::newRow("etalon") << 3 << false << false;
    }
    void onlyOnTheTerminalTabWithoutATextField()
    {
        QFETCH(int, tab);
        QFETCH(bool, textField);
        QFETCH(bool, sends);
        Rig rig;
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(tab);
        QLineEdit* edit = nullptr;
        if (textField) {
            // The tab owns the field, which goes away with the window. A child added to a parent
            // already on screen stays hidden until show(), and a hidden widget can't take the
            // focus.
            edit = new QLineEdit(child<TerminalTab>(rig.window, "TabSheetTerminal"));
            edit->show();
            // focusWidget() reports the field only once its window is active, hence the wait
            // before setFocus().
            QVERIFY(QTest::qWaitForWindowActive(&rig.window));
            edit->setFocus();
            QCOMPARE(QApplication::focusWidget(), edit);
        }
        // All three keys have a printable character, so the same presses that count as commands on
        // the terminal tab can be read back as "1 -" from the field.
        for (Qt::Key k : {Qt::Key_1, Qt::Key_Space, Qt::Key_Minus})
            QTest::keyClick(rig.keyTarget(), k);
        QCOMPARE(rig.transport.commands().size(), sends ? std::size_t(3) : std::size_t(0));
        if (edit) // the text field had them
            QCOMPARE(edit->text(), QStringLiteral("1 -"));
    }

    void keyLooksPressedWhileHeld()
    {
        Rig rig;
        // Index 11 is the last key, the one for Enter and Space; it sends 0x8C, which is 0x81 +
        // 11.
        QPushButton* bullet = rig.panel()->keys[11];
        QTest::keyPress(rig.keyTarget(), Qt::Key_Space);
        QVERIFY(bullet->isDown());
        // Held down: the system repeats the key, the stand gets it once, as from a click.
        QKeyEvent repeat(
            QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        // The event is built by hand because its last argument marks it as an auto-repeat, which
        // QTest::keyPress() doesn't offer.
        QApplication::sendEvent(rig.keyTarget(), &repeat);
        QTest::keyRelease(rig.keyTarget(), Qt::Key_Space);
        QVERIFY(!bullet->isDown());
        // Checked after the release, so press, repeat and release together have given one command.
        QCOMPARE(rig.transport.commands(), std::vector<int> {0x8C});
    }

    void tooltipsNameThePcKeys()
    {
        Rig rig;
        QStringList tips;
        for (QPushButton* b : rig.panel()->keys)
            tips << b->toolTip();
        // The order is that of the panel's `keys`, which the index 11 used above relies on. The
        // minus here is the typographic sign, not the hyphen.
        const QStringList expected {"Клавиша: 1", "Клавиша: 2", "Клавиша: 3", "Клавиша: 4",
            "Клавиша: 5", "Клавиша: 6", "Клавиша: +", "Клавиша: −", "Клавиша: ↑", "Клавиша: ↓",
            "Клавиша: Esc", "Клавиша: Enter или Пробел"};
        QCOMPARE(tips, expected);
    }
};

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
