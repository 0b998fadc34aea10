/*
 * Runs the job on a new thread, turns what it throws into an error text, and posts the outcome to
 * the owner's event loop, which joins the thread and clears the busy flag.
 */
#include "backup/BackupWorker.h"

#include "store/TableError.h"

#include <QMetaObject>

namespace orvex {

BackupWorker::BackupWorker(QObject* parent)
    : QObject(parent)
{
}

BackupWorker::~BackupWorker()
{
    wait();
}

bool BackupWorker::run(Job job, Done done)
{
    if (m_busy)
        return false;
    // Assigning over a joinable std::thread would terminate the program.
    wait();
    m_busy = true;
    m_thread = std::thread([this, job = std::move(job), done = std::move(done)] {
        QString error;
        try {
            job();
        } catch (const TableError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            error = QStringLiteral("неизвестная ошибка (unknown error)");
        }
        // Dropped if this object is gone by then; its destructor waited for this thread.
        QMetaObject::invokeMethod(
            this,
            [this, error, done] {
                wait();
                // Cleared first, so that done may start the next job.
                m_busy = false;
                if (done)
                    done(error);
                emit finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

// After a direct call busy() stays true until the queued outcome is delivered.
void BackupWorker::wait()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

} // namespace orvex
