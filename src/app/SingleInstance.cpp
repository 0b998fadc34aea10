#include "SingleInstance.h"

#include <QDir>

namespace orvex {

SingleInstance::SingleInstance(const QString& name)
    : m_lock(std::make_unique<QLockFile>(lockPath(name)))
{
    // Only a dead owner makes the lock stale, never its age: the terminal runs for days.
    m_lock->setStaleLockTime(0);
}

QString SingleInstance::lockPath(const QString& name)
{
    return QDir::temp().filePath(name + QStringLiteral(".lock"));
}

bool SingleInstance::IsFirstInstance()
{
    return m_lock->tryLock(0);
}

} // namespace orvex
