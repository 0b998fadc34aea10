#pragma once

#include <QString>

namespace orvex {

// One running copy per base, whoever runs it and whatever its temp folder: a lock on the file
// `.orvex.lock` in the base folder itself, held for the life of the process. The system drops
// it when the process ends, however it ends, so a copy that crashed blocks nothing.
class BaseLock
{
public:
    enum class Status {
        Locked, // the base is ours until we end
        Busy, // another running copy holds it
        NoLock, // no lock could be taken (no base folder, a folder we may not write): problem()
    };

    explicit BaseLock(const QString& baseDir);
    ~BaseLock();
    BaseLock(const BaseLock&) = delete;
    BaseLock& operator=(const BaseLock&) = delete;

    Status status() const { return m_status; }
    // The lock file.
    const QString& path() const { return m_path; }
    // Why no lock was taken; empty when the folder does not exist (there is nothing to guard).
    const QString& problem() const { return m_problem; }

    static QString lockPath(const QString& baseDir);

private:
    int m_fd = -1;
    Status m_status = Status::NoLock;
    QString m_path;
    QString m_problem;
};

} // namespace orvex
