// Decoding throughput, one report per item: the stand answers each data report's poll at once,
// so the decoder must keep up with the link (target: well over 1,000,000 reports/s on one core).
// BM_<kind> parses and stores, as the link does; BM_Parse<kind> only parses; BM_Steps* add the
// model steps that follow every report.
//
// Streams are what a stand sends: curves restart every 40 points and cleaning runs are reset,
// so no series grows without bound and the figures stay those of a steady state.

#include "device/InputReportFeed.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "terminal/TerminalRefresh.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

using namespace orvex;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes report(int kind, int line = 0)
{
    Bytes r(64, 0);
    r[0] = std::uint8_t(kind << 1 | line);
    return r;
}

void put16(Bytes& r, int offset, int v)
{
    r[std::size_t(offset)] = std::uint8_t(v);
    r[std::size_t(offset) + 1] = std::uint8_t(v >> 8);
}

void put32(Bytes& r, int offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        r[std::size_t(offset + i)] = std::uint8_t(v >> (8 * i));
}

void putFloat(Bytes& r, int offset, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put32(r, offset, bits);
}

Bytes display(int line, int variant)
{
    Bytes r = report(0, line);
    static const char* const texts[] = {"Rx  1 2 3 4 5 6 ", "\xA0\xC8\xE6 12.5 ms   \xB1\xC3",
        "T= 2.60 ms  N=40", "- \xA5\xA6\xA7 OK  100 % "};
    std::memcpy(r.data() + 1, texts[variant % 4], 16);
    r[17] = 1;
    r[19] = 7; // firmware 6.7 on the lower line
    r[20] = 6;
    return r;
}

Bytes resistance(int variant)
{
    Bytes r = report(1);
    for (int c = 0; c < 6; ++c)
        putFloat(r, 1 + 4 * c, c == 4 ? 0.0f : 12.0f + 0.1f * float(c + variant));
    return r;
}

// Point i of a response-time sweep on one channel; point 0 starts a new curve.
Bytes pulsePoint(int channel, int i)
{
    Bytes r = report(2);
    r[1] = std::uint8_t(channel | (i == 0 ? 0 : 0x80));
    // Mostly ascending reaction times with an occasional step back, as a real sweep jitters.
    put16(r, 2, 400 + 25 * i - (i % 7 == 3 ? 60 : 0));
    put32(r, 4, std::uint32_t(1500000 + 50000 * i));
    return r;
}

Bytes cleaningPoint(int channel, int i)
{
    Bytes r = report(3);
    r[1] = std::uint8_t(channel);
    putFloat(r, 2, 2000000.0f + 1000.0f * float(i % 13));
    return r;
}

// One oscillogram: a header packet and the packets that complete 1800 samples.
std::vector<Bytes> oscillogram(int channel)
{
    std::vector<Bytes> packets;
    for (int seq = 0; seq <= 59; ++seq) {
        Bytes r = report(9);
        r[1] = std::uint8_t(seq);
        for (int i = 2; i < 64; ++i)
            r[std::size_t(i)] = std::uint8_t(seq * 7 + i);
        if (seq == 0) {
            r[2] = std::uint8_t(channel);
            r[3] = 40;
            put16(r, 4, 1800);
        }
        packets.push_back(std::move(r));
    }
    return packets;
}

std::vector<Bytes> pulseStream()
{
    std::vector<Bytes> s;
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 40; ++i)
            s.push_back(pulsePoint(c, i));
    return s;
}

// A cleaning run of 40 values per channel, interleaved as the stand measures them.
std::vector<Bytes> cleaningStream()
{
    std::vector<Bytes> s;
    for (int i = 0; i < 40; ++i)
        for (int c = 0; c < 6; ++c)
            s.push_back(cleaningPoint(c, i));
    return s;
}

// The operator's reset between cleaning runs.
void resetCleaning(MeasurementStore& store)
{
    for (int c = 0; c < ChannelCount; ++c) {
        store.ChannelSeries[std::size_t(c)].clear();
        store.CleaningCount[std::size_t(c)] = 0;
        store.CleaningSum[std::size_t(c)] = 0;
    }
}

// A working session: display lines at the poll timer's pace in between bursts of data reports of
// each page — a resistance reading, a response-time sweep, a cleaning run, two oscillograms.
std::vector<Bytes> mixedStream()
{
    std::vector<Bytes> s;
    auto displays = [&s](int variant) {
        s.push_back(display(1, variant));
        s.push_back(display(0, variant + 1));
    };
    displays(0);
    for (int i = 0; i < 3; ++i)
        s.push_back(resistance(i));
    displays(1);
    for (int c = 0; c < 6; ++c) {
        for (int i = 0; i < 40; ++i)
            s.push_back(pulsePoint(c, i));
        displays(c);
    }
    for (const Bytes& r : cleaningStream())
        s.push_back(r);
    displays(2);
    for (int c : {1, 4})
        for (Bytes& r : oscillogram(c))
            s.push_back(std::move(r));
    displays(3);
    return s;
}

// Parse and store, and the link's answer (the poll), as the session does it.
void run(benchmark::State& state, const std::vector<Bytes>& stream, bool resetsCleaning)
{
    auto store = std::make_unique<MeasurementStore>();
    std::uint64_t polls = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        if (i == stream.size()) {
            i = 0;
            if (resetsCleaning)
                resetCleaning(*store);
        }
        const ParsedReport parsed = parseInputReport(stream[i++]);
        polls += linkResponse(parsed, applyReport(*store, parsed, nullptr, {})).polled;
        benchmark::DoNotOptimize(store.get());
    }
    benchmark::DoNotOptimize(polls);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    state.counters["points"] = double(store->ChannelSeries[0].count());
}

// The parse alone: no store.
void runParse(benchmark::State& state, const std::vector<Bytes>& stream)
{
    std::size_t i = 0;
    for (auto _ : state) {
        if (i == stream.size())
            i = 0;
        ParsedReport parsed = parseInputReport(stream[i++]);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

std::vector<Bytes> displayUpperStream()
{
    return {display(1, 0), display(1, 1), display(1, 2), display(1, 3)};
}

std::vector<Bytes> displayLowerStream()
{
    return {display(0, 0), display(0, 1), display(0, 2), display(0, 3)};
}

std::vector<Bytes> resistanceStream()
{
    return {resistance(0), resistance(1), resistance(2)};
}

void BM_DisplayUpper(benchmark::State& state)
{
    run(state, displayUpperStream(), false);
}

void BM_DisplayLower(benchmark::State& state)
{
    run(state, displayLowerStream(), false);
}

void BM_Resistance(benchmark::State& state)
{
    run(state, resistanceStream(), false);
}

void BM_PulsePoint(benchmark::State& state)
{
    run(state, pulseStream(), false);
}

void BM_CleaningPoint(benchmark::State& state)
{
    run(state, cleaningStream(), true);
}

void BM_ScopePacket(benchmark::State& state)
{
    run(state, oscillogram(2), false);
}

void BM_Mixed(benchmark::State& state)
{
    run(state, mixedStream(), true);
}

void BM_ParseDisplayUpper(benchmark::State& state)
{
    runParse(state, displayUpperStream());
}

void BM_ParseDisplayLower(benchmark::State& state)
{
    runParse(state, displayLowerStream());
}

void BM_ParseResistance(benchmark::State& state)
{
    runParse(state, resistanceStream());
}

void BM_ParsePulsePoint(benchmark::State& state)
{
    runParse(state, pulseStream());
}

void BM_ParseCleaningPoint(benchmark::State& state)
{
    runParse(state, cleaningStream());
}

void BM_ParseScopePacket(benchmark::State& state)
{
    runParse(state, oscillogram(2));
}

void BM_ParseMixed(benchmark::State& state)
{
    runParse(state, mixedStream());
}

// The terminal's model steps after every report (page follow, oscillogram analysis, keypad
// layout), as the link runs them: the decoder and the steps per report, on reports that
// complete nothing (target: under 5 µs).
void runWithSteps(benchmark::State& state, const std::vector<Bytes>& stream)
{
    auto store = std::make_unique<MeasurementStore>();
    EmptyEtalonCurveSource etalon;
    TerminalRefresh steps(*store, etalon);
    InputReportFeed feed(*store, &steps);
    std::size_t i = 0;
    for (auto _ : state) {
        if (i == stream.size())
            i = 0;
        benchmark::DoNotOptimize(feed.feed(stream[i++]));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    state.counters["analysed"] = double(store->AnalysedOscillograms);
}

void BM_StepsPulsePoint(benchmark::State& state)
{
    runWithSteps(state, pulseStream());
}

// Packets of an oscillogram that never completes (its last packet never comes).
void BM_StepsScopePacket(benchmark::State& state)
{
    std::vector<Bytes> packets = oscillogram(2);
    packets.pop_back();
    runWithSteps(state, packets);
}

void BM_StepsMixed(benchmark::State& state)
{
    runWithSteps(state, mixedStream());
}

// The last packet of an oscillogram: its completion, the analysis of that channel and the six
// curves and bars redrawn (target: under 100 µs). The other five channels have theirs already.
void BM_StepsCompletion(benchmark::State& state)
{
    auto store = std::make_unique<MeasurementStore>();
    EmptyEtalonCurveSource etalon;
    TerminalRefresh steps(*store, etalon);
    InputReportFeed reports(*store, &steps);
    auto feed = [&](const Bytes& r) { reports.feed(r); };
    for (int c = 0; c < ChannelCount; ++c)
        for (const Bytes& r : oscillogram(c))
            feed(r);
    const std::vector<Bytes> packets = oscillogram(3);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t k = 0; k + 1 < packets.size(); ++k)
            feed(packets[k]);
        state.ResumeTiming();
        feed(packets.back());
    }
    state.counters["bars"] = double(store->BarSeries1.count());
    state.counters["points_ch4"] = double(store->ChannelSeries[3].count());
    if (store->AnalysedOscillograms != store->CompletedOscillograms)
        state.SkipWithError("a completed oscillogram was not analysed");
}

} // namespace

BENCHMARK(BM_StepsPulsePoint);
BENCHMARK(BM_StepsScopePacket);
BENCHMARK(BM_StepsMixed);
BENCHMARK(BM_StepsCompletion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayUpper);
BENCHMARK(BM_DisplayLower);
BENCHMARK(BM_Resistance);
BENCHMARK(BM_PulsePoint);
BENCHMARK(BM_CleaningPoint);
BENCHMARK(BM_ScopePacket);
BENCHMARK(BM_Mixed);
BENCHMARK(BM_ParseDisplayUpper);
BENCHMARK(BM_ParseDisplayLower);
BENCHMARK(BM_ParseResistance);
BENCHMARK(BM_ParsePulsePoint);
BENCHMARK(BM_ParseCleaningPoint);
BENCHMARK(BM_ParseScopePacket);
BENCHMARK(BM_ParseMixed);

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("OrvexTerminal"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
