#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace orvex {

// Tells that an index made aside is done, on the thread that started it (the GUI thread).
class ClientIndexEvents : public QObject
{
    Q_OBJECT
signals:
    // `file` (Table::filePath of the client table) has its index now, or `built` false: the run
    // failed or was stopped, and the file has none.
    void finished(const QString& file, bool built);
};

// The search index of a client file that lacks it (a base of an earlier version), made on a
// thread of its own with a connection of its own, in slices (ClientIndex::buildStatements), so
// that the window shows at once and this program's posts go on between the slices. While it
// runs, ClientIndex::building() is true for the file and the search says it is not ready.
class ClientIndexBuild
{
public:
    // Starts making the index of `file`, a client file open for writing.
    explicit ClientIndexBuild(QString file);
    // Stops a run not finished (after the slice in progress) and waits for it: what it made is
    // dropped by the next run, which starts again.
    ~ClientIndexBuild();
    ClientIndexBuild(const ClientIndexBuild&) = delete;
    ClientIndexBuild& operator=(const ClientIndexBuild&) = delete;

    const QString& file() const { return m_file; }
    static bool running(const QString& file);
    static ClientIndexEvents& events();
    // The records keyed per slice: at half a million clients a slice takes some 0.2 s.
    static constexpr int SliceRows = 4096;

private:
    struct Run
    {
        std::atomic<bool> stop {false};
        std::atomic<bool> built {false};
    };
    QString m_file;
    std::shared_ptr<Run> m_run;
    std::thread m_thread;
};

} // namespace orvex
