/*
 * Checks the simulated stand by feeding its answers through the real report decoder into a
 * MeasurementStore, with no session or transport between them. Each handleCommand call returns one
 * report; a mode command picks the page, and polls then fetch its display lines and measurements
 * one at a time. Most tests send a mode command, pump a fixed number of polls and look at the
 * store.
 */
#include "device/InputReportFeed.h"
#include "device/LcdCharset.h"
#include "device/Protocol.h"
#include "device/SimulatedStand.h"
#include "measure/MeasurementStore.h"

#include <QCoreApplication>
#include <QTest>

using namespace orvex;

namespace {

// Decodes without a link: counts polls, remembers a firmware gate.
struct Host
{
    int polls = 0;
    QString gate;
};

// A new feed is built for every report, so whatever must last from one report to the next, such as
// a half-collected oscillogram, has to live in the store.
void decode(MeasurementStore& store, Host& host, const QByteArray& r)
{
    InputReportFeed feed(store, nullptr, QStringLiteral("OrvexTerminal"));
    // The span only points into r, so nothing is copied and it is valid just for this call.
    const LinkResponse response = feed.feed(
        std::span(reinterpret_cast<const std::uint8_t*>(r.constData()), std::size_t(r.size())));
    host.polls += response.polled;
    if (response.firmwareRejected)
        host.gate = store.FirmwareGate;
}

// Polls the stand `n` times, decoding every answer.
void pump(SimulatedStand& stand, MeasurementStore& store, Host& host, int n)
{
    for (int i = 0; i < n; ++i)
        decode(store, host, stand.handleCommand(protocol::CmdPoll));
}

} // namespace

class SimulatedStandTest : public QObject
{
    Q_OBJECT
private slots:
    // Stands a and b share a seed and must agree on every report, both after command 33 and after
    // command 40. Stand c has another seed and only has to differ somewhere.
    void sameSeedSameReports()
    {
        SimulatedStand a({.seed = 7}), b({.seed = 7}), c({.seed = 8});
        bool differs = false;
        for (std::uint8_t cmd : {std::uint8_t(33), std::uint8_t(40)}) {
            a.handleCommand(cmd);
            b.handleCommand(cmd);
            c.handleCommand(cmd);
            for (int i = 0; i < 300; ++i) {
                const QByteArray ra = a.handleCommand(64);
                QCOMPARE(ra, b.handleCommand(64));
                // Collected over all polls, since single reports may well be equal under different
                // seeds.
                differs |= ra != c.handleCommand(64);
            }
        }
        QVERIFY(differs);
    }

    void displayTextsSurviveTheCharset()
    {
        for (const char16_t* text :
            {u"Сопротивл. обм.", u"Время реакции", u"Чистка форсунок", u"Размагничивание",
                u"Регулятор ХХ", u"ГБО: давление", u"Идет тест 1/3", u"Клапан ХХ", u"УЗ ванна"}) {
            QString s = QString::fromUtf16(text);
            const auto codes = SimulatedStand::encodeLcd(s);
            // Letters the display lacks come back as their Latin look-alikes.
            for (auto [cyr, lat] :
                {std::pair {u'А', u'A'}, {u'В', u'B'}, {u'Е', u'E'}, {u'а', u'a'}, {u'е', u'e'}})
                s.replace(QChar(cyr), QChar(lat));
            // A decoded line has the full 16 characters, so the expected text is padded with
            // blanks: "Идет тест 1/3" has 13 and gets three.
            QCOMPARE(decodeLcdLine(codes.data()), s.leftJustified(16));
        }
    }

    void pagesFollowModeCommands()
    {
        SimulatedStand stand;
        MeasurementStore store;
        Host host;
        // Commands 32 to 40 select pages 0 to 8. Forty polls per page leave room for its display
        // reports to arrive among the measurements.
        for (int page = 0; page < 9; ++page) {
            stand.handleCommand(std::uint8_t(32 + page));
            pump(stand, store, host, 40);
            QCOMPARE(store.DevicePage, page);
            QCOMPARE(store.FirmwareMinor, 5);
            QCOMPARE(int(store.KeypadLayout), 6);
            QCOMPARE(store.LcdLines[0].size(), 16);
        }
        stand.handleCommand(32 + 8);
        // Key commands are 128 plus the key, and key 9 is up. Each press moves one sub-page on.
        stand.handleCommand(128 + 9); // up: sub-page 1
        stand.handleCommand(128 + 9); // sub-page 2: pressure
        pump(stand, store, host, 40);
        QCOMPARE(store.DeviceSubPage, 2);
        // The prefix stops before the first "а", because the display returns that letter as a
        // Latin one and the comparison would fail.
        QVERIFY(store.LcdLines[1].startsWith(QStringLiteral("ГБО: д")));
    }

    void showsTheNewPageBeforeMeasuring()
    {
        // The terminal restores a page's snapshot when it first sees the page; data sent before
        // that would be wiped.
        SimulatedStand stand;
        stand.handleCommand(33);
        for (int line : {1, 0}) {
            const QByteArray r = stand.handleCommand(64);
            QCOMPARE(r[0] & 0x1F, line); // display report of that line
            QCOMPARE(int(r[17]), 1);
        }
        // Bits 1 to 4 of byte 0 hold the report kind. It is 0 for the two display reports above,
        // whose lowest bit is the line number, and 2 here.
        QCOMPARE((stand.handleCommand(64)[0] >> 1) & 15, 2); // then the pulse points
    }

    void resistancesWithOneOpenCoil()
    {
        SimulatedStand stand;
        MeasurementStore store;
        Host host;
        pump(stand, store, host, 30);
        // An open coil reads 0 and gets no bar, so six channels leave five bars.
        QCOMPARE(store.BarSeries1.count(), 5);
        QCOMPARE(store.ChannelResistance[4], 0.0f);
        for (int c : {0, 1, 2, 3, 5})
            QVERIFY(store.ChannelResistance[std::size_t(c)] > 1
                && store.ChannelResistance[std::size_t(c)] < 20);
    }

    // Command 33 makes the stand busy at once, and 400 polls are enough to finish the run. The
    // stand's own flag and the one decoded into the store must both have cleared by then.
    void responseTimeRunTracesSixCurves()
    {
        SimulatedStand stand;
        MeasurementStore store;
        Host host;
        stand.handleCommand(33);
        QVERIFY(stand.busy());
        pump(stand, store, host, 400);
        QVERIFY(!stand.busy());
        QCOMPARE(store.DeviceBusy, 0);
        for (const Series& s : store.ChannelSeries) {
            QVERIFY2(s.count() >= 20 && s.count() <= 40, qPrintable(QString::number(s.count())));
            QVERIFY(s.xValue(0) < s.xValue(s.count() - 1));
        }
        QCOMPARE(store.BarSeries1.count(), 6);
    }

    void oscillogramCompletes()
    {
        SimulatedStand stand;
        MeasurementStore store;
        Host host;
        stand.handleCommand(40);
        int polls = 0;
        // The limit of 200 polls turns an oscillogram that never completes into a failed check
        // instead of an endless loop.
        while (!store.ScopeComplete && polls < 200) {
            pump(stand, store, host, 1);
            ++polls;
        }
        QVERIFY(store.ScopeComplete);
        QCOMPARE(store.ScopeCount, 1000);
        QCOMPARE(store.ScopeWindow, 40);
        QCOMPARE(store.CurrentChannel, 0);
        // Past the header words the current rises to a few amperes (about 102 units per A).
        const std::int16_t* s = store.scopeChannel(0);
        QVERIFY(s[2] < 20);
        // At about 102 units per ampere, 300 to 500 is roughly 2.9 to 4.9 A.
        QVERIFY(s[900] > 300 && s[900] < 500);
    }

    // The stand reports version 6.4, and the rejection text must reach the host within 40 polls.
    // Only the version is looked for, so the wording may change.
    void oldFirmwareTripsTheGate()
    {
        QCoreApplication::setApplicationName(QStringLiteral("OrvexTerminal"));
        SimulatedStand stand({.seed = 1, .oldFirmware = true});
        MeasurementStore store;
        Host host;
        pump(stand, store, host, 40);
        QVERIFY(host.gate.contains(QStringLiteral("6.4")));
    }

    // The stand cuts some reports short. The decoder has to count them and carry on; how many
    // there are is left open.
    void shortReportsAreDropped()
    {
        SimulatedStand stand({.seed = 3, .shortReports = true});
        MeasurementStore store;
        Host host;
        stand.handleCommand(40);
        pump(stand, store, host, 700);
        QVERIFY(store.DroppedReports > 0);
    }
};

QTEST_GUILESS_MAIN(SimulatedStandTest)
#include "tst_simulated_stand.moc"
