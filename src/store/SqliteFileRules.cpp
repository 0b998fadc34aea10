/*
 * Checks SQLite table files before use and puts their failures into the operator's words.
 * refusal() goes from cheap to costly: file type and size, then the raw header, then the schema
 * through a temporary read-only connection. Write access is judged over the table, its folder and
 * its two companions together, and plainError() comes back to those checks to explain an error
 * code. No state is kept, so each answer holds only for the moment it was asked.
 */
#include "store/SqliteFileRules.h"

#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>

namespace orvex::SqliteFileRules {

namespace {

// Under this much free space SQLite cannot grow a file or its shared-memory index.
constexpr qint64 FullDiskBytes = 256 * 1024;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

quint32 bigEndian(const QByteArray& bytes, int at, int size)
{
    // The cast to quint8 keeps bytes from 0x80 up from being sign-extended. The bytes 0x10 0x00
    // give 4096. The caller must make sure that at + size lies within the array and that size is
    // at most 4.
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// The table and its columns as a reader sees them, on a connection of its own that never
// writes.
QString schemaRefusal(const QString& tablePath, const TableDef& def)
{
    // Qt keeps connections by name for the whole program, so a fresh name keeps two probes from
    // replacing each other's.
    const QString connection = QStringLiteral("probe-") + QUuid::createUuid().toString();
    QString why;
    {
        // The inner block ends the life of the connection object and its query before
        // removeDatabase, which would otherwise warn of a connection still in use.
        QSqlDatabase db = openReadOnly(connection, tablePath);
        if (!db.isOpen()) {
            why = QStringLiteral("файл не читается (%1)").arg(db.lastError().databaseText());
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
            q.addBindValue(def.sqlName);
            if (!q.exec()) {
                why = plainError(q.lastError(), tablePath);
            } else {
                QStringList columns;
                while (q.next())
                    columns << q.value(0).toString();
                if (columns.isEmpty())
                    why = QStringLiteral("в файле нет таблицы %1 (table not found)")
                              .arg(def.sqlName);
                // The first unknown column is the one reported. The hidden id is let through by
                // name, as it need not be among the defined fields.
                for (const QString& name : columns) {
                    if (why.isEmpty() && !def.field(name)
                        && name.compare(def.hiddenId, Qt::CaseInsensitive) != 0)
                        why = QStringLiteral("в таблице чужое поле %1 (Unknown field '%1')")
                                  .arg(name);
                }
                if (why.isEmpty() && !def.keyField.isEmpty()
                    && !columns.contains(def.keyField, Qt::CaseInsensitive))
                    why = QStringLiteral("в таблице нет ключевого поля %1").arg(def.keyField);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return why;
}

} // namespace

QString fileUri(const QString& tablePath, bool readOnly, bool othersWrite)
{
    QUrl uri = QUrl::fromLocalFile(QFileInfo(tablePath).absoluteFilePath());
    // An immutable file is read without locks and without looking at its WAL. Frames waiting there
    // would be missed and another writer's changes could be misread, so either condition leads to
    // plain mode=ro.
    uri.setQuery(!readOnly                           ? QStringLiteral("mode=rw")
            : othersWrite || hasWalFrames(tablePath) ? QStringLiteral("mode=ro")
                                                     : QStringLiteral("mode=ro&immutable=1"));
    // Encoding keeps a '?', '#' or '%' in a folder name from being read as part of the URI syntax.
    return uri.toString(QUrl::FullyEncoded);
}

QSqlDatabase openReadOnly(const QString& connection, const QString& tablePath, bool othersWrite)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    // Without QSQLITE_OPEN_URI the "file:" text would be taken for a plain file name and its mode
    // ignored.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    db.setDatabaseName(fileUri(tablePath, true, othersWrite));
    db.open();
    return db;
}

QString refusal(const QString& tablePath, const TableDef& def)
{
    // stat, not open: opening a FIFO for reading would wait for a writer.
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(QFile::encodeName(tablePath).constData(), &st) != 0)
        return QStringLiteral("файла нет");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("на месте файла папка");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("это не файл, а устройство или канал");
    // SQLite takes a file of 0 bytes for a valid empty database, so it is caught here by name.
    if (st.st_size == 0)
        return QStringLiteral("файл пуст (0 байт)");
    QFile file(tablePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("файл не читается (%1)").arg(file.errorString());
    const QByteArray header = file.read(100);
    file.close();
    const QString damaged = QStringLiteral("файл поврежден или это не таблица");
    // The signature is 16 bytes including its closing NUL, within a header of 100 bytes.
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return damaged;
    // The page size field has two bytes and cannot hold 65536, which the format writes as 1. The
    // mask below accepts powers of two only: 4096 & 4095 is 0, 5000 & 4999 is not.
    const quint32 rawPageSize = bigEndian(header, 16, 2);
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return damaged;
    // Without WAL records the file holds every page; the page count in the header is valid when
    // it was written with the change counter.
    if (!hasWalFrames(tablePath)) {
        // With pages of 4096 bytes and a count of 10, 40960 bytes are expected. A file of 36864 is
        // whole pages but too short, and is refused if the change counter (offset 24) equals the
        // one noted with the count (offset 92). A file of 10000 bytes breaks off inside a page and
        // is refused either way; with a smaller count the text names the next full page, 12288. A
        // longer file of whole pages passes.
        const qint64 pages = bigEndian(header, 28, 4);
        const qint64 expected = pages * pageSize;
        if (st.st_size % pageSize != 0
            || (bigEndian(header, 24, 4) == bigEndian(header, 92, 4) && st.st_size < expected))
            return QStringLiteral("файл обрезан (%1 байт из %2)")
                .arg(qint64(st.st_size))
                .arg(std::max(expected, (qint64(st.st_size) / pageSize + 1) * pageSize));
    }
    return schemaRefusal(tablePath, def);
}

QString walPath(const QString& tablePath)
{
    return tablePath + QStringLiteral("-wal");
}

QString shmPath(const QString& tablePath)
{
    return tablePath + QStringLiteral("-shm");
}

QString whyReadOnly(const QString& tablePath)
{
    const QFileInfo file(tablePath);
    if (!file.isWritable())
        return QStringLiteral("файл защищен от записи");
    // SQLite creates and removes the WAL and the index beside the table.
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable())
        return QStringLiteral("папка защищена от записи");
    // A missing companion is no obstacle, since the folder was found writable and SQLite can
    // create it.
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
    // A table that is itself protected keeps its companions as they are, since copying its
    // permissions would not make them writable.
    if (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable())
        return;
    for (const QString& companion : {walPath(tablePath), shmPath(tablePath)}) {
        const QFileInfo c(companion);
        if (c.exists() && !c.isWritable() && c.ownerId() == file.ownerId())
            QFile::setPermissions(companion, QFile::permissions(tablePath));
    }
}

bool diskFull(const QString& tablePath)
{
    const QStorageInfo volume(QFileInfo(tablePath).absolutePath());
    // A negative figure means the free space is unknown, which does not count as full.
    return volume.isValid() && volume.bytesAvailable() >= 0
        && volume.bytesAvailable() < FullDiskBytes;
}

bool hasWalFrames(const QString& tablePath)
{
    // QFileInfo gives size 0 for a missing file, so no WAL and an empty WAL both answer false.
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
    // A code that is not a number skips the switch. An extended code such as 522 is masked to 10
    // and handled as the I/O error it belongs to.
    if (ok) {
        switch (code) {
        case 13: // SQLITE_FULL
            return QStringLiteral("на диске нет места (disk is full)");
        case 10: // SQLITE_IOERR
            return diskFull(tablePath)
                ? QStringLiteral("на диске нет места (disk is full)")
                : QStringLiteral("диск не читается или не пишется (disk I/O error)");
        case 8: { // SQLITE_READONLY: write-protected since it was opened
            // The cause is looked up now, after the failure. An empty answer means the file could
            // be written today, so the read-only opening itself is named.
            const QString why = whyReadOnly(tablePath);
            return readOnlyMessage(
                tablePath, why.isEmpty() ? QStringLiteral("файл открыт только для чтения") : why);
        }
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            return QStringLiteral("файл поврежден или это не таблица");
        case 14: // SQLITE_CANTOPEN
            return diskFull(tablePath) ? QStringLiteral("на диске нет места (disk is full)")
                                       : QStringLiteral("файл не открывается");
        case 19: // SQLITE_CONSTRAINT: a key another writer stored first
            return QStringLiteral("такая запись уже есть (%1)").arg(error.databaseText());
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return QStringLiteral("файл занят другой программой");
        default:
            break;
        }
    }
    // Reached for codes without a case and for errors without a number. The database's own text is
    // preferred, and the full error text stands in when it is empty.
    const QString text = error.databaseText();
    return QStringLiteral("ошибка базы (%1)").arg(text.isEmpty() ? error.text() : text);
}

} // namespace orvex::SqliteFileRules
