#include "store/SqliteFileRules.h"
#include "store/TableError.h"
#include "store/sqlite/SqliteEngine_p.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <sqlite3.h>

namespace orvex {

namespace {

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

void exec(QSqlDatabase db, const QString& sql, const QString& context)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw TableError(QStringLiteral("%1: %2").arg(context, q.lastError().databaseText()));
}

} // namespace

SqliteEngine::SqliteEngine(QString connection)
    : Engine(std::move(connection))
{
    if (QSqlDatabase::contains(connectionName()))
        throw TableError(QStringLiteral("Сеанс базы '%1' уже открыт (Session is already in use)")
                             .arg(connectionName()));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName());
        throw TableError(QStringLiteral(
            "Нет драйвера SQLite: таблицы не открываются (QSQLITE driver not available)"));
    }
    // URI file names let ATTACH say mode=rw, so a missing table file is never created.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) {
        const QString text = db.lastError().databaseText();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName());
        throw TableError(
            QStringLiteral("Сеанс базы '%1' не открывается: %2").arg(connectionName(), text));
    }
}

SqliteEngine::~SqliteEngine()
{
    removeConnection();
}

Engine::Opened SqliteEngine::open(
    const TableDef& def, const QString& where, bool forceReadOnly, QString* refusal)
{
    // A file the program refuses is only read, never attached: attaching it for writing would
    // switch its journal and leave the WAL and its index beside it.
    *refusal = SqliteFileRules::refusal(where, def);
    if (!refusal->isEmpty())
        throw TableError(QStringLiteral("Таблица %1 не открывается: %2.\nФайл: %3")
                             .arg(def.fileName, *refusal, QDir::toNativeSeparators(where)));
    Opened opened;
    opened.handle = attach(where, &opened.readOnly, forceReadOnly);
    opened.sqlTable = opened.handle + QLatin1Char('.') + Schema::quoted(def.sqlName);
    try {
        QSqlQuery q(database());
        q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?, ?) ORDER BY cid"));
        q.addBindValue(def.sqlName);
        q.addBindValue(opened.handle);
        if (!q.exec())
            throw TableError(QStringLiteral("%1: %2").arg(
                QDir::toNativeSeparators(where), errorText(q.lastError(), where)));
        bool any = false;
        while (q.next()) {
            any = true;
            const QString name = q.value(0).toString();
            if (def.hiddenId.isEmpty() || name.compare(def.hiddenId, Qt::CaseInsensitive) != 0)
                opened.columns.push_back(name);
        }
        if (!any)
            throw TableError(QStringLiteral("В файле %2 нет таблицы %1")
                                 .arg(def.sqlName, QDir::toNativeSeparators(where)));
    } catch (...) {
        detach(opened.handle);
        throw;
    }
    return opened;
}

void SqliteEngine::close(const Opened& table)
{
    detach(table.handle);
}

QString SqliteEngine::insertKeyStatement(const QString& table, const QString& keyColumn) const
{
    return QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (?)").arg(table, keyColumn);
}

QString SqliteEngine::gridTextColumns(const QString& column) const
{
    return QStringLiteral("typeof(%1) IN ('text','blob'), "
                          "CASE WHEN typeof(%1) IN ('text','blob') THEN NULL ELSE %1 END")
        .arg(column);
}

QString SqliteEngine::byteLength(const QString& column) const
{
    // length() of a blob is read from its record header; typeof() keeps text and numbers
    // measured as the bytes a read would give.
    return QStringLiteral(
        "CASE typeof(%1) WHEN 'blob' THEN length(%1) ELSE length(CAST(%1 AS BLOB)) END")
        .arg(column);
}

TextPrefix SqliteEngine::textHead(const Opened& table, const TableDef& def, const QString& column,
    qint64 rowId, qsizetype maxChars, const QString& where) const
{
    sqlite3* db = handleOf(database());
    sqlite3_blob* blob = nullptr;
    // Incremental reading: only the first pages of the value are touched, whatever its size.
    const int opened = db
        ? sqlite3_blob_open(db, table.handle.toUtf8().constData(), def.sqlName.toUtf8().constData(),
            column.toUtf8().constData(), rowId, 0, &blob)
        : SQLITE_ERROR;
    if (opened != SQLITE_OK) {
        sqlite3_blob_close(blob);
        TextPrefix none;
        none.storedBytes = -1;
        return none;
    }
    const int bytes = sqlite3_blob_bytes(blob);
    // UTF-8 takes at most four bytes a character.
    const int wanted = int(std::min<qint64>(bytes, qint64(maxChars) * 4 + 4));
    QByteArray head(wanted, Qt::Uninitialized);
    const int read = sqlite3_blob_read(blob, head.data(), wanted, 0);
    sqlite3_blob_close(blob);
    if (read != SQLITE_OK)
        throw TableError(QStringLiteral("%1: поле %2 не читается (%3)")
                             .arg(QDir::toNativeSeparators(where), column,
                                 QString::fromUtf8(sqlite3_errstr(read))));
    TextPrefix p;
    p.text = QString::fromUtf8(head);
    // A character cut in two at the end of what was read is no character.
    if (wanted < bytes && p.text.endsWith(QChar::ReplacementCharacter))
        p.text.chop(1);
    p.cut = wanted < bytes || p.text.size() > maxChars;
    p.text.truncate(maxChars);
    p.storedBytes = bytes;
    return p;
}

qint64 SqliteEngine::changeCount(const QString& handle, const TableDef&) const
{
    // Moves with every commit of another connection to the file, never with this one's own.
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("PRAGMA %1.data_version").arg(handle)) && q.next())
        return q.value(0).toLongLong();
    return -2;
}

Engine::ReaderOpener SqliteEngine::reader(const QString& where, bool fileReadOnly) const
{
    return [where, fileReadOnly](const QString& connection) {
        // A file nobody writes is read as it stands, as it is attached here.
        return SqliteFileRules::openReadOnly(connection, where, !fileReadOnly).isOpen();
    };
}

QString SqliteEngine::errorText(const QSqlError& error, const QString& where) const
{
    return SqliteFileRules::plainError(error, where);
}

QString SqliteEngine::readOnlyMessage(const QString& where, const QString& reason) const
{
    return SqliteFileRules::readOnlyMessage(where, reason);
}

QString SqliteEngine::attach(const QString& filePath, QString* readOnlyReason, bool forceReadOnly)
{
    QSqlDatabase db = database();
    const QFileInfo info(filePath);
    const QString shown = QDir::toNativeSeparators(filePath);
    if (!info.dir().exists())
        throw TableError(QStringLiteral("Нет папки с базой.\nПапка: %1")
                             .arg(QDir::toNativeSeparators(info.path())));
    if (!info.isFile())
        throw TableError(QStringLiteral(
            "Таблицы нет: файла нет, или на его месте папка или устройство.\nФайл: %1")
                             .arg(shown));

    if (!forceReadOnly)
        SqliteFileRules::repairCompanions(filePath);
    const QString whyReadOnly = forceReadOnly ? QStringLiteral("открыта только для чтения")
                                              : SqliteFileRules::whyReadOnly(filePath);
    if (readOnlyReason)
        *readOnlyReason = whyReadOnly;
    const bool readOnly = !whyReadOnly.isEmpty();
    const QString alias = QStringLiteral("t%1").arg(m_nextAlias++);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + alias);
    q.addBindValue(SqliteFileRules::fileUri(filePath, readOnly));
    if (!q.exec())
        throw TableError(QStringLiteral("Таблица не открывается.\nФайл: %1\n%2")
                             .arg(shown, SqliteFileRules::plainError(q.lastError(), filePath)));
    q.finish();
    if (readOnly)
        return alias;
    try {
        // A posted record must survive a power cut: WAL with a sync on every commit.
        QSqlQuery mode(db);
        if (!mode.exec(QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(alias)))
            throw TableError(
                QStringLiteral("Таблица не открывается.\nФайл: %1\n%2")
                    .arg(shown, SqliteFileRules::plainError(mode.lastError(), filePath)));
        mode.finish();
        exec(db, QStringLiteral("PRAGMA %1.synchronous=FULL").arg(alias), shown);
        // Reading a column stored after a long value walks that value's chain of pages: mapped,
        // a page of the chain costs a pointer, not a read of the file (800 MB of texts: about
        // 5 ms, not 170 ms). Only reads go through the map; writes stay as they were.
        exec(db, QStringLiteral("PRAGMA %1.mmap_size=%2").arg(alias).arg(MappedBytes), shown);
    } catch (...) {
        detach(alias);
        throw;
    }
    return alias;
}

void SqliteEngine::detach(const QString& alias)
{
    exec(database(), QStringLiteral("DETACH DATABASE ") + alias, alias);
}

} // namespace orvex

// Compiled here, where the private header may be included.
#include "moc_SqliteEngine_p.cpp"
