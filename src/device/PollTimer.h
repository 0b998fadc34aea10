#pragma once

#include <QObject>
#include <QTimer>

namespace orvex {

// The poll timer: signals when the stand has been silent for its interval. An interface so the
// session can be tested with a clock the test controls.
class PollTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // (Re)starts the interval from now.
    virtual void restart() = 0;

signals:
    void timedOut();
};

class QtPollTimer : public PollTimer
{
public:
    explicit QtPollTimer(int intervalMs)
    {
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, &PollTimer::timedOut);
    }
    void restart() override { m_timer.start(); }

private:
    QTimer m_timer;
};

} // namespace orvex
