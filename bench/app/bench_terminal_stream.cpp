// The simulated stand streaming at full rate into the terminal tab, refreshed every 20 ms as
// the main window does: the longest refresh tick per page, and how long a report waits on the
// GUI thread before a tick draws it. One run per page; the figures are counters.

#include "DeviceSession.h"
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

using namespace orvex;

namespace {

constexpr int TickMs = 20;
constexpr int RunMs = 6000;

void BM_StreamingStand(benchmark::State& state)
{
    const int page = int(state.range(0));
    // Full rate: the stand sends a display line only every 1000 data reports.
    SimulatedTransport transport({.stand = {.dataPerDisplay = 1000}});
    auto store = std::make_unique<MeasurementStore>();
    QtPollTimer poll(100);
    DeviceSession session(transport, *store, poll);
    KeypadActions keypad(session, *store);
    TerminalTab tab(*store, keypad);
    tab.resize(787, 550);
    tab.show();

    QElapsedTimer clock;
    clock.start();
    qint64 longestTickNs = 0, totalTickNs = 0, ticks = 0;
    qint64 longestWaitNs = 0, lastTickNs = -1, longestGapNs = 0;
    qint64 reports = 0, lateReports = 0;
    // Reports that arrived since the last tick, with their arrival times.
    std::vector<qint64> unshown;
    QObject::connect(&session, &DeviceSession::reportArrived, [&](const InputReport&) {
        unshown.push_back(clock.nsecsElapsed());
        ++reports;
    });
    QTimer refresh;
    refresh.setInterval(TickMs);
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        const qint64 start = clock.nsecsElapsed();
        const qint64 previousTick = lastTickNs;
        if (lastTickNs >= 0)
            longestGapNs = std::max(longestGapNs, start - lastTickNs);
        lastTickNs = start;
        tab.IdleRefresh(true);
        const qint64 took = clock.nsecsElapsed() - start;
        longestTickNs = std::max(longestTickNs, took);
        totalTickNs += took;
        ++ticks;
        for (qint64 arrived : unshown) {
            const qint64 wait = start - arrived;
            longestWaitNs = std::max(longestWaitNs, wait);
            // It arrived before the previous tick: that tick came and went without drawing it.
            if (arrived < previousTick)
                ++lateReports;
        }
        unshown.clear();
        // The Tx page's run ends after one pass: start the next one, as the operator would.
        if (page == 1 && store->DeviceBusy == 0 && tab.refresh().ShownPage == 1
            && store->BarSeries1.count() == 6)
            keypad.JvShapedButtonClick(12);
    });

    for (auto _ : state) {
        // The benchmark's own top level, not a handler: it may run the event loop.
        while (!session.hasDevice() || store->LcdLines[1].trimmed().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        keypad.ModeClick(page);
        refresh.start();
        clock.restart();
        lastTickNs = -1;
        QEventLoop run;
        QTimer::singleShot(RunMs, &run, &QEventLoop::quit);
        run.exec();
        refresh.stop();
    }
    state.counters["reports_per_s"] = double(reports) * 1000 / RunMs;
    state.counters["ticks"] = double(ticks);
    state.counters["longest_tick_ms"] = longestTickNs / 1e6;
    state.counters["mean_tick_ms"] = ticks ? totalTickNs / 1e6 / ticks : 0;
    state.counters["longest_tick_gap_ms"] = longestGapNs / 1e6;
    state.counters["longest_wait_ms"] = longestWaitNs / 1e6;
    state.counters["reports_over_one_tick"] = double(lateReports);
}
BENCHMARK(BM_StreamingStand)
    ->ArgName("page")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
