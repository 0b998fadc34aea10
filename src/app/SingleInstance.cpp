/*
 * Decides whether this process is the first copy by trying a lock file in one folder after
 * another. Nothing is touched until the first query: the public queries go through status(), which
 * runs acquire() once and then repeats its result. A taken lock or a live owner ends the search;
 * other failures are noted in m_problems and the next folder is tried. The lock lasts only as long
 * as m_lock, so the object must live as long as the program is to count as running.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <utility>

namespace orvex {

namespace {

// Signal 0 delivers nothing and only tests that the process exists. Zero and negative numbers
// address process groups, so they are refused before the call.
bool alive(qint64 pid)
{
    // EPERM: the process exists but belongs to someone else.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

SingleInstance::SingleInstance(const QString& name)
    : m_name(name)
    , m_folders {QDir::tempPath()}
    , m_fallback(true)
{
}

SingleInstance::SingleInstance(const QString& name, const QStringList& folders)
    : m_name(name)
    , m_folders(folders)
{
}

QString SingleInstance::lockPath(const QString& name)
{
    return QDir::temp().filePath(name + QStringLiteral(".lock"));
}

QStringList SingleInstance::fallbackFolders()
{
    QStringList folders;
    // Without XDG_RUNTIME_DIR Qt would make one in the shared temp folder, and warn.
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        folders << QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    folders << QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // An empty location would make QDir point at the working folder, so such entries are dropped.
    folders.removeAll(QString());
    return folders;
}

void SingleInstance::acquire()
{
    // Set before the search, so NoLock is final too and later queries do not search again.
    m_tried = true;
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        // The user's own folders are looked up only when needed.
        if (i == m_folders.size() - 1 && std::exchange(m_fallback, false))
            m_folders << fallbackFolders();
        const QString folder = m_folders[i];
        const QString path = QDir(folder).filePath(m_name + QStringLiteral(".lock"));
        const QString native = QDir::toNativeSeparators(path);
        QDir().mkpath(folder);
        const QFileInfo existing(path);
        // Without this test another user's live copy would count as AlreadyRunning, since alive()
        // accepts EPERM.
        if (existing.exists() && existing.ownerId() != uint(::geteuid())) {
            m_problems << QStringLiteral("%1 belongs to another user").arg(native);
            continue;
        }
        auto lock = std::make_unique<QLockFile>(path);
        // Only a dead owner makes the lock stale, never its age: the terminal runs for days.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_status = Status::First;
            m_path = path;
            m_lock = std::move(lock);
            return;
        }
        switch (lock->error()) {
        case QLockFile::LockFailedError: {
            // Held, or stale but not removable (a folder we may no longer write).
            qint64 pid = 0;
            QString host, app;
            // A PID means something only on its own machine, so the recorded host must be this one
            // or be absent.
            if (lock->getLockInfo(&pid, &host, &app) && alive(pid)
                && (host.isEmpty() || host == QSysInfo::machineHostName())) {
                m_status = Status::AlreadyRunning;
                m_path = path;
                return;
            }
            m_problems << QStringLiteral("%1 is a stale lock that cannot be removed").arg(native);
            break;
        }
        case QLockFile::PermissionError:
            m_problems << QStringLiteral("%1 cannot be created: permission denied").arg(native);
            break;
        default:
            m_problems << QStringLiteral("%1 cannot be created").arg(native);
            break;
        }
    }
    m_status = Status::NoLock;
}

SingleInstance::Status SingleInstance::status()
{
    if (!m_tried)
        acquire();
    return m_status;
}

bool SingleInstance::IsFirstInstance()
{
    // NoLock counts as first, so a station where no folder takes a lock can still start the
    // program.
    return status() != Status::AlreadyRunning;
}

QString SingleInstance::path()
{
    status();
    return m_path;
}

QString SingleInstance::problem()
{
    status();
    return m_problems.join(QLatin1Char('\n'));
}

} // namespace orvex
