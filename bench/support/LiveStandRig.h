#pragma once

// The terminal tab with the simulated stand streaming into it through the real threads, wired as
// the terminal wires it, and the heartbeat that measures how long the GUI thread was away: the
// live-terminal timing harness of the benchmarks that run beside the stand.

#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "device/PollTimer.h"
#include "device/SimulatedTransport.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "terminal/LiveTerminal.h"
#include "terminal/ui/TerminalTab.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace orvex::bench {

// Times every refresh of the live terminal's views: its first slot starts the clock, its last
// one (connected after every view) reads it.
struct RefreshClock
{
    void before(LiveTerminal& live)
    {
        QObject::connect(&live, &LiveTerminal::refreshed, [this] { clock.start(); });
    }
    void after(LiveTerminal& live)
    {
        QObject::connect(&live, &LiveTerminal::refreshed, [this] {
            const qint64 ns = clock.nsecsElapsed();
            totalNs += ns;
            longestNs = std::max(longestNs, ns);
            ++count;
        });
    }
    void reset() { totalNs = longestNs = count = 0; }
    QElapsedTimer clock;
    qint64 totalNs = 0, longestNs = 0, count = 0;
};

// The terminal tab with the link wired to it as the terminal does it.
struct Rig
{
    explicit Rig(SimulatedTransport::Options options)
        : transport(options)
        , session(transport, *store, poll, &live)
        , keypad(session, *store)
    {
        refreshes.before(live);
        tab = std::make_unique<TerminalTab>(live, keypad);
        refreshes.after(live);
        tab->resize(787, 550);
        tab->show();
    }

    EmptyEtalonCurveSource etalon;
    LiveTerminal live {etalon};
    MeasurementStore* store = &live.store();
    SimulatedTransport transport;
    QtPollTimer poll {100};
    DeviceSession session;
    KeypadActions keypad;
    std::unique_ptr<TerminalTab> tab;
    RefreshClock refreshes;
};

struct Stalls
{
    qint64 longestNs = 0;
    int over5ms = 0;
    int beats = 0;
};

// Runs the event loop for `ms`, or until `over` says so, measuring the gaps between beats of a
// 1 ms heartbeat beyond its own period.
inline Stalls runMeasuringStalls(int ms, const std::function<bool()>& over = {})
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    Stalls stalls;
    QEventLoop run;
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
        if (over && over())
            run.quit();
    });
    beat.start(1);
    QTimer::singleShot(ms, &run, &QEventLoop::quit);
    run.exec();
    return stalls;
}

} // namespace orvex::bench
