/*
 * Words an errno code for the operator in Russian and forces a path to the disk with fsync. The
 * two functions share no state: syncToDisk saves the errno of the call that failed and has
 * systemErrorText word it for the TableError.
 */
#include "store/SystemError.h"

#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvex {

QString systemErrorText(int code)
{
    const QString detail = QString::fromLocal8Bit(std::strerror(code));
    switch (code) {
    case ENOSPC:
        return QStringLiteral("на диске нет места (%1)").arg(detail);
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись (%1)").arg(detail);
    case EROFS:
        return QStringLiteral("диск только для чтения (%1)").arg(detail);
    default:
        return QStringLiteral("ошибка файловой системы (%1)").arg(detail);
    }
}

void syncToDisk(const QString& path)
{
    // Read-only, because a folder cannot be opened for writing and fsync takes such a descriptor
    // too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Copied before close() and the Qt calls below, which may overwrite errno.
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        const QString shown = QDir::toNativeSeparators(path);
        throw TableError(QFileInfo(path).isDir()
                ? QStringLiteral("Папка %1 не записана на диск: %2")
                      .arg(shown, systemErrorText(code))
                : QStringLiteral("Файл %1 не записан на диск: %2")
                      .arg(shown, systemErrorText(code)));
    }
    ::close(fd);
}

} // namespace orvex
