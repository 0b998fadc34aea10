#include "WindowRig.h"
#include "device/ui/StandPanel.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/BarChart.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <cstring>

using namespace orvex;
using namespace orvex::test;

namespace {

QByteArray displayReport(int line, const char* text)
{
    // Byte 0 is the line and the text starts at byte 1. At most 16 characters are copied, so the
    // text ends by byte 16 and cannot run into bytes 19 and 20; the rest stays zero.
    QByteArray r(64, '\0');
    r[0] = char(line);
    std::memcpy(r.data() + 1, text, std::min<std::size_t>(16, std::strlen(text)));
    r[19] = 5; // firmware 6.5
    r[20] = 6; // six keys
    return r;
}

// Whether a label draws any near-black pixel: its text in full strength.
bool drawsBlack(QLabel* label)
{
    // grab() renders the label into an image, so the check sees the colour really painted and not
    // the one a style sheet or palette asks for.
    const QImage image = label->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 60)
                return true;
    return false;
}

// The order carries meaning: the test below takes all values under Connected as cases where no
// data was ever shown.
enum Scenario {
    BeforeAnyScan,
    NothingPlugged,
    NoPermission,
    Connected,
    Dropout,
    BackWithoutData,
    BackWithData,
};

struct Rig : WindowRig
{
    StandPanel* panel() const
    {
        return child<TerminalTab>(window, "TabSheetTerminal")->standPanel();
    }
    BarChart* bars() const { return child<TerminalTab>(window, "TabSheetTerminal")->Chart1; }

    void plugStand(bool ours = true)
    {
        transport.list = {device("Orvex HID", "s")};
        // unopenable holds positions in the list, so {0} shuts the only device. Both are set
        // before change() announces them.
        transport.unopenable = ours ? QList<int> {} : QList<int> {0};
        transport.change();
    }
    // The stand shows its display and resistances; the screen catches up.
    void standSends()
    {
        // The first report after plugging in does not count as new data: BackWithoutData sends
        // just this one and still expects old marks and a grey indicator.
        transport.last->push(displayReport(1, "wires the link"));
        transport.last->push(displayReport(1, "Rx"));
        transport.last->push(displayReport(0, "Izmerenie 1/3"));
        transport.last->push(resistanceReport(12.5f));
        live.refresh();
    }
    void unplug()
    {
        transport.list = {};
        transport.change();
    }

    // Brings a fresh rig to scenario s. The last three share their start: data drawn, then the
    // stand unplugged. Dropout stops there, BackWithoutData adds the plug and first report,
    // BackWithData also a new line and resistances.
    void run(Scenario s)
    {
        switch (s) {
        case BeforeAnyScan:
            break;
        case NothingPlugged:
            transport.change();
            break;
        case NoPermission:
            plugStand(false);
            break;
        case Connected:
            plugStand();
            standSends();
            break;
        case Dropout:
        case BackWithoutData:
        case BackWithData:
            plugStand();
            standSends();
            unplug(); // no other device to enumerate: the lines stay, the indicator too
            if (s != Dropout) {
                plugStand();
                transport.last->push(displayReport(1, "wires the link"));
            }
            if (s == BackWithData) {
                transport.last->push(displayReport(1, "Rx"));
                transport.last->push(resistanceReport(13.0f));
            }
            break;
        }
        live.refresh();
    }
};

} // namespace

class LinkStateTest : public QObject
{
    Q_OBJECT
private slots:

    void whatTheDisplayAndBarsSay_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("note"); // empty: no note shown
        QTest::addColumn<bool>("old");
        QTest::addColumn<bool>("green"); // the indicator keeps its own rule
        const QString none = QStringLiteral("Стенд не найден");
        QTest::newRow("before the first scan") << int(BeforeAnyScan) << none << false << false;
        QTest::newRow("no stand plugged in") << int(NothingPlugged) << none << false << false;
        QTest::newRow("a stand this user may not open")
            << int(NoPermission) << QStringLiteral("Нет доступа к стенду: см. README, правило udev")
            << false << false;
        QTest::newRow("a stand sending") << int(Connected) << QString() << false << true;
        QTest::newRow("the stand unplugged after data") << int(Dropout) << none << true << true;
        // The note goes as soon as the stand is back, but the marks stay until a new report
        // replaces the old contents.
        QTest::newRow("back, nothing new yet")
            << int(BackWithoutData) << QString() << true << false;
        QTest::newRow("back with new data") << int(BackWithData) << QString() << false << true;
    }
    void whatTheDisplayAndBarsSay()
    {
        QFETCH(int, scenario);
        QFETCH(QString, note);
        QFETCH(bool, old);
        QFETCH(bool, green);
        Rig rig;
        rig.window.show();
        rig.run(Scenario(scenario));
        StandPanel* panel = rig.panel();
        // Geometry changes wait in posted LayoutRequest events; flushing them makes the note's
        // size final before it is measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(panel->LinkNote->isVisible(), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(panel->LinkNote->text(), note);
        // The note fits the display it stands on.
        QVERIFY(panel->LED1602->rect().contains(panel->LinkNote->geometry()));
        // Wrapped text would need at least two line heights.
        if (!note.isEmpty()) // on one line
            QVERIFY(panel->LinkNote->height() < 2 * panel->LinkNote->fontMetrics().height());

        QCOMPARE(
            rig.session.linkColour(), green ? DeviceSession::LinkAlive : DeviceSession::LinkGrey);

        BarChart* bars = rig.bars();
        QCOMPARE(bars->isOld(), old);
        QCOMPARE(panel->linesOld(), old);
        if (scenario < Connected)
            return; // nothing shown to mark
        // Lines blanked by the search for the stand have nothing to mark.
        if (!panel->Str1->text().isEmpty())
            QCOMPARE(drawsBlack(panel->Str1), !old);
        else
            QCOMPARE(scenario, int(BackWithoutData));
        QCOMPARE(bars->barCount(), 6);
        QCOMPARE(bars->oldHint()->visible(), old);
        QCOMPARE(bars->oldHint()->text(), QStringLiteral("устаревшие данные"));
        // The number keeps red in the low byte, green in the next and blue in the third, so each
        // is shifted down and masked before QColor takes them in red, green, blue order.
        const QColor channel = QColor::fromRgb(MeasurementStore::DefaultChannelColours[0] & 0xFF,
            (MeasurementStore::DefaultChannelColours[0] >> 8) & 0xFF,
            (MeasurementStore::DefaultChannelColours[0] >> 16) & 0xFF);
        QCOMPARE(bars->bar(0)->brush().color() == channel, !old);
    }

    void oldBarsTakeNewOnesInTheirColours()
    {
        Rig rig;
        rig.run(Dropout);
        // A blue bar goes straight into the store, without a report from a stand, so the refresh
        // has to draw it grey.
        rig.store.BarSeries1.clear();
        rig.store.BarSeries1.addBar(1, QStringLiteral("1"), colourNumber(0, 0, 255));
        rig.store.markChanged(ChangeBars);
        rig.live.refresh(); // bars drawn while old stay grey
        QCOMPARE(rig.bars()->bar(0)->brush().color(), QColor(205, 205, 205));
        rig.plugStand();
        rig.transport.last->push(displayReport(1, "wires the link"));
        rig.transport.last->push(resistanceReport(13.0f));
        rig.live.refresh();
        QVERIFY(!rig.bars()->isOld());
        QVERIFY(rig.bars()->bar(0)->brush().color() != QColor(205, 205, 205));
    }

    void modeMenuSaysWhyItStaysShut_data()
    {
        QTest::addColumn<bool>("stand");
        QTest::addColumn<int>("busy");
        QTest::addColumn<QString>("why"); // empty: the menu opens
        QTest::newRow("no stand") << false << 0
                                  << QStringLiteral("Стенд не подключен: режим выбрать нельзя");
        // A missing stand outranks the busy state left from the last report.
        QTest::newRow("no stand, busy as last reported")
            << false << 1 << QStringLiteral("Стенд не подключен: режим выбрать нельзя");
        QTest::newRow("a programme running") << true << 1
                                             << QStringLiteral("Стенд выполняет программу: режим "
                                                               "можно выбрать после её окончания");
        QTest::newRow("stand idle") << true << 0 << QString();
    }
    void modeMenuSaysWhyItStaysShut()
    {
        QFETCH(bool, stand);
        QFETCH(int, busy);
        QFETCH(QString, why);
        Rig rig;
        rig.window.show();
        if (stand)
            rig.run(Connected);
        rig.store.DeviceBusy = busy;
        rig.store.markChanged(ChangeStatus);
        rig.live.refresh();
        StandPanel* panel = rig.panel();
        // A right click on the display line, as the operator does.
        QLabel* line = panel->Str2;
        QContextMenuEvent click(QContextMenuEvent::Mouse, line->rect().center(),
            line->mapToGlobal(line->rect().center()));
        // sendEvent() returns when the handler is done, so the menu can be checked at once. That
        // needs a menu opened without blocking: a modal exec() would hold the call until it
        // closed.
        QApplication::sendEvent(line, &click);
        QCOMPARE(panel->JvPopupMenu1->isVisible(), why.isEmpty());
        QCOMPARE(panel->LinkNote->isVisible(), !why.isEmpty());
        if (!why.isEmpty())
            QCOMPARE(panel->LinkNote->text(), why);
        // An open popup is put away before the rig goes; with a refused menu this does nothing.
        panel->JvPopupMenu1->hide();
    }
};

QTEST_MAIN(LinkStateTest)
#include "tst_link_state.moc"
