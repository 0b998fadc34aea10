/*
 * Does the file work of a base conversion, turning each failure into a TableError whose text names
 * the path and the system's reason. The copy runs in blocks, so its callback can report progress
 * or stop it by throwing.
 */
#include "migrate/FileMoves.h"

#include "store/SystemError.h"
#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace FileOps {

void sync(const QString& path)
{
    syncToDisk(path);
}

void makeFolder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        throw TableError(QStringLiteral("Папка %1 не создается: %2")
                             .arg(QDir::toNativeSeparators(path), systemErrorText(errno)));
}

void copy(const QString& from, const QString& to, const std::function<void(qint64)>& step)
{
    QFile in(from);
    QFile out(to);
    // Does not return: it removes the partial copy and throws.
    const auto failed = [&](const QString& why) {
        out.close();
        QFile::remove(to);
        throw TableError(
            QStringLiteral("Файл %1 не скопирован в %2: %3")
                .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), why));
    };
    if (!in.open(QIODevice::ReadOnly))
        throw TableError(QStringLiteral("Файл %1 не читается: %2")
                             .arg(QDir::toNativeSeparators(from), in.errorString()));
    // Thrown before the try block, so a file that already stands at the destination is not
    // removed.
    if (QFileInfo::exists(to) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw TableError(QStringLiteral("Файл %1 не создается: %2")
                             .arg(QDir::toNativeSeparators(to), out.errorString()));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    try {
        for (;;) {
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n < 0)
                failed(in.errorString());
            if (n == 0)
                break;
            // A short write counts as a failure; a resource error is worded as a full disk.
            if (out.write(buffer.constData(), n) != n)
                failed(out.error() == QFileDevice::ResourceError ? systemErrorText(ENOSPC)
                                                                 : out.errorString());
            if (step)
                step(n);
        }
        // flush() hands Qt's buffer to the system first, as fsync() covers only what the system
        // already has.
        if (!out.flush() || ::fsync(out.handle()) != 0)
            failed(systemErrorText(errno));
    } catch (...) {
        // Also reached when `step` throws, so a stopped copy leaves no file.
        out.close();
        QFile::remove(to);
        throw;
    }
    // Set after the last write, which would otherwise renew the time.
    out.setFileTime(
        in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
    out.close();
}

} // namespace FileOps

} // namespace orvex
