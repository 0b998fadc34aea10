#include "base/BaseLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvex {

QString BaseLock::lockPath(const QString& baseDir)
{
    return QDir(baseDir).filePath(QStringLiteral(".orvex.lock"));
}

BaseLock::BaseLock(const QString& baseDir)
    : m_path(lockPath(baseDir))
{
    if (!QFileInfo(baseDir).isDir())
        return;
    const QByteArray name = QFile::encodeName(m_path);
    // flock needs no write access: another user's lock file is locked through a read-only
    // descriptor, and a read-only base with its lock file left behind is guarded still.
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_problem = QStringLiteral("%1: %2").arg(
            QDir::toNativeSeparators(m_path), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_status = Status::Locked;
        return;
    }
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    if (error == EWOULDBLOCK) {
        m_status = Status::Busy;
        return;
    }
    m_problem = QStringLiteral("%1: %2").arg(
        QDir::toNativeSeparators(m_path), QString::fromLocal8Bit(std::strerror(error)));
}

BaseLock::~BaseLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace orvex
