#pragma once

#include <QEventLoop>
#include <QTimer>

namespace orvex::test {

// Runs the event loop until `done`, without the 10 ms naps of QTest's waits, so reports are
// handled at the link's pace, not the test's. False on timeout.
template <class F> bool runUntil(F done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace orvex::test
