#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <thread>

namespace orvex {

// Runs one long job (a copy, a check) at a time on a thread of its own and hands its outcome
// back, queued, to the thread this object lives on: the caller never waits for it.
class BackupWorker : public QObject
{
    Q_OBJECT
public:
    // Throws TableError (or any exception) on a failure.
    using Job = std::function<void()>;
    // Runs on this object's thread; `error` is empty when the job succeeded.
    using Done = std::function<void(const QString& error)>;

    explicit BackupWorker(QObject* parent = nullptr);
    // Waits for a job still running: it must not be cut off halfway.
    ~BackupWorker() override;

    bool busy() const { return m_busy; }
    // False (and nothing runs) while another job is busy.
    bool run(Job job, Done done);
    // Blocks until the running job is over, without delivering its outcome (tools, the end).
    void wait();

signals:
    // After a job's `done` ran.
    void finished();

private:
    std::thread m_thread;
    bool m_busy = false;
};

} // namespace orvex
