// The stand panel's link indicator tells the service engineer what the link lost.

#include "FakeTransport.h"
#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "device/ui/StandPanel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// Checks that the tooltip of the LED1602 indicator gives the store's loss counters as they stand
// when it is asked for. Rig joins a fake transport, a store, a session and a keypad to a real
// StandPanel. One test writes the counters straight into the store, the other has a short report
// raise one through the link.
class StandPanelTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // Members are built in this order and destroyed in reverse. Each later one is given
        // earlier ones, so none may move above what it needs.
        FakeTransport transport;
        MeasurementStore store;
        ManualPollTimer timer {100};
        DeviceSession session {transport, store, timer, nullptr};
        KeypadActions keypad {session, store};
        StandPanel panel {keypad};

        // What the indicator shows when the mouse rests on `widget` (the display or a line).
        QString hover(QWidget* widget)
        {
            QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(widget, &event);
            // sendEvent returns only once the event is handled, so the text is read after any
            // update, and from LED1602 whichever widget was hovered.
            return panel.LED1602->toolTip();
        }
    };

private slots:
    void tooltipShowsTheCounters_data()
    {
        QTest::addColumn<int>("dropped");
        QTest::addColumn<int>("broken");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing lost") << 0 << 0
                                      << QStringLiteral("Отброшено отчетов: 0, оборванных "
                                                        "осциллограмм: 0, непереданных команд: 0");
        QTest::newRow("reports and oscillograms")
            << 17 << 3
            << QStringLiteral(
                   "Отброшено отчетов: 17, оборванных осциллограмм: 3, непереданных команд: 0");
    }
    void tooltipShowsTheCounters()
    {
        QFETCH(int, dropped);
        QFETCH(int, broken);
        QFETCH(QString, text);
        Rig rig;
        rig.panel.show();
        // Set after show(), so a text made once with the panel would fail.
        rig.store.DroppedReports = std::uint64_t(dropped);
        rig.store.BrokenOscillograms = std::uint64_t(broken);
        QCOMPARE(rig.panel.linkToolTip(), text);
        QCOMPARE(rig.hover(rig.panel.LED1602), text);
    }

    void tooltipIsCurrentWhenShown()
    {
        Rig rig;
        rig.panel.show();
        // Puts a text with zeros on the indicator first, so the last check passes only if the
        // second hover replaces it.
        rig.hover(rig.panel.LED1602);
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        rig.transport.last->push(QByteArray(1, '\0')); // wires the decoder
        rig.transport.last->push(QByteArray(2, '\0')); // a display line cut short
        // Over a display line the indicator's tooltip is asked for as well.
        QCOMPARE(rig.hover(rig.panel.Str1),
            QStringLiteral("Отброшено отчетов: 1, оборванных осциллограмм: 0, "
                           "непереданных команд: 0"));
    }
};

QTEST_MAIN(StandPanelTest)
#include "tst_stand_panel.moc"
