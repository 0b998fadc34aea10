// The simulated stand streaming at the link's full rate through the real threads into the
// terminal tab, wired as the terminal wires it: the model steps after every report, the screen
// refreshed 20 ms after the first change. One run per page; the figures are counters:
// - completed / analysed: every whole oscillogram must be analysed (equal counts);
// - longest_event_ms: the longest event the GUI thread handled (target: under 5 ms);
//   longest_stall_ms, stalls_over_5ms: how long it was away from its event loop, seen by a 1 ms
//   heartbeat, which adds the system's scheduling of the link's threads on two cores;
// - refreshes_per_s: screen refreshes (target: at most 50);
// - longest_refresh_ms, reports_per_s.
// BM_Idle: no stand, the terminal idle for 5 s: cpu_percent of one core (target: under 1).
// BM_LongCleaningRun/minutes:M: the cleaning page M minutes into a run. The store's curves are
// made directly (a round of six points every 0.25 s: 14,400 points a channel an hour), then the
// stand's points keep coming through the decoder at that rate for 10 s while the tab refreshes
// as the terminal does: cpu_percent of one core over that wall time (target: under 3 after an
// hour, and no more after four); tick_ms and scope_replot_ms, the mean refresh tick and scope
// replot (longest: _max).

#include "EventClock.h"
#include "LiveStandRig.h"
#include "device/DeviceSession.h"
#include "device/InputReportFeed.h"
#include "device/Keypad.h"
#include "device/PollTimer.h"
#include "device/Protocol.h"
#include "device/SimulatedTransport.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "terminal/LiveTerminal.h"
#include "terminal/ui/ScopeChart.h"
#include "terminal/ui/TerminalTab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <random>
#include <sys/resource.h>

using namespace orvex;
using namespace orvex::bench;

namespace {

constexpr int RunMs = 6000;

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_StreamingStand(benchmark::State& state)
{
    const int page = int(state.range(0));
    // Full rate: the stand sends a display line only every 1000 data reports.
    Rig rig({.stand = {.dataPerDisplay = 1000}});
    qint64 reports = 0;
    QObject::connect(&rig.session, &DeviceSession::reportArrived, [&] { ++reports; });
    // The Tx page's run ends after one pass: start the next one, as the operator would.
    QTimer operatorKeys;
    QObject::connect(&operatorKeys, &QTimer::timeout, [&] {
        if (page == PageTx && rig.store->DeviceBusy == 0 && rig.live.steps().ShownPage == PageTx
            && rig.store->BarSeries1.count() == 6)
            rig.keypad.JvShapedButtonClick(12);
    });

    Stalls stalls;
    for (auto _ : state) {
        // The benchmark's own top level, not a handler: it may run the event loop.
        while (!rig.session.hasDevice() || rig.store->LcdLines[1].trimmed().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        rig.keypad.ModeClick(page);
        operatorKeys.start(50);
        reports = 0;
        rig.refreshes.reset();
        bench::resetLongestEvent();
        stalls = runMeasuringStalls(RunMs);
        operatorKeys.stop();
    }
    state.counters["reports_per_s"] = double(reports) * 1000 / RunMs;
    state.counters["refreshes_per_s"] = double(rig.refreshes.count) * 1000 / RunMs;
    state.counters["longest_refresh_ms"] = rig.refreshes.longestNs / 1e6;
    state.counters["longest_stall_ms"] = stalls.longestNs / 1e6;
    state.counters["stalls_over_5ms"] = stalls.over5ms;
    state.counters["beats"] = stalls.beats;
    state.counters["longest_event_ms"] = bench::longestEventNs() / 1e6;
    state.counters["completed"] = double(rig.store->CompletedOscillograms);
    state.counters["analysed"] = double(rig.store->AnalysedOscillograms);
    state.counters["broken"] = double(rig.store->BrokenOscillograms);
    if (rig.store->AnalysedOscillograms != rig.store->CompletedOscillograms)
        state.SkipWithError("a completed oscillogram was not analysed");
}
BENCHMARK(BM_StreamingStand)
    ->ArgName("page")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_Idle(benchmark::State& state)
{
    SimulatedTransport::Options options;
    Rig rig(options);
    rig.transport.setPlugged(false);
    double cpu = 0;
    Stalls stalls;
    for (auto _ : state) {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        const double before = cpuSeconds();
        QEventLoop run;
        QTimer::singleShot(5000, &run, &QEventLoop::quit);
        run.exec();
        cpu = cpuSeconds() - before;
        // The same heartbeat with nothing to do: what the machine itself adds to the stalls.
        stalls = runMeasuringStalls(RunMs);
    }
    state.counters["cpu_percent"] = cpu / 5.0 * 100;
    state.counters["refreshes"] = double(rig.refreshes.count);
    state.counters["longest_stall_ms"] = stalls.longestNs / 1e6;
    state.counters["stalls_over_5ms"] = stalls.over5ms;
}
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int RoundMs = 250;
constexpr int CleaningRunMs = 10000;

class NoDevices : public HidTransport
{
public:
    QList<HidDeviceInfo> devices() const override { return {}; }
    std::unique_ptr<HidDevice> open(int) override { return nullptr; }
};

class NoPoll : public PollTimer
{
public:
    void restart() override { }
};

// The opening time of a channel in round r of a run, as the simulated stand makes it: settling
// as the deposits wash out, with some noise.
double openingMs(int c, int r, std::mt19937& rng)
{
    std::normal_distribution<double> noise(0.0, 0.03);
    return 1.6 + 0.08 * c + 0.6 * std::exp(-r / 40.0) + noise(rng);
}

// The terminal tab on the cleaning page, `rounds` rounds into a run; no link: the points go
// through the decoder and the model steps as the session hands them over.
struct CleaningRig
{
    explicit CleaningRig(int rounds)
    {
        ticks.before(live);
        tab = std::make_unique<TerminalTab>(live, keypad);
        ticks.after(live);
        tab->resize(787, 550);
        tab->show();
        store->DevicePage = PageCl;
        live.refresh();
        for (int c = 0; c < ChannelCount; ++c) {
            std::vector<SeriesPoint> points;
            points.reserve(std::size_t(rounds));
            float sum = 0;
            // The decoder plots a channel's value from its second round on, at x = the count.
            for (int r = 1; r <= rounds; ++r) {
                const double y = float(openingMs(c, r, rng));
                sum += float(y);
                if (r > 1)
                    points.push_back({double(r - 1), y, {}, store->ChannelSeries[c].colour()});
            }
            store->ChannelSeries[c].assignPoints(std::move(points));
            store->CleaningCount[c] = rounds;
            store->CleaningSum[c] = sum;
        }
        this->rounds = rounds;
        store->markChanged(ChangeSeries | ChangeBars);
        live.refresh();
        tab->ChartScope->replot(QCustomPlot::rpImmediateRefresh);

        QObject::connect(
            tab->ChartScope, &QCustomPlot::beforeReplot, [this] { replotClock.start(); });
        QObject::connect(tab->ChartScope, &QCustomPlot::afterReplot, [this] {
            const qint64 ns = replotClock.nsecsElapsed();
            replotNs += ns;
            longestReplotNs = std::max(longestReplotNs, ns);
            ++replots;
        });
    }

    // One round: a cleaning point report per channel, back to back as the stand sends them.
    void round()
    {
        ++rounds;
        for (int c = 0; c < ChannelCount; ++c) {
            std::uint8_t report[8] {};
            report[0] = std::uint8_t(protocol::KindCleaningPoint << 1);
            report[1] = std::uint8_t(c);
            const float ns = float(openingMs(c, rounds, rng) * 1e6);
            std::memcpy(report + 2, &ns, sizeof ns);
            // The model steps, after the report only.
            reports.feed(report);
            live.reportDecoded();
        }
    }
    void resetCounters()
    {
        ticks.reset();
        replotNs = longestReplotNs = 0;
        replots = 0;
    }

    EmptyEtalonCurveSource etalon;
    LiveTerminal live {etalon};
    MeasurementStore* store = &live.store();
    NoDevices transport;
    NoPoll poll;
    DeviceSession session {transport, *store, poll, nullptr};
    KeypadActions keypad {session, *store};
    std::unique_ptr<TerminalTab> tab;
    RefreshClock ticks;
    InputReportFeed reports {*store};
    std::mt19937 rng {7};
    int rounds = 0;
    QElapsedTimer replotClock;
    qint64 replotNs = 0, longestReplotNs = 0;
    qint64 replots = 0;
};

void BM_LongCleaningRun(benchmark::State& state)
{
    const int minutes = int(state.range(0));
    CleaningRig rig(minutes * 60 * 1000 / RoundMs);
    QTimer stand;
    stand.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stand, &QTimer::timeout, [&] { rig.round(); });
    double cpu = 0;
    for (auto _ : state) {
        stand.start(RoundMs);
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        rig.resetCounters();
        const double before = cpuSeconds();
        QEventLoop run;
        QTimer::singleShot(CleaningRunMs, &run, &QEventLoop::quit);
        run.exec();
        cpu = cpuSeconds() - before;
        stand.stop();
    }
    state.counters["cpu_percent"] = cpu / (CleaningRunMs / 1000.0) * 100;
    state.counters["points_per_channel"] = rig.store->ChannelSeries[0].count();
    state.counters["ticks_per_s"] = double(rig.ticks.count) * 1000 / CleaningRunMs;
    state.counters["tick_ms"]
        = rig.ticks.count ? rig.ticks.totalNs / 1e6 / double(rig.ticks.count) : 0;
    state.counters["tick_ms_max"] = rig.ticks.longestNs / 1e6;
    state.counters["scope_replot_ms"] = rig.replots ? rig.replotNs / 1e6 / double(rig.replots) : 0;
    state.counters["scope_replot_ms_max"] = rig.longestReplotNs / 1e6;
}
BENCHMARK(BM_LongCleaningRun)
    ->ArgName("minutes")
    ->Arg(0)
    ->Arg(5)
    ->Arg(60)
    ->Arg(240)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
