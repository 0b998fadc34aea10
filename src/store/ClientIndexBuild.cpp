/*
 * Makes a missing index on a worker thread and reports the outcome on the thread that constructed
 * the build. The constructor enters the file in a shared set and starts the thread, which runs the
 * start, slice and finish statements over its own connection and then queues a call to the events
 * object. That call takes the file out of the set and emits finished. When the destructor stops
 * the run first, it does both itself, and the queued call sees the stop flag and does nothing.
 */
#include "store/ClientIndexBuild.h"

#include "store/ClientIndex.h"

#include <QMetaObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <limits>
#include <mutex>

namespace orvex {

namespace {

std::mutex g_mutex;
QSet<QString>& runningFiles()
{
    static QSet<QString> files;
    return files;
}

// Each step in a transaction of its own that takes the file's write lock at once: a post of the
// program's in between waits for it (SQLite's busy time-out), never fails on a stale snapshot.
// A slice binds the last id keyed to its second statement and reads the new last one (none:
// `done`).
struct Slice
{
    qint64 lastId = std::numeric_limits<qint64>::min();
    bool done = false;
};

bool inTransaction(QSqlDatabase& db, const QStringList& statements, Slice* slice = nullptr,
    const QString& lastSql = {})
{
    QSqlQuery q(db);
    // When the lock cannot be had, nothing has begun, so there is nothing to roll back.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    bool ok = true;
    for (qsizetype i = 0; ok && i < statements.size(); ++i) {
        if (slice && i == 1) {
            q.prepare(statements[i]);
            q.addBindValue(slice->lastId);
            ok = q.exec();
        } else {
            ok = q.exec(statements[i]);
        }
    }
    if (ok && slice) {
        // Read before COMMIT, so the id belongs to the rows this transaction keyed.
        ok = q.exec(lastSql) && q.next();
        slice->done = !ok || q.value(0).isNull();
        if (!slice->done)
            slice->lastId = q.value(0).toLongLong();
    }
    // Ends the read of lastSql, so that no open result stands in the way of COMMIT.
    q.finish();
    if (ok && q.exec(QStringLiteral("COMMIT")))
        return true;
    // Also reached when COMMIT itself fails, which can leave the transaction open.
    q.exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool build(QSqlDatabase& db, const std::atomic<bool>& stop)
{
    const ClientIndex::Build b = ClientIndex::buildStatements(ClientIndexBuild::SliceRows);
    if (!inTransaction(db, b.start))
        return false;
    Slice slice;
    // With 10000 records and 4096 a slice, three slices key records and a fourth finds none and
    // sets `done`.
    while (!stop && !slice.done)
        if (!inTransaction(db, b.slice, &slice, b.lastId))
            return false;
    return !stop && inTransaction(db, {b.finish});
}

} // namespace

ClientIndexBuild::ClientIndexBuild(QString file)
    : m_file(std::move(file))
    , m_run(std::make_shared<Run>())
{
    {
        // Entered before the thread exists, so running() is true from here on.
        std::lock_guard lock(g_mutex);
        runningFiles().insert(m_file);
    }
    ClientIndexEvents* told = &events();
    // The thread holds copies and a share of Run, because its queued call may be delivered after
    // this object is gone.
    m_thread = std::thread([file = m_file, run = m_run, told] {
        const QString name = QStringLiteral("index-build-") + QUuid::createUuid().toString();
        {
            // The inner scope destroys this handle before removeDatabase, which needs the
            // connection unused.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            if (db.open())
                run->built = build(db, run->stop);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QMetaObject::invokeMethod(
            told,
            [file, told, run] {
                // Stopped meanwhile: the destructor has told it already.
                if (run->stop)
                    return;
                {
                    // Released before the signal: a slot that calls running() would otherwise
                    // deadlock on the mutex.
                    std::lock_guard lock(g_mutex);
                    runningFiles().remove(file);
                }
                emit told->finished(file, run->built);
            },
            Qt::QueuedConnection);
    });
}

ClientIndexBuild::~ClientIndexBuild()
{
    // Still true when the run has ended but its queued call was not delivered; finished then goes
    // out below, possibly with `built` true.
    const bool wasRunning = running(m_file);
    m_run->stop = true;
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard lock(g_mutex);
        runningFiles().remove(m_file);
    }
    if (wasRunning)
        emit events().finished(m_file, m_run->built);
}

bool ClientIndexBuild::running(const QString& file)
{
    std::lock_guard lock(g_mutex);
    return runningFiles().contains(file);
}

ClientIndexEvents& ClientIndexBuild::events()
{
    static ClientIndexEvents events;
    return events;
}

} // namespace orvex
