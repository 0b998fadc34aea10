#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace orvex {

// A named lock held for the life of the process. A lock left by a copy that crashed is taken
// over: the lock file names its owner's PID, which is checked for life. Only a live owner means
// another copy runs; a lock file that cannot be made or taken for any other reason (another
// user's file in a shared temp folder, a read-only folder) sends the lock on to a folder of
// this user's own.
class SingleInstance
{
public:
    enum class Status {
        First, // the lock is ours until we end
        AlreadyRunning, // a live copy holds it
        NoLock, // no folder would take a lock: problem() says why
    };

    explicit SingleInstance(const QString& name);
    // Tries the folders in order; for tests.
    SingleInstance(const QString& name, const QStringList& folders);

    // False only when another running copy holds the name.
    bool IsFirstInstance();
    Status status();
    // The lock file held, or the live owner's; empty with NoLock.
    QString path();
    // Empty, or why a lock file could not be made or taken, with its path (also when a later
    // folder took the lock).
    QString problem();

    // The lock file in the shared temp folder, tried first.
    static QString lockPath(const QString& name);
    // The user's runtime and cache folders, tried when the shared temp folder fails.
    static QStringList fallbackFolders();

private:
    void acquire();

    QString m_name;
    QStringList m_folders;
    bool m_fallback = false;
    bool m_tried = false;
    Status m_status = Status::NoLock;
    QString m_path;
    QStringList m_problems;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace orvex
