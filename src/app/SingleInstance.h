#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace orvex {

// A system-wide named lock held for the life of the process. A lock left by a copy that crashed
// is taken over: the lock file names its owner's PID, which is checked for life.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& name);

    // True when no other running copy holds the name (the lock is then ours until we end).
    bool IsFirstInstance();

    static QString lockPath(const QString& name);

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace orvex
