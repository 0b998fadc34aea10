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

#include "DeviceSession.h"
#include "EventClock.h"
#include "Keypad.h"
#include "MeasurementStore.h"
#include "PollTimer.h"
#include "SimulatedTransport.h"
#include "TerminalTab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

using namespace orvex;

namespace {

constexpr int RunMs = 6000;

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The terminal tab with the link wired to it as the main window does it.
struct Rig
{
    explicit Rig(SimulatedTransport::Options options)
        : transport(options)
        , session(transport, *store, poll)
        , keypad(session, *store)
        , tab(*store, keypad)
    {
        tab.resize(787, 550);
        tab.show();
        session.setReportSteps(&tab.refresh());
        refresh.setInterval(20);
        refresh.setSingleShot(true);
        QObject::connect(&refresh, &QTimer::timeout, [this] {
            QElapsedTimer t;
            t.start();
            tab.IdleRefresh(true);
            longestRefreshNs = std::max(longestRefreshNs, t.nsecsElapsed());
            ++refreshes;
        });
        store->onFirstChange = [this] {
            if (!refresh.isActive())
                refresh.start();
        };
    }
    ~Rig() { store->onFirstChange = nullptr; }

    std::unique_ptr<MeasurementStore> store = std::make_unique<MeasurementStore>();
    SimulatedTransport transport;
    QtPollTimer poll {100};
    DeviceSession session;
    KeypadActions keypad;
    TerminalTab tab;
    QTimer refresh;
    qint64 longestRefreshNs = 0;
    qint64 refreshes = 0;
};

struct Stalls
{
    qint64 longestNs = 0;
    int over5ms = 0;
    int beats = 0;
};

// Runs the event loop for `ms`, measuring the gaps between beats of a 1 ms heartbeat beyond
// its own period.
Stalls runMeasuringStalls(int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    Stalls stalls;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 stall = now - last - 1000000;
        last = now;
        ++stalls.beats;
        stalls.longestNs = std::max(stalls.longestNs, stall);
        if (stall > 5000000)
            ++stalls.over5ms;
    });
    beat.start(1);
    QEventLoop run;
    QTimer::singleShot(ms, &run, &QEventLoop::quit);
    run.exec();
    return stalls;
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
        if (page == PageTx && rig.store->DeviceBusy == 0 && rig.tab.refresh().ShownPage == PageTx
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
        rig.refreshes = 0;
        rig.longestRefreshNs = 0;
        bench::resetLongestEvent();
        stalls = runMeasuringStalls(RunMs);
        operatorKeys.stop();
    }
    state.counters["reports_per_s"] = double(reports) * 1000 / RunMs;
    state.counters["refreshes_per_s"] = double(rig.refreshes) * 1000 / RunMs;
    state.counters["longest_refresh_ms"] = rig.longestRefreshNs / 1e6;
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
    state.counters["refreshes"] = double(rig.refreshes);
    state.counters["longest_stall_ms"] = stalls.longestNs / 1e6;
    state.counters["stalls_over_5ms"] = stalls.over5ms;
}
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
