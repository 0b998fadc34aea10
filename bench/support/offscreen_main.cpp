// The main of the benchmarks that draw: a QApplication on the offscreen platform first, timing
// every event it dispatches (EventClock.h).

#include "EventClock.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

qint64 longest = 0;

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

} // namespace orvex::bench

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
