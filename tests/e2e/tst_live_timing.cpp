// The live path through the real threads and queues at different packet spacings: the results
// must be those of the reports alone, never of how fast they came or when the screen ticked.

#include "RunUntil.h"
#include "ScriptedTransport.h"
#include "device/DeviceSession.h"
#include "device/InputReportFeed.h"
#include "device/PollTimer.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "terminal/LiveTerminal.h"
#include "terminal/TerminalRefresh.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

using namespace orvex;
using namespace orvex::test;
using namespace std::chrono_literals;

namespace {

constexpr int Samples = 1000;
constexpr int Window = 30;

QByteArray displayLine(int page)
{
    QByteArray r(64, '\0');
    r[0] = 1; // the upper line: the firmware gate does not look at it
    std::memset(r.data() + 1, 'A', 16);
    r[17] = char(page);
    return r;
}

// One channel's oscillogram as the stand sends it: a current rise to a peak, the opening dip
// and the rise after it, a little later on each channel so that every bar differs.
QList<QByteArray> oscillogram(int channel)
{
    std::vector<std::int16_t> s(32 * 62, 0);
    const int shift = channel * 7;
    for (int m = 2; m < Samples; ++m) {
        const int k = m - shift;
        s[std::size_t(m)] = std::int16_t(k <= 300 ? std::max(k, 0) * 6
                : k <= 400                        ? 1800 - (k - 300) * 13
                                                  : 500 + k);
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(s.data());
    bytes[0] = std::uint8_t(channel);
    bytes[1] = Window;
    bytes[2] = Samples & 0xFF;
    bytes[3] = Samples >> 8;
    QList<QByteArray> packets;
    const int last = (2 * Samples) / 62 + 1;
    for (int seq = 0; seq <= last; ++seq) {
        QByteArray r(64, '\0');
        r[0] = char(9 << 1);
        r[1] = char(seq);
        std::memcpy(r.data() + 2, bytes + 62 * seq, 62);
        packets << r;
    }
    return packets;
}

QByteArray pulsePoint(int channel, bool append, int n, int micros)
{
    QByteArray r(64, '\0');
    r[0] = char(2 << 1);
    r[1] = char(channel | (append ? 0x80 : 0));
    r[2] = char(n & 0xFF);
    r[3] = char(n >> 8);
    const qint32 v = micros * 1000;
    std::memcpy(r.data() + 4, &v, 4);
    return r;
}

// Six oscillograms back to back on the LPG page, the stand answering at once.
QList<QByteArray> sixOscillograms()
{
    QList<QByteArray> script {displayLine(8), displayLine(8)};
    for (int c = 0; c < ChannelCount; ++c)
        script << oscillogram(c);
    return script;
}

// The stand moves from Rx to Tx by its own key: the data reports announce the new page.
QList<QByteArray> pulsesAfterAPageMove()
{
    QList<QByteArray> script {displayLine(0), displayLine(0)};
    for (int i = 0; i < 30; ++i)
        script << pulsePoint(2, i > 0, 100 + 10 * i, 1000 + 20 * i);
    return script;
}

struct Outcome
{
    std::array<Series, ChannelCount> curves;
    Series bars;
    std::uint64_t completed = 0;
    std::uint64_t analysed = 0;
};

// The script through the real link: the device's thread, the queue to this thread, the session,
// the decoder and the live terminal's steps, with its own coalesced refreshes running beside
// them as in the program.
Outcome live(const QList<QByteArray>& script, std::chrono::microseconds spacing)
{
    EmptyEtalonCurveSource etalon;
    LiveTerminal terminal(etalon);
    MeasurementStore& store = terminal.store();
    ScriptedTransport transport(script, spacing);
    QtPollTimer timer(100);
    DeviceSession session(transport, store, timer, &terminal);
    QSignalSpy arrived(&session, &DeviceSession::reportArrived);
    QSignalSpy refreshed(&terminal, &LiveTerminal::refreshed);
    transport.plugIn();
    if (!runUntil([&] { return arrived.count() == script.size(); }, 60000))
        qWarning("only %lld of %lld reports arrived", qlonglong(arrived.count()),
            qlonglong(script.size()));
    // The screen caught up on its own, at its pace, while the reports came.
    if (!runUntil([&] { return !refreshed.isEmpty(); }, 5000))
        qWarning("the live terminal never refreshed");
    terminal.refresh();
    return {store.ChannelSeries, store.BarSeries1, store.CompletedOscillograms,
        store.AnalysedOscillograms};
}

// The same reports decoded one after another, no threads: the numbers to expect.
Outcome replayed(const QList<QByteArray>& script)
{
    auto store = std::make_unique<MeasurementStore>();
    EmptyEtalonCurveSource etalon;
    TerminalRefresh refresh(*store, etalon);
    InputReportFeed feed(*store, &refresh);
    for (const QByteArray& r : script.mid(1)) // the first one only wires the decoder
        feed.feed(
            std::span(reinterpret_cast<const std::uint8_t*>(r.constData()), std::size_t(r.size())));
    return {store->ChannelSeries, store->BarSeries1, store->CompletedOscillograms,
        store->AnalysedOscillograms};
}

} // namespace

class LiveTimingTest : public QObject
{
    Q_OBJECT

private slots:
    void spacing_data()
    {
        QTest::addColumn<int>("spacingUs");
        QTest::newRow("1 ms") << 1000;
        QTest::newRow("2 ms") << 2000;
        QTest::newRow("30 ms") << 30000;
    }

    void everyOscillogramAnalysedOnceWithTheSameBars_data() { spacing_data(); }
    void everyOscillogramAnalysedOnceWithTheSameBars()
    {
        QFETCH(int, spacingUs);
        const QList<QByteArray> script = sixOscillograms();
        const Outcome expected = replayed(script);
        QCOMPARE(expected.completed, 6u);
        QCOMPARE(expected.bars.count(), 6);

        const Outcome got = live(script, std::chrono::microseconds(spacingUs));
        QCOMPARE(got.completed, 6u);
        QCOMPARE(got.analysed, 6u);
        QCOMPARE(got.bars.count(), 6);
        for (int c = 0; c < ChannelCount; ++c) {
            QCOMPARE(got.bars.at(c).y, expected.bars.at(c).y);
            QVERIFY2(got.curves[std::size_t(c)] == expected.curves[std::size_t(c)],
                qPrintable(QStringLiteral("channel %1").arg(c + 1)));
        }
        // Channel 1 measured first keeps the bar of its own oscillogram, dip at sample 400 - 2.
        QCOMPARE(got.bars.at(0).y, double(float(398 * 2.6041)) * 0.001);
    }

    void aPageMoveByDataKeepsEveryPoint_data() { spacing_data(); }
    void aPageMoveByDataKeepsEveryPoint()
    {
        QFETCH(int, spacingUs);
        const Outcome got = live(pulsesAfterAPageMove(), std::chrono::microseconds(spacingUs));
        QCOMPARE(got.curves[2].count(), 30);
        QCOMPARE(got.curves[2].xValue(0), 100 * 0.0026);
        QCOMPARE(got.bars.count(), 1);
        QCOMPARE(got.bars.at(0).y, double(float(1000 + 20 * 29) * 1e-3f));
    }
};

QTEST_MAIN(LiveTimingTest)
#include "tst_live_timing.moc"
