#pragma once

#include <QTimer>

#include <functional>

namespace orvex {

// The poll timer: fires when the stand has been silent for its interval. An interface so the
// session can be tested with a clock the test controls.
class PollTimer
{
public:
    virtual ~PollTimer() = default;
    // (Re)starts the interval from now.
    virtual void restart() = 0;
    std::function<void()> onTimeout;
};

class QtPollTimer : public PollTimer
{
public:
    explicit QtPollTimer(int intervalMs)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void restart() override { m_timer.start(); }

private:
    QTimer m_timer;
};

} // namespace orvex
