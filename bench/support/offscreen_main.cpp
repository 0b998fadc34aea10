// The main of the benchmarks that draw: a QApplication on the offscreen platform first, timing
// every event it dispatches (EventClock.h); the fixtures go before it (BenchFixture.h).

#include "BenchFixture.h"
#include "EventClock.h"
#include "widgets/FrameMemory.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

qint64 longest = 0;
std::vector<std::function<void()>> teardowns;
bool failed = false;

class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        longest = std::max(longest, clock.nsecsElapsed());
        return handled;
    }

private:
    int m_depth = 0;
};

} // namespace

namespace orvex::bench {

qint64 longestEventNs()
{
    return longest;
}

void resetLongestEvent()
{
    longest = 0;
}

void beforeQuit(std::function<void()> teardown)
{
    teardowns.push_back(std::move(teardown));
}

void fixtureFailed(benchmark::State& state, const QString& why)
{
    failed = true;
    state.SkipWithError(qPrintable(why));
}

} // namespace orvex::bench

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    orvex::reuseFreedFrameMemory(); // as the terminal's main does
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The last fixture made goes first.
    while (!teardowns.empty()) {
        const std::function<void()> teardown = std::move(teardowns.back());
        teardowns.pop_back();
        teardown();
    }
    return failed ? 1 : 0;
}
