#include "store/ClientIndex.h"

#include "store/BaseLocation.h"
#include "store/ClientIndexBuild.h"
#include "store/Schema.h"
#include "store/SearchKeys.h"
#include "store/SqliteFileRules.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "store/TableSql.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace orvex {

const QString ClientIndex::ClientTable = QStringLiteral("ot_klient");
const QString ClientIndex::IndexTable = QStringLiteral("ot_klient_find");

namespace {

const QString PlateIndex = QStringLiteral("ot_klient_find_plate");
const QStringList Triggers = {QStringLiteral("ot_klient_find_insert"),
    QStringLiteral("ot_klient_find_update"), QStringLiteral("ot_klient_find_delete")};

QString column(const QString& row, const char* name)
{
    const QString c = row + Schema::quoted(QLatin1String(name));
    // The one-line texts are keyed by their head: a huge one (a damaged record) would otherwise
    // go whole through every step of the keys, each a copy of it.
    if (qstrcmp(name, "NrAvto") == 0 || qstrcmp(name, "Car") == 0 || qstrcmp(name, "Injector") == 0)
        return QStringLiteral("substr(%1,1,%2)").arg(c).arg(ClientIndex::LineChars);
    return c;
}

// What the words key is made of, for a row reached as `row` ("new." in a trigger).
QString wordsSource(const QString& row)
{
    return QStringLiteral(
        "coalesce(%1,'')||' '||coalesce(%2,'')||' '||substr(coalesce(%3,''),1,%4)")
        .arg(column(row, "Car"), column(row, "Injector"), column(row, "Comment"))
        .arg(ClientIndex::CommentChars);
}

// The steps that turn the raw plate and words (as the records hold them) into their keys, one
// pair of assignments per step.
QStringList keyAssignments()
{
    const QStringList plate = SearchKeys::plateSqlSteps(QStringLiteral("Plate"));
    const QStringList words = SearchKeys::wordsSqlSteps(QStringLiteral("Words"));
    QStringList out;
    for (qsizetype i = 0; i < std::max(plate.size(), words.size()); ++i) {
        QStringList set;
        if (i < plate.size())
            set << QStringLiteral("Plate=") + plate[i];
        if (i < words.size())
            set << QStringLiteral("Words=") + words[i];
        out << set.join(u',');
    }
    return out;
}

} // namespace

QString ClientIndex::keyedRecords(const QString& clientTable)
{
    // Each key step one derived table, as the parser wants.
    QString sql = QStringLiteral("SELECT rowid AS Id, %1 AS Plate, %2 AS Words, %3 AS Date FROM %4")
                      .arg(column({}, "NrAvto"), wordsSource({}), column({}, "Date"), clientTable);
    const QStringList plate = SearchKeys::plateSqlSteps(QStringLiteral("Plate"));
    const QStringList words = SearchKeys::wordsSqlSteps(QStringLiteral("Words"));
    for (qsizetype i = 0; i < std::max(plate.size(), words.size()); ++i)
        sql = QStringLiteral("SELECT Id, %1 AS Plate, %2 AS Words, Date FROM (%3)")
                  .arg(i < plate.size() ? plate[i] : QStringLiteral("Plate"),
                      i < words.size() ? words[i] : QStringLiteral("Words"), sql);
    return QLatin1Char('(') + sql + QLatin1Char(')');
}

void ClientIndex::fail(const QSqlQuery& q, const Table& clients)
{
    throw TableError(QStringLiteral("Поиск в таблице %1 не выполнен: %2")
                         .arg(clients.tableName(),
                             SqliteFileRules::plainError(q.lastError(), clients.filePath())));
}

namespace {

// The three triggers that keep the index table `index` (quoted) of the records.
QStringList triggerStatements(const QString& schema, const QString& index)
{
    const QString client = Schema::quoted(ClientIndex::ClientTable);
    // The raw values first, then the key steps in place.
    const QString raw
        = QStringLiteral("INSERT OR REPLACE INTO %1 (Id,Plate,Words,Date) VALUES "
                         "(new.rowid,%2,%3,%4);")
              .arg(index, column(QStringLiteral("new."), "NrAvto"),
                  wordsSource(QStringLiteral("new.")), column(QStringLiteral("new."), "Date"));
    QString body = raw;
    for (const QString& set : keyAssignments())
        body += QStringLiteral(" UPDATE %1 SET %2 WHERE Id=new.rowid;").arg(index, set);
    return {QStringLiteral("CREATE TRIGGER %1%2 AFTER INSERT ON %3 BEGIN %4 END")
                .arg(schema, Schema::quoted(Triggers[0]), client, body),
        QStringLiteral("CREATE TRIGGER %1%2 AFTER UPDATE OF NrAvto, Car, Injector, Comment, Date "
                       "ON %3 BEGIN %4 END")
            .arg(schema, Schema::quoted(Triggers[1]), client, body),
        QStringLiteral("CREATE TRIGGER %1%2 AFTER DELETE ON %3 BEGIN DELETE FROM %4 WHERE Id = "
                       "old.rowid; END")
            .arg(schema, Schema::quoted(Triggers[2]), client, index)};
}

// The index table `index` (quoted) and its plate index.
QStringList tableStatements(const QString& schema, const QString& index)
{
    return {QStringLiteral("CREATE TABLE %1%2 (Id INTEGER PRIMARY KEY, Plate TEXT, Words TEXT, "
                           "Date TEXT)")
                .arg(schema, index),
        QStringLiteral("CREATE INDEX %1%2 ON %3 (Plate, Date)")
            .arg(schema, Schema::quoted(PlateIndex), index)};
}

// What a cut-off run (or an index being replaced) leaves, dropped first.
QStringList dropStatements(const QString& schema)
{
    QStringList sql;
    for (const QString& t : Triggers)
        sql << QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(schema, Schema::quoted(t));
    for (const QString& t : {ClientIndex::IndexTable, ClientIndex::BuildTable})
        sql << QStringLiteral("DROP TABLE IF EXISTS %1%2").arg(schema, Schema::quoted(t));
    return sql;
}

const QStringList LogTriggers = {QStringLiteral("ot_klient_find_log_insert"),
    QStringLiteral("ot_klient_find_log_update"), QStringLiteral("ot_klient_find_log_delete")};

} // namespace

const QString ClientIndex::BuildTable = QStringLiteral("ot_klient_find_new");
const QString ClientIndex::LogTable = QStringLiteral("ot_klient_find_log");

QStringList ClientIndex::logStatements(const QString& schema)
{
    const QString log = Schema::quoted(LogTable);
    const QString client = Schema::quoted(ClientTable);
    // The newest LogRows are kept: a reader further behind reads every key again.
    const auto body = [&](const char* row) {
        return QStringLiteral("BEGIN INSERT INTO %1 (Id) VALUES (%2.rowid); DELETE FROM %1 WHERE "
                              "Seq <= (SELECT max(Seq) FROM %1) - %3; END")
            .arg(log, QLatin1String(row))
            .arg(LogRows);
    };
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1%2 (Seq INTEGER PRIMARY KEY, Id INTEGER)")
                .arg(schema, log),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1%2 AFTER INSERT ON %3 %4")
            .arg(schema, Schema::quoted(LogTriggers[0]), client, body("new")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1%2 AFTER UPDATE OF NrAvto, Car, Injector, "
                       "Comment, Date ON %3 %4")
            .arg(schema, Schema::quoted(LogTriggers[1]), client, body("new")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1%2 AFTER DELETE ON %3 %4")
            .arg(schema, Schema::quoted(LogTriggers[2]), client, body("old"))};
}

bool ClientIndex::hasLog() const
{
    if (m_hasLog >= 0)
        return m_hasLog == 1;
    m_hasLog = 0;
    if (BaseLocation::isServer(m_clients.databaseName()))
        return false;
    const QString master = TableSql(m_clients).name(QStringLiteral("sqlite_master"));
    QSqlQuery q(TableSql(m_clients).database());
    q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE name IN (?,?,?,?)").arg(master));
    q.addBindValue(LogTable);
    for (const QString& t : LogTriggers)
        q.addBindValue(t);
    if (q.exec() && q.next() && q.value(0).toInt() == 4)
        m_hasLog = 1;
    return m_hasLog == 1;
}

bool ClientIndex::ensureLog()
{
    if (hasLog())
        return true;
    // A base made before the log gets one where it may be written: nothing to fill.
    if (BaseLocation::isServer(m_clients.databaseName()) || !m_clients.readOnlyReason().isEmpty())
        return false;
    QSqlDatabase db = TableSql(m_clients).database();
    const QString schema
        = TableSql(m_clients).name(ClientTable).section(QLatin1Char('.'), 0, 0) + u'.';
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    for (const QString& sql : logStatements(schema)) {
        if (!q.exec(sql)) {
            q.finish();
            db.rollback();
            return false;
        }
    }
    q.finish();
    if (!db.commit()) {
        db.rollback();
        return false;
    }
    m_hasLog = 1;
    return true;
}

QString ClientIndex::logTable() const
{
    return TableSql(m_clients).name(LogTable);
}

QStringList ClientIndex::indexStatements(const QString& schema)
{
    const QString index = Schema::quoted(IndexTable);
    const QString client = Schema::quoted(ClientTable);
    QStringList out = tableStatements(schema, index) + triggerStatements(schema, index);
    out << QStringLiteral("INSERT INTO %1%2 (Id,Plate,Words,Date) SELECT rowid,%3,%4,%5 FROM %1%6")
               .arg(schema, index, column({}, "NrAvto"), wordsSource({}), column({}, "Date"),
                   client);
    for (const QString& set : keyAssignments())
        out << QStringLiteral("UPDATE %1%2 SET %3").arg(schema, index, set);
    return out + logStatements(schema);
}

bool ClientIndex::building() const
{
    return m_clients.isActive() && ClientIndexBuild::running(m_clients.filePath());
}

bool ClientIndex::has() const
{
    // Not yet, and not to be remembered: it is being made aside.
    if (building())
        return false;
    if (m_has >= 0)
        return m_has == 1;
    // A server base has no index table: its keys are made by the search from the records.
    if (BaseLocation::isServer(m_clients.databaseName())) {
        m_has = 0;
        return false;
    }
    const QString master = TableSql(m_clients).name(QStringLiteral("sqlite_master"));
    QSqlQuery q(TableSql(m_clients).database());
    q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE name IN (?,?,?,?,?)").arg(master));
    q.addBindValue(IndexTable);
    q.addBindValue(PlateIndex);
    for (const QString& t : Triggers)
        q.addBindValue(t);
    if (!q.exec())
        fail(q, m_clients);
    m_has = q.next() && q.value(0).toInt() == 5 ? 1 : 0;
    q.finish();
    keepInMemory();
    return m_has == 1;
}

void ClientIndex::keepInMemory() const
{
    // A search reads the whole index (half a million clients: some 40 MB); SQLite's default
    // cache of 2 MB would read it from the file again at every keystroke.
    const QString schema = TableSql(m_clients).name(ClientTable).section(QLatin1Char('.'), 0, 0);
    QSqlQuery q(TableSql(m_clients).database());
    q.exec(QStringLiteral("PRAGMA %1.cache_size=-%2").arg(schema).arg(CacheKiB));
}

bool ClientIndex::ensure()
{
    if (has()) {
        renewTriggers();
        return true;
    }
    if (BaseLocation::isServer(m_clients.databaseName()) || !m_clients.readOnlyReason().isEmpty())
        return false;
    QSqlDatabase db = TableSql(m_clients).database();
    const QString schema
        = TableSql(m_clients).name(ClientTable).section(QLatin1Char('.'), 0, 0) + u'.';
    if (!db.transaction())
        return false;
    // A half-made index of a run that was cut off goes first.
    const QStringList statements = dropStatements(schema) + indexStatements(schema);
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            q.finish();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        db.rollback();
        return false;
    }
    m_has = 1;
    keepInMemory();
    return true;
}

ClientIndex::Build ClientIndex::buildStatements(int sliceRows)
{
    const QString fresh = Schema::quoted(BuildTable);
    const QString stage = QStringLiteral("temp.orvex_find_stage");
    Build b;
    // The table under a name of its own, kept by the triggers from the start: a record stored
    // meanwhile is keyed by them, and the slices leave its row as they made it.
    b.start = dropStatements({}) + tableStatements({}, fresh) + triggerStatements({}, fresh)
        + logStatements({});
    b.start.prepend(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS orvex_find_stage (Id INTEGER "
                                   "PRIMARY KEY, Plate TEXT, Words TEXT, Date TEXT)"));
    b.slice << QStringLiteral("DELETE FROM %1").arg(stage)
            << QStringLiteral("INSERT INTO %1 (Id,Plate,Words,Date) SELECT rowid,%2,%3,%4 FROM %5 "
                              "WHERE rowid > ? ORDER BY rowid LIMIT %6")
                   .arg(stage, column({}, "NrAvto"), wordsSource({}), column({}, "Date"),
                       Schema::quoted(ClientTable))
                   .arg(sliceRows);
    for (const QString& set : keyAssignments())
        b.slice << QStringLiteral("UPDATE %1 SET %2").arg(stage, set);
    b.slice << QStringLiteral("INSERT OR IGNORE INTO %1 SELECT Id,Plate,Words,Date FROM %2")
                   .arg(fresh, stage);
    b.lastId = QStringLiteral("SELECT max(Id) FROM %1").arg(stage);
    // Renamed, the triggers and the plate index follow it.
    b.finish = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(fresh, Schema::quoted(IndexTable));
    return b;
}

QString ClientIndex::keyTable() const
{
    return has() ? TableSql(m_clients).name(IndexTable)
                 : keyedRecords(TableSql(m_clients).name(ClientTable));
}

QString ClientIndex::keyTableAside() const
{
    return has() ? IndexTable : keyedRecords(ClientTable);
}

void ClientIndex::renewTriggers()
{
    // Triggers made before the keys took the texts' heads alone cost hundreds of times a huge
    // text at its post: they are made anew (the keys of the records stay as they were made).
    if (BaseLocation::isServer(m_clients.databaseName()) || !m_clients.readOnlyReason().isEmpty())
        return;
    QSqlDatabase db = TableSql(m_clients).database();
    const QString schema
        = TableSql(m_clients).name(ClientTable).section(QLatin1Char('.'), 0, 0) + u'.';
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT sql FROM %1 WHERE name=?")
                      .arg(TableSql(m_clients).name(QStringLiteral("sqlite_master"))));
        q.addBindValue(Triggers[0]);
        if (!q.exec() || !q.next()
            || q.value(0).toString().contains(QStringLiteral("substr(new.\"NrAvto\"")))
            return;
    }
    if (!db.transaction())
        return;
    QStringList statements;
    for (const QString& t : Triggers)
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(schema, Schema::quoted(t));
    for (const QString& sql : indexStatements(schema))
        if (sql.startsWith(QLatin1String("CREATE TRIGGER")))
            statements << sql;
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            q.finish();
            db.rollback();
            return;
        }
    }
    if (!db.commit())
        db.rollback();
}

} // namespace orvex
