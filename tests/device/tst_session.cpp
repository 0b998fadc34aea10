/*
 * Drives a DeviceSession without hardware: a fake transport lists and opens devices, a hand-moved
 * timer replaces the polling clock, and results are read from the store, the session and the
 * commands written. The usual path is to fill the transport's list, call change() so that the
 * session scans it, then push reports through the device opened last. After a check-in the first
 * report only wires the decoder, so a test that wants something decoded pushes at least two, or
 * fails a read first. Commands go out on a writer thread, which is why some tests hold, await and
 * release writes.
 */
#include "FakeTransport.h"
#include "device/DeviceSession.h"
#include "device/HidReportDescriptor.h"
#include "device/Keypad.h"
#include "device/Protocol.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>

using namespace orvex;
using namespace orvex::test;

namespace {

// Byte 0 holds the display line, 0 or 1 in the calls here, and byte 17 the page. Bytes 19 and 20
// are the firmware version, minor part first, so 5 and 6 read as 6.5, which the session accepts;
// oldFirmwareIsRejectedOnce lowers byte 19 to 4 to get 6.4. Sixteen letters A fill the line, so a
// decoded line can be told from a blanked one.
QByteArray displayReport(int line, int page, int busy = 0)
{
    QByteArray r(64, '\0');
    r[0] = char(line);
    for (int i = 1; i <= 16; ++i)
        r[i] = 'A';
    r[17] = char(page);
    r[19] = 5;
    r[20] = 6;
    r[21] = char(busy);
    return r;
}

// The packet kind sits above bit 0 of the first byte, so kind 9 is stored as 18. Byte 1 is the
// sequence number: 0 belongs to the header, and the tests number the following packets from 1. The
// samples stay zero, because the tests here only ask whether an oscillogram completes or breaks.
QByteArray scopePacket(int seq)
{
    QByteArray r(64, '\0');
    r[0] = char(9 << 1);
    r[1] = char(seq);
    return r;
}

// Packet 0 opens an oscillogram and announces its length. The count is split low byte first: 1000
// is 0x03E8, so byte 4 gets 0xE8 and byte 5 gets 0x03. Sending a header while another oscillogram
// is unfinished counts that one as broken.
QByteArray scopeHeader(int channel, int count)
{
    QByteArray r = scopePacket(0);
    r[2] = char(channel);
    r[3] = 30;
    r[4] = char(count & 0xFF);
    r[5] = char(count >> 8);
    return r;
}

// Collects the info messages while it lives.
struct InfoLog
{
    // Static because Qt takes the message handler as a plain function pointer, so the lambda below
    // can't capture an InfoLog. Two logs alive at once would share this list, and the second would
    // clear it.
    static inline QStringList lines;
    QtMessageHandler previous;
    InfoLog()
    {
        lines.clear();
        // Qt returns the handler being replaced, and the destructor puts it back. Nested logs
        // would have to end in the reverse order of their creation.
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& message) {
                // Other message types are swallowed while the log lives, so a stray warning can't
                // upset an exact comparison of the lines.
                if (type == QtInfoMsg)
                    lines << message;
            });
    }
    ~InfoLog() { qInstallMessageHandler(previous); }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with a fresh Rig where it needs one.
class SessionTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // The order of these members matters: the session is declared last, so it is built after
        // the three objects it is given and destroyed before them.
        FakeTransport transport;
        MeasurementStore store;
        ManualPollTimer timer {100};
        DeviceSession session {transport, store, timer, nullptr};
        Rig()
        {
            // Lets the transport wait until the writer thread has written what the session queued.
            // The lambda captures this, so a Rig must stay where it was built; tests that end one
            // early keep it in a unique_ptr. A failed QVERIFY here marks the test as failed but
            // leaves only the lambda.
            transport.settle
                = [this] { QVERIFY(session.waitUntilWritten(std::chrono::seconds(5))); };
        }
    };

private slots:
    // The rows pin the name match as exact: another letter case, a trailing blank or a mere prefix
    // opens nothing. With two matching devices the lower index wins.
    void checkOut_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("opened"); // -1: none
        QTest::newRow("only the stand") << QStringList {"Orvex HID"} << 0;
        QTest::newRow("after other devices") << QStringList {"Keyboard", "Mouse", "Orvex HID"} << 2;
        QTest::newRow("two stands: the first") << QStringList {"Orvex HID", "Orvex HID"} << 0;
        QTest::newRow("letter case differs") << QStringList {"ORVEX HID", "orvex hid"} << -1;
        QTest::newRow("trailing blank") << QStringList {"Orvex HID "} << -1;
        QTest::newRow("prefix only") << QStringList {"Orvex HI", "Orvex"} << -1;
        QTest::newRow("no devices") << QStringList {} << -1;
    }
    void checkOut()
    {
        QFETCH(QStringList, names);
        QFETCH(int, opened);
        Rig rig;
        for (const QString& n : names)
            rig.transport.list.append(device(n.toUtf8().constData()));
        // Filled beforehand so that the blanking done by the scan can be seen at the end of the
        // test.
        rig.store.LcdLines = {QStringLiteral("old lower"), QStringLiteral("old upper")};
        rig.transport.change();
        QCOMPARE(rig.session.hasDevice(), opened >= 0);
        QCOMPARE(rig.transport.opened, opened >= 0 ? QList<int> {opened} : QList<int> {});
        // Opening the stand isn't enough to leave grey: the colour changes only when a report has
        // been decoded, as firstReportOnlyWiresTheDecoder shows.
        QCOMPARE(rig.session.linkColour(), DeviceSession::LinkGrey);
        if (!names.isEmpty()) // every device visited blanks the lines
            QVERIFY(rig.store.LcdLines[0].isEmpty() && rig.store.LcdLines[1].isEmpty());
    }

    // A stand that refuses to open doesn't end the scan. Index 0 is refused and so doesn't appear
    // in the opened list, and the session describes the second device, told apart by its path.
    void unopenableStandIsPassedOver()
    {
        Rig rig;
        rig.transport.list = {device("Orvex HID", "a"), device("Orvex HID", "b")};
        rig.transport.unopenable = {0};
        rig.transport.change();
        QCOMPARE(rig.transport.opened, QList<int> {1});
        QCOMPARE(rig.session.deviceInfo().path, QStringLiteral("b"));
    }

    void linkState_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("unopenable");
        QTest::addColumn<int>("state");
        using S = DeviceSession::LinkState;
        QTest::newRow("no devices") << QStringList {} << QList<int> {} << int(S::NoStand);
        QTest::newRow("other devices only")
            << QStringList {"Keyboard", "Mouse"} << QList<int> {} << int(S::NoStand);
        // The device is locked as well, to show that a failed open counts as NoAccess only for a
        // device with the stand's exact name.
        QTest::newRow("a device named almost so")
            << QStringList {"Orvex HID "} << QList<int> {0} << int(S::NoStand);
        QTest::newRow("the stand")
            << QStringList {"Mouse", "Orvex HID"} << QList<int> {} << int(S::Connected);
        QTest::newRow("the stand, not ours to open")
            << QStringList {"Mouse", "Orvex HID"} << QList<int> {1} << int(S::NoAccess);
        // A stand that can be opened outweighs a locked one, whichever comes first in the scan, so
        // NoAccess is left for the case where no stand could be opened.
        QTest::newRow("the first stand locked, the second free")
            << QStringList {"Orvex HID", "Orvex HID"} << QList<int> {0} << int(S::Connected);
    }
    void linkState()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, unopenable);
        QFETCH(int, state);
        Rig rig;
        for (const QString& n : names)
            rig.transport.list.append(device(n.toUtf8().constData()));
        rig.transport.unopenable = unopenable;
        QCOMPARE(rig.session.linkState(), DeviceSession::LinkState::NoStand); // before a scan
        rig.transport.change();
        QCOMPARE(int(rig.session.linkState()), state);
        QCOMPARE(rig.session.hasDevice(), state == int(DeviceSession::LinkState::Connected));
        // No stand has shown anything in this session yet, so there is nothing that could be old,
        // even after a failed open.
        QCOMPARE(rig.session.oldData(), unsigned(DeviceSession::OldNone));
    }

    // Checks that linkStateChanged reports real changes of state only. A short dropout reopens the
    // device yet stays Connected, while the data shown before it is marked old.
    void linkStateThroughADropout()
    {
        Rig rig;
        QSignalSpy states(&rig.session, &DeviceSession::linkStateChanged);
        rig.transport.list = {device("Orvex HID", "/dev/hidraw3")};
        rig.transport.change();
        rig.transport.last->push(displayReport(1, 0));
        rig.transport.last->push(resistanceReport(12.5f));
        // A read error, and the stand back on the same node at the next scan: never lost.
        emit rig.transport.last->readFailed(QStringLiteral("I/O error"));
        rig.transport.change();
        // The one signal is from the first check-in; neither the read error nor the reopening
        // added another.
        QCOMPARE(states.count(), 1);
        QVERIFY(rig.session.oldData() != DeviceSession::OldNone); // but what it sent is old
        // Pulled out for good, then no longer ours to open.
        rig.transport.list = {};
        rig.transport.change();
        rig.transport.list = {device("Orvex HID", "/dev/hidraw3")};
        rig.transport.unopenable = {0};
        rig.transport.change();
        // Each recorded emission carries the new state as its first argument, so this list is the
        // history of the link.
        QList<int> seen;
        for (const QList<QVariant>& s : states)
            seen << int(s[0].value<DeviceSession::LinkState>());
        using S = DeviceSession::LinkState;
        QCOMPARE(seen, (QList<int> {int(S::Connected), int(S::NoStand), int(S::NoAccess)}));
    }

    void oldDataUntilTheStandReplacesIt_data()
    {
        QTest::addColumn<QList<QByteArray>>("after"); // reports once the stand is back
        QTest::addColumn<unsigned>("old");
        // The two flags are cleared separately: a decoded display report clears OldDisplay and a
        // decoded resistance report clears OldBars.
        const unsigned both = DeviceSession::OldDisplay | DeviceSession::OldBars;
        QTest::newRow("nothing yet") << QList<QByteArray> {} << both;
        QTest::newRow("only the report that wires the decoder")
            << QList<QByteArray> {resistanceReport(3)} << both;
        QTest::newRow("a display line") << QList<QByteArray> {displayReport(1, 0),
            displayReport(0, 0)} << unsigned(DeviceSession::OldBars);
        QTest::newRow("resistances") << QList<QByteArray> {displayReport(1, 0), resistanceReport(3)}
                                     << unsigned(DeviceSession::OldDisplay);
        // The first display report is spent on wiring, so a second one has to follow the
        // resistances before both flags are clear.
        QTest::newRow("both") << QList<QByteArray> {displayReport(1, 0), resistanceReport(3),
            displayReport(1, 0)}
                              << unsigned(DeviceSession::OldNone);
    }
    // Shows live data, takes the stand away, brings it back and feeds it the row's reports. The
    // old flags must survive the new check-in itself and fall only with decoded data.
    void oldDataUntilTheStandReplacesIt()
    {
        QFETCH(QList<QByteArray>, after);
        QFETCH(unsigned, old);
        Rig rig;
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        rig.transport.last->push(displayReport(1, 0));
        rig.transport.last->push(resistanceReport(12.5f));
        // The display report wired the decoder and the resistance report was decoded, which is
        // enough for nothing to count as old while the stand stays connected.
        QCOMPARE(rig.session.oldData(), unsigned(DeviceSession::OldNone));
        // What the view has not taken yet survives the looking.
        rig.store.takeChanges();
        // Stands for a change the view hasn't fetched. Neither losing the stand nor finding it
        // again may clear this bit, or the view would miss an update.
        rig.store.markChanged(ChangeEtalon);

        rig.transport.list = {};
        rig.transport.change();
        QCOMPARE(
            rig.session.oldData(), unsigned(DeviceSession::OldDisplay | DeviceSession::OldBars));
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        for (const QByteArray& r : after)
            rig.transport.last->push(r);
        // Read after the row's reports. With none, or with only the wiring report, both parts are
        // still old.
        QCOMPARE(rig.session.oldData(), old);
        QVERIFY(rig.store.changes() & ChangeEtalon);
        if (after.size() > 1) // something was decoded: its changes reach the view as well
            QVERIFY(rig.store.changes() & (ChangeLcd | ChangeBars));
    }

    // The writer's thread outlives its session: a write still going on when a rig is taken down
    // ends in that rig's transport, never in the next one's list (a poll, the commands 64, 64).
    void aWriteLeftBehindReachesNoLaterRig()
    {
        // Held by pointer so that the whole rig can be destroyed in the middle of the test while
        // its write is unfinished.
        auto first = std::make_unique<Rig>();
        first->transport.list = {device("Orvex HID")};
        first->transport.change();
        first->transport.writes().hold();
        first->session.SendCommand(protocol::CmdPoll);
        // Without this wait the rig could be gone before the writer thread had started on the
        // poll, and the test would no longer cover a write in progress.
        QVERIFY(first->transport.writes().waitForWrites(1));
        first.reset(); // the write is still held on the writer's thread

        Rig second;
        second.transport.list = {device("Orvex HID")};
        second.transport.change();
        // The first report wires the decoder and the second is answered with one poll, so exactly
        // one 64 belongs to this rig. A second 64 would have come from the rig destroyed above.
        second.transport.last->push(resistanceReport(12.5f));
        second.transport.last->push(resistanceReport(12.5f));
        QCOMPARE(second.transport.commands(), std::vector<int> {64});
        // The writer left behind has to finish before the test ends, or its thread would run on
        // into the next one.
        QVERIFY(DeviceWriter::waitForRetired(std::chrono::seconds(5)));
    }

    void firstReportOnlyWiresTheDecoder()
    {
        Rig rig;
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        // Attached after the check-in, so the count below covers the reports alone.
        QSignalSpy colour(&rig.session, &DeviceSession::linkColourChanged);
        rig.transport.last->push(resistanceReport(12.5f));
        // The report that wires the decoder has no other effect: no value is stored, no poll
        // answers it and the colour stays as it was.
        QCOMPARE(rig.store.ChannelResistance[0], 0.0f);
        QVERIFY(rig.transport.written().isEmpty());
        QCOMPARE(colour.count(), 0);

        rig.transport.last->push(resistanceReport(12.5f));
        QCOMPARE(rig.store.ChannelResistance[0], 12.5f);
        QCOMPARE(rig.transport.commands(), std::vector<int> {64}); // answered at once
        QCOMPARE(rig.session.linkColour(), DeviceSession::LinkAlive);

        // A stand that stops answering greys the panel after a few silent polls, and the next
        // report makes it green again.
        rig.timer.advance(100 * (DeviceSession::SilentPollsGrey - 1));
        QCOMPARE(rig.session.linkColour(), DeviceSession::LinkAlive);
        // This is the silent poll that reaches the limit. The advance before it covered one poll
        // fewer, since the timer fires every 100 ms, so the two checks fix the threshold from both
        // sides.
        rig.timer.advance(100);
        QCOMPARE(rig.session.linkColour(), DeviceSession::LinkGrey);
        rig.transport.last->push(resistanceReport(12.5f));
        QCOMPARE(rig.session.linkColour(), DeviceSession::LinkAlive);

        // A device change checks the stand in; reports without a device are dropped.
        rig.transport.list = {device("Mouse")};
        rig.transport.change();
        QVERIFY(!rig.session.hasDevice());
        QCOMPARE(rig.session.linkColour(), DeviceSession::LinkGrey);
        // Calls the session directly, as a report still on its way would arrive after the device
        // has gone. The stored 12.5 must not turn into 50.
        rig.session.reportReceived(InputReport {resistanceReport(50.0f), 0});
        QCOMPARE(rig.store.ChannelResistance[0], 12.5f);
    }

    // The firmware gate closes at the first decoded report with an old version. The user is told
    // once, and from then on reports change no measurement and get no answer.
    void oldFirmwareIsRejectedOnce()
    {
        Rig rig;
        rig.session.setApplicationTitle(QStringLiteral("Стенд-тест"));
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        QSignalSpy rejected(&rig.session, &DeviceSession::firmwareRejected);
        rig.transport.last->push(displayReport(1, 1)); // wires the decoder
        QByteArray old = displayReport(0, 1);
        // Only the minor part changes; byte 20 keeps its 6.
        old[19] = 4; // firmware 6.4
        rig.transport.last->push(old);
        QCOMPARE(rejected.count(), 1);
        const QString text = rejected.at(0).at(0).toString();
        QVERIFY2(text.contains(QStringLiteral("\"Стенд-тест\"")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("6.4")));
        // The signal and the store carry the same text, so a view may use either.
        QCOMPARE(rig.store.FirmwareGate, text);

        // Behind the gate the stand is neither polled nor shown alive, however long it talks.
        rig.timer.advance(100 * DeviceSession::SilentPollsGrey);
        QCOMPARE(rig.session.linkColour(), DeviceSession::LinkGrey);
        // Taken as a baseline, because the resistance report that follows would be answered with a
        // poll if the gate were open.
        const std::size_t sent = rig.transport.commands().size();
        rig.transport.last->push(resistanceReport(12.5f));
        rig.transport.last->push(old);
        // The same old version arrives a second time and must not raise the signal again.
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rig.transport.commands().size(), sent);
        QCOMPARE(rig.session.linkColour(), DeviceSession::LinkGrey);
        QCOMPARE(rig.store.ChannelResistance[0], 0.0f);
    }

    // Follows the three counters through one session: dropped reports, broken oscillograms and
    // lost commands. They add up across the loss of the stand and are logged twice, once when it
    // is let go and once when the session ends.
    void countersAreKeptAndLogged()
    {
        InfoLog log;
        auto rig = std::make_unique<Rig>();
        rig->transport.list = {device("Orvex HID")};
        rig->transport.change();
        FakeDevice* stand = rig->transport.last;
        stand->push(displayReport(1, 8)); // wires the decoder
        // Three bytes can't hold a scope packet, so this adds one to the dropped reports and
        // nothing to the broken oscillograms.
        stand->push(QByteArray(3, char(9 << 1))); // a scope packet cut short: dropped
        stand->push(scopeHeader(2, 1000));
        stand->push(scopePacket(1));
        stand->push(scopeHeader(3, 1000)); // the first one is broken off
        QCOMPARE(rig->session.countersText(),
            QStringLiteral("Отброшено отчетов: 1, оборванных осциллограмм: 1, "
                           "непереданных команд: 0"));

        // A stalled stand: one write hangs and the queue fills.
        const int before = int(rig->transport.commands().size());
        rig->transport.writes().hold();
        rig->session.SendCommand(0x81);
        // Waits until the writer has taken 0x81 and hangs on it. From here the queue is empty, and
        // what follows fills it by a known amount.
        QVERIFY(rig->transport.writes().waitForWrites(before + 1));
        // A poll while another waits merges into it: nothing is lost.
        rig->session.SendCommand(protocol::CmdPoll);
        rig->session.SendCommand(protocol::CmdPoll);
        QCOMPARE(rig->session.lostCommands(), 0u);
        // Starts at 1 because the merged poll already holds one place: Capacity - 1 keys and that
        // poll make the queue exactly full.
        for (int i = 1; i < DeviceWriter::Capacity; ++i)
            rig->session.SendCommand(0x82);
        // Full: the first key takes the waiting poll's place, the next two are turned away.
        for (int i = 0; i < 3; ++i)
            rig->session.SendCommand(0x83);
        // Three losses: the poll pushed out by the first key, and the two keys that found no poll
        // left to replace.
        QCOMPARE(rig->session.lostCommands(), 3u);
        rig->transport.writes().release();
        // Losses are only counted while the stand is connected; the log line waits until it is let
        // go.
        QVERIFY(log.lines.isEmpty());

        // Letting the stand go breaks the oscillogram in flight and logs what was lost.
        rig->transport.list = {};
        rig->transport.change();
        // Compared with the earlier text, the broken oscillograms rise from 1 to 2 because channel
        // 3 was still being sent, and the lost commands from 0 to 3.
        const QString counters = QStringLiteral(
            "Отброшено отчетов: 1, оборванных осциллограмм: 2, непереданных команд: 3");
        QCOMPARE(log.lines,
            QStringList {QStringLiteral("Связь со стендом, стенд отпущен / stand let go: ")
                + counters
                + QStringLiteral(" (dropped reports, broken oscillograms, lost commands)")});
        // The lost commands stay counted once the writer is gone, and the end of the session
        // logs them all again.
        QCOMPARE(rig->session.countersText(), counters);
        rig.reset();
        // The stand was let go already, so ending the session adds one line, not two.
        QCOMPARE(log.lines.size(), 2);
        QCOMPARE(log.lines.last(),
            QStringLiteral("Связь со стендом, в конце работы / at the end of the session: ")
                + counters
                + QStringLiteral(" (dropped reports, broken oscillograms, lost commands)"));
    }

    // The rig lives in an inner block so that the session ends while the log still listens.
    // Otherwise an unwanted line at the end of the session would go unseen.
    void nothingLostLogsNothing()
    {
        InfoLog log;
        {
            Rig rig;
            rig.transport.list = {device("Orvex HID")};
            rig.transport.change();
            rig.transport.last->push(displayReport(1, 1));
            rig.transport.last->push(displayReport(1, 1));
            rig.transport.list = {};
            rig.transport.change();
            QVERIFY(!rig.session.hasDevice());
        }
        QCOMPARE(log.lines, QStringList {});
    }

    // A read error can be the first thing a device delivers, and it does the wiring in place of a
    // report. The very next report is therefore decoded, and page 2 reaches the store.
    void readErrorFirstWiresTheDecoder()
    {
        Rig rig;
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        emit rig.transport.last->readFailed(QStringLiteral("I/O error"));
        rig.transport.last->push(displayReport(1, 2));
        QCOMPARE(rig.store.DevicePage, 2);
    }

    // Wiring belongs to each opening of the device, not to the session, so after a replug one
    // report is used up again.
    void replugDropsTheFirstReportAgain()
    {
        Rig rig;
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        rig.transport.last->push(displayReport(1, 3));
        rig.transport.last->push(displayReport(1, 3));
        QCOMPARE(rig.store.DevicePage, 3);
        const auto stand = rig.transport.list;
        rig.transport.list = {};
        rig.transport.change(); // unplugged
        rig.transport.list = stand;
        rig.transport.change(); // and back
        // The stand was opened twice, both times at index 0.
        QCOMPARE(rig.transport.opened, (QList<int> {0, 0}));
        rig.transport.last->push(displayReport(1, 4));
        // The first report after the replug says page 4, but it only wires the decoder, so the
        // store still shows 3.
        QCOMPARE(rig.store.DevicePage, 3);
        rig.transport.last->push(displayReport(1, 4));
        QCOMPARE(rig.store.DevicePage, 4);
    }

    // Both rows move the stand in the list, from index 1 to 2 or to 0, while its path stays the
    // same. A session that compared positions would take it for another device.
    void anotherDeviceComingOrGoingKeepsTheStand_data()
    {
        QTest::addColumn<QStringList>("after");
        QTest::newRow("a mouse plugged in before it")
            << QStringList {"Mouse", "Keyboard", "Orvex HID"};
        QTest::newRow("the keyboard unplugged") << QStringList {"Orvex HID"};
    }
    void anotherDeviceComingOrGoingKeepsTheStand()
    {
        QFETCH(QStringList, after);
        Rig rig;
        rig.transport.list = {device("Keyboard", "k"), device("Orvex HID", "stand")};
        rig.transport.change();
        FakeDevice* stand = rig.transport.last;
        stand->push(displayReport(1, 8)); // wires the decoder
        stand->push(displayReport(1, 8));
        // An oscillogram of channel 2 is in flight when the other device comes or goes.
        stand->push(scopeHeader(2, 1000));
        for (int seq = 1; seq <= 20; ++seq)
            stand->push(scopePacket(seq));

        rig.transport.list.clear();
        // Only the order and the neighbours differ: the stand gets its old path back, and the
        // others use their names as paths.
        for (const QString& name : after)
            rig.transport.list << device(name.toUtf8().constData(),
                name == QLatin1String("Orvex HID") ? "stand" : name.toUtf8().constData());
        QSignalSpy grey(&rig.session, &DeviceSession::linkColourChanged);
        rig.transport.change();

        QVERIFY(rig.session.hasDevice());
        // Still one opening, so the handle, the wired decoder and the display line checked below
        // were all kept.
        QCOMPARE(rig.transport.opened.size(), 1);
        QCOMPARE(grey.count(), 0);
        QCOMPARE(rig.store.LcdLines[1], QStringLiteral("AAAAAAAAAAAAAAAA"));
        // Packets 1 to 20 came before the scan and 21 to 33 come after it. They complete the 1000
        // samples only if the scan didn't disturb the collecting.
        for (int seq = 21; seq <= 33; ++seq)
            stand->push(scopePacket(seq));
        QCOMPARE(rig.store.CompletedOscillograms, 1u);
        QCOMPARE(rig.store.BrokenOscillograms, 0u);
    }

    // The opposite of the test above: the path is unchanged too, but a failed read has made the
    // handle useless, so the session must open the device again.
    void standReplugedOnTheSameNodeIsOpenedAgain()
    {
        Rig rig;
        rig.transport.list = {device("Orvex HID", "/dev/hidraw3")};
        rig.transport.change();
        rig.transport.last->push(displayReport(1, 8));
        rig.transport.last->push(scopeHeader(0, 1000));
        QSignalSpy checkedIn(&rig.session, &DeviceSession::checkedIn);

        // Pulled: the read fails, and the session asks for a scan at once.
        emit rig.transport.last->readFailed(QStringLiteral("I/O error"));
        QCOMPARE(rig.transport.rescans, 1);
        // Back within one scan on the same node: the list looks the same, the handle is dead.
        rig.transport.change();
        QCOMPARE(rig.transport.opened, (QList<int> {0, 0}));
        // The spy was attached after the first opening, so this one check-in is the dead handle
        // being given up.
        QCOMPARE(checkedIn.count(), 1);
        QCOMPARE(rig.store.BrokenOscillograms, 1u); // the one in flight is lost
        rig.transport.last->push(displayReport(1, 5)); // wires the decoder again
        rig.transport.last->push(displayReport(1, 5));
        QCOMPARE(rig.store.DevicePage, 5);
    }

    // The first byte of a written report is the report ID, 0 here. The command 139, which is 0x8B,
    // follows, and zeros pad the rest up to the device's output length.
    void commandLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("expected");
        // The length is given explicitly, because a QByteArray built from a plain C string would
        // end at the leading zero.
        QTest::newRow("2 bytes") << 2 << QByteArray("\x00\x8b", 2);
        QTest::newRow("9 bytes") << 9 << QByteArray("\x00\x8b\0\0\0\0\0\0\0", 9);
        QTest::newRow("65 bytes") << 65 << (QByteArray("\x00\x8b", 2) + QByteArray(63, '\0'));
    }
    void commandLength()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, expected);
        Rig rig;
        // Set before the device is opened, so the length is already in place when the session
        // checks it out.
        rig.transport.outputLength = length;
        rig.session.SendCommand(139); // no device: nothing goes out
        QVERIFY(rig.transport.written().isEmpty());
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        rig.session.SendCommand(139);
        QCOMPARE(rig.transport.written(), QList<QByteArray> {expected});
    }

    // The timer counts from the last decoded report, or from the last poll if the stand is silent.
    // The steps of 99 ms and 1 ms show that a poll comes at 100 ms and not earlier.
    void pollTimer()
    {
        Rig rig;
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        rig.timer.restart();
        rig.timer.advance(99);
        QVERIFY(rig.transport.written().isEmpty());
        rig.timer.advance(1);
        QCOMPARE(rig.transport.commands(), std::vector<int> {64});
        rig.timer.advance(50);
        rig.transport.last->push(displayReport(1, 0)); // wires the decoder, restarts nothing
        rig.transport.last->push(displayReport(1, 0)); // a display report restarts the timer
        // By now 149 ms have passed since the last poll, so without the restart a second one would
        // have gone out.
        rig.timer.advance(99);
        QCOMPARE(rig.transport.commands().size(), std::size_t(1));
        rig.timer.advance(1);
        QCOMPARE(rig.transport.commands(), (std::vector<int> {64, 64}));
        rig.timer.advance(100); // silence goes on: polled every 100 ms
        QCOMPARE(rig.transport.commands().size(), std::size_t(3));
    }

    // The command is 0x80 plus the key, except that in the four-key layout keys 1 and 4 move up by
    // one, to 0x82 and 0x85. Key 5 gives 0x85 as well, and key 8 is the same in that layout.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("command");
        QTest::newRow("1, six keys") << 1 << 6 << 0x81;
        QTest::newRow("1, four keys") << 1 << 4 << 0x82;
        QTest::newRow("4, four keys") << 4 << 4 << 0x85;
        QTest::newRow("5, four keys") << 5 << 4 << 0x85;
        QTest::newRow("6") << 6 << 6 << 0x86;
        QTest::newRow("+") << 7 << 6 << 0x87;
        QTest::newRow("-") << 8 << 4 << 0x88;
        QTest::newRow("up") << 9 << 6 << 0x89;
        QTest::newRow("down") << 10 << 6 << 0x8A;
        QTest::newRow("cross") << 11 << 6 << 0x8B;
        QTest::newRow("bullet") << 12 << 6 << 0x8C;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, layout);
        QFETCH(int, command);
        QCOMPARE(int(keyCommand(key, std::uint8_t(layout))), command);
    }

    void arrowKeysSaveTheSnapshotUnlessBusy()
    {
        Rig rig;
        KeypadActions keypad(rig.session, rig.store);
        int zoomResets = 0;
        connect(&keypad, &KeypadActions::zoomResetRequested, [&] { ++zoomResets; });
        rig.transport.list = {device("Orvex HID")};
        rig.transport.change();
        rig.store.DevicePage = 1;
        // Gives page 1 a curve, so that there is something to save.
        rig.store.ChannelSeries[0].add(1, 2);

        rig.store.DeviceBusy = 1;
        keypad.JvShapedButtonClick(9);
        // A busy stand keeps the snapshot from being saved, but the key is still sent and the zoom
        // still reset, which the counts below confirm.
        QVERIFY(!rig.store.Snapshots.line(1, 0));
        rig.store.DeviceBusy = 0;
        keypad.gridKeyClicked(1, 1); // key 10
        QVERIFY(rig.store.Snapshots.line(1, 0));
        QCOMPARE(rig.transport.commands(), (std::vector<int> {0x89, 0x8A}));
        QCOMPARE(zoomResets, 2);

        // The three grid calls fit 7 + 2 * first + second, rows of two keys: (0, 0) is 7, (1, 1)
        // is 10 and (2, 1) is 12.
        keypad.gridKeyClicked(2, 1); // key 12: no snapshot, no zoom reset
        keypad.gridKeyClicked(0, 0); // key 7
        QCOMPARE(rig.transport.commands(), (std::vector<int> {0x89, 0x8A, 0x8C, 0x87}));
        QCOMPARE(zoomResets, 2);

        // Mode commands start at 32, so mode 8 goes out as 40.
        keypad.ModeClick(8);
        QCOMPARE(rig.transport.commands().back(), 40);
    }

    void outputLengthFromDescriptor_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("length");
        // Vendor page; 64-byte input and output reports, no report IDs.
        const QByteArray vendor64 = QByteArray::fromHex("0600ff0901a101"
                                                        "09011500 26ff00 7508 9540 8102"
                                                        "09021500 26ff00 7508 9540 9102"
                                                        "c0");
        // The result includes the leading ID byte even though this descriptor numbers no reports:
        // 64 + 1 = 65. It is the length the commands are padded to.
        QTest::newRow("64 byte output") << vendor64 << 65;
        QTest::newRow("1 byte output") << QByteArray::fromHex("0600ff0901a101"
                                                              "0902 7508 9501 9102"
                                                              "c0")
                                       << 2;
        // Two numbered reports: the longer one counts, plus the ID byte.
        QTest::newRow("numbered") << QByteArray::fromHex("0600ff0901a101"
                                                         "8501 7508 9504 9102"
                                                         "8502 7508 9510 9102"
                                                         "c0")
                                  << 17;
        // A valid descriptor without an output report gives 0, which keeps it apart from the -1
        // for one that can't be parsed.
        QTest::newRow("input only") << QByteArray::fromHex("0600ff0901a101"
                                                           "7508 9540 8102"
                                                           "c0")
                                    << 0;
        // The last item breaks off before its data, and the whole descriptor is refused rather
        // than judged by the part already read.
        QTest::newRow("truncated item") << QByteArray::fromHex("0600ff0901a1017508 95") << -1;
    }
    void outputLengthFromDescriptor()
    {
        QFETCH(QByteArray, descriptor);
        QFETCH(int, length);
        QCOMPARE(outputReportLengthFromDescriptor(descriptor), length);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
