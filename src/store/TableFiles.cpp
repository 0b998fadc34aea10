/*
 * Works out from file attributes and free space why a table file or its WAL and shared-memory
 * companions cannot be written, and puts driver errors into words. No state is kept: each answer
 * comes from the disk at the moment of the call. repairCompanions changes permissions; the other
 * functions only look or build text. plainError asks whyReadOnly and diskFull after the failure,
 * so it describes the disk as it is then.
 */
#include "TableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace orvex::TableFiles {

namespace {

// Under this much free space SQLite cannot grow a file or its shared-memory index.
constexpr qint64 FullDiskBytes = 256 * 1024;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString walPath(const QString& tablePath)
{
    return tablePath + QStringLiteral("-wal");
}

QString shmPath(const QString& tablePath)
{
    return tablePath + QStringLiteral("-shm");
}

// Checks the file, then its folder, then the companions, and gives the first reason found. An
// empty string means that none of them is protected; a companion that does not exist is no
// obstacle.
QString whyReadOnly(const QString& tablePath)
{
    const QFileInfo file(tablePath);
    if (!file.isWritable())
        return QStringLiteral("файл защищен от записи");
    // SQLite creates and removes the WAL and the index beside the table.
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable())
        return QStringLiteral("папка защищена от записи");
    for (const QString& companion : {walPath(tablePath), shmPath(tablePath)}) {
        const QFileInfo c(companion);
        if (c.exists() && !c.isWritable())
            return QStringLiteral("файл %1 защищен от записи").arg(c.fileName());
    }
    return {};
}

void repairCompanions(const QString& tablePath)
{
    const QFileInfo file(tablePath);
    if (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable())
        return;
    for (const QString& companion : {walPath(tablePath), shmPath(tablePath)}) {
        const QFileInfo c(companion);
        // Only a companion with the table's own owner takes over the table's permissions; another
        // owner's file is left as it is, and whyReadOnly goes on naming it.
        if (c.exists() && !c.isWritable() && c.ownerId() == file.ownerId())
            QFile::setPermissions(companion, QFile::permissions(tablePath));
    }
}

bool diskFull(const QString& tablePath)
{
    const QStorageInfo volume(QFileInfo(tablePath).absolutePath());
    // A volume that cannot be queried counts as not full, so the caller keeps its general wording.
    // The limit itself, 262144 bytes, is not full either.
    return volume.isValid() && volume.bytesAvailable() >= 0
        && volume.bytesAvailable() < FullDiskBytes;
}

bool hasWalFrames(const QString& tablePath)
{
    // size() is 0 for a missing file, so no WAL and an empty one give the same answer.
    return QFileInfo(walPath(tablePath)).size() > 0;
}

QString readOnlyHeading()
{
    return QStringLiteral("База только для чтения: записи не сохраняются.");
}

QString readOnlyFileLine(const QString& tablePath, const QString& reason)
{
    return QStringLiteral("Файл: %1 (%2)").arg(shown(tablePath), reason);
}

QString readOnlyMessage(const QString& tablePath, const QString& reason)
{
    return readOnlyHeading() + u'\n' + readOnlyFileLine(tablePath, reason);
}

QString plainError(const QSqlError& error, const QString& tablePath)
{
    bool ok = false;
    // The driver gives the primary or the extended code; the low byte is the primary one.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    // An extended code such as 778 is 3 * 256 + 10, and the mask leaves 10, SQLITE_IOERR. A code
    // that is not a number leaves ok false and falls through to the driver's text.
    if (ok) {
        switch (code) {
        case 13: // SQLITE_FULL
            return QStringLiteral("the disk is full");
        case 10: // SQLITE_IOERR
            return diskFull(tablePath) ? QStringLiteral("the disk is full")
                                       : QStringLiteral("the disk could not be read or written");
        case 8: { // SQLITE_READONLY: write-protected since it was opened
            const QString why = whyReadOnly(tablePath);
            return readOnlyMessage(
                tablePath, why.isEmpty() ? QStringLiteral("файл открыт только для чтения") : why);
        }
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            return QStringLiteral("the file is damaged or is not a table file");
        case 14: // SQLITE_CANTOPEN
            return diskFull(tablePath) ? QStringLiteral("the disk is full")
                                       : QStringLiteral("the file cannot be opened");
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return QStringLiteral("the file is in use by another program");
        default:
            break;
        }
    }
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

} // namespace orvex::TableFiles
