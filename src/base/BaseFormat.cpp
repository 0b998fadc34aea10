/*
 * Finds which format versions the tables of a base carry and brings older tables up to
 * Schema::Format. A folder base keeps the mark in the user_version of its SQLite files, a server
 * base in the table comments; read() reduces either kind to the oldest and newest format found,
 * and earlier() and later() judge that range. An upgrade adds missing tables and fields and marks
 * an existing table only after its fields. In a folder the files change one by one, so a cut-off
 * run is continued by the next; on a server one transaction covers the whole base.
 */
#include "base/BaseFormat.h"

#include "base/CreateBase.h"
#include "store/BaseLocation.h"
#include "store/Engine.h"
#include "store/Engines.h"
#include "store/Schema.h"
#include "store/SqliteFileRules.h"
#include "store/SystemError.h"
#include "store/TableError.h"
#include "store/TableStatements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace orvex::BaseFormat {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

void note(Found& found, int format)
{
    // Zero stands for "no table to read" and must not pull the range down. Formats 2, 0 and 3 give
    // oldest 2 and newest 3; oldest starts at 0, so the first real format is taken as it is
    // instead of through min().
    if (format <= 0)
        return;
    found.oldest = found.oldest == 0 ? format : std::min(found.oldest, format);
    found.newest = std::max(found.newest, format);
}

// A server table's mark, from its comment; a table without one is the first version's.
int serverMark(const QVariant& comment)
{
    // The mark may stand anywhere in the comment: "clients, orvex-format 3" gives 3. A table
    // without a comment arrives as NULL, which becomes an empty string and gives 1.
    static const QRegularExpression mark(QStringLiteral("orvex-format ([0-9]+)"));
    const QRegularExpressionMatch m = mark.match(comment.toString());
    return m.hasMatch() ? m.captured(1).toInt() : 1;
}

// The field names a table has (lower case), on the connection `db`.
QSet<QString> columnsOf(QSqlQuery& q, const QString& sql, const QString& table)
{
    // Names are lowered here and again where the callers look them up, so a difference in case
    // alone does not count as a missing field.
    QSet<QString> names;
    q.prepare(sql);
    q.addBindValue(table);
    if (q.exec())
        while (q.next())
            names.insert(q.value(0).toString().toLower());
    return names;
}

// Being noreturn, it lets the callers go straight on after their error branch; `where` names the
// file or the base, `why` the cause.
[[noreturn]] void failed(const QString& where, const QString& why)
{
    throw TableError(QStringLiteral("База не обновлена до формата %1 этой версии программы.\n"
                                    "%2\n%3\n(the base was not upgraded)")
                         .arg(Schema::Format)
                         .arg(where, why));
}

void upgradeFile(const QString& path, const TableDef& def)
{
    // The UUID keeps the name unique, since addDatabase() would replace an open connection of the
    // same name.
    const QString connection = QStringLiteral("upgradeBase-") + QUuid::createUuid().toString();
    // Carried out of the block instead of thrown inside it: the database and query objects must be
    // gone before removeDatabase(), and the connection has to be removed on failure too.
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = SqliteFileRules::plainError(db.lastError(), path);
        } else {
            QSqlQuery q(db);
            // IMMEDIATE takes the write lock at the start, so a file held by another writer fails
            // here, before a field is added.
            QStringList sql {QStringLiteral("BEGIN IMMEDIATE")};
            const QSet<QString> there = columnsOf(
                q, QStringLiteral("SELECT name FROM pragma_table_info(?)"), def.sqlName);
            q.finish();
            for (const FieldDef& f : def.fields)
                if (!there.contains(f.name.toLower()))
                    sql << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                               .arg(Schema::quoted(def.sqlName), Schema::quoted(f.name),
                                   Schema::sqlType(f.type));
            // The mark goes last and inside the transaction: a rollback takes it back together
            // with the new fields, so a marked file has them all.
            sql << formatStatement(def, SqlDialect::File, Schema::Format)
                << QStringLiteral("COMMIT");
            for (const QString& s : sql) {
                if (!q.exec(s)) {
                    // The text is taken before ROLLBACK runs on the same query and replaces its
                    // last error. If BEGIN itself failed there is nothing to roll back, and that
                    // result is ignored.
                    error = SqliteFileRules::plainError(q.lastError(), path);
                    q.finish();
                    q.exec(QStringLiteral("ROLLBACK"));
                    break;
                }
                q.finish();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        failed(QStringLiteral("Файл: %1").arg(native(path)), error);
}

// A table the base lacks is made beside its place and renamed into it: never half there.
void addFile(const QString& dir, const TableDef& def)
{
    const QString path = QDir(dir).filePath(def.fileName);
    // The work file lies in the same folder so that the rename stays within one file system, where
    // it is atomic. Its name, a dot, the table's file name and ".upgrading-" with 32 hex digits,
    // is what the clean-up in upgradeFolder() looks for.
    const QString work = QDir(dir).filePath(QStringLiteral(".%1.upgrading-%2")
                                                .arg(def.fileName)
                                                .arg(QUuid::createUuid().toString(QUuid::Id128)));
    try {
        createTableFile(work, def, path);
    } catch (const TableError& e) {
        QFile::remove(work);
        failed(QStringLiteral("Файл: %1").arg(native(path)), e.message());
    }
    // SQLite names these after the database file, so once the table is renamed they would stay
    // behind under a name no table has.
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(work + QLatin1String(suffix));
    if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(path).constData()) != 0) {
        // errno is read first, because removing the file can change it.
        const QString why = systemErrorText(errno);
        QFile::remove(work);
        failed(QStringLiteral("Файл: %1").arg(native(path)), why);
    }
}

void upgradeFolder(const QString& dir)
{
    // What a run cut off before its rename left beside the tables goes first.
    for (const QFileInfo& left : QDir(dir).entryInfoList(
             {QStringLiteral(".*.upgrading-*")}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(left.absoluteFilePath());
    // The new tables first and the marks of the others last: a run cut off anywhere leaves a
    // table unmarked, so the next open upgrades again, and never a base marked whole without
    // a table of its format.
    for (const TableDef& def : Schema::tables()) {
        const QString path = QDir(dir).filePath(def.fileName);
        // A table of the first version that is missing is the start-up notice's to tell.
        if (def.since > 1 && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            addFile(dir, def);
    }
    for (const TableDef& def : Schema::tables()) {
        const QString path = QDir(dir).filePath(def.fileName);
        // Missing files and files that are not SQLite give 0 and are passed over, as are tables
        // already at the current format. After a run cut off at the third table, the next one
        // skips the first two and goes on from there.
        const int format = ofFile(path);
        if (format > 0 && format < Schema::Format)
            upgradeFile(path, def);
    }
}

void upgradeServer(const QString& uri)
{
    // PostgreSQL runs table changes inside transactions, so a failure at any table undoes the
    // earlier ones as well, and the base stays at the format it had.
    const std::unique_ptr<Engine> made
        = makeEngine(uri, QStringLiteral("upgradeBase-") + QUuid::createUuid().toString());
    Engine& engine = *made;
    const QString shown = BaseLocation::shown(uri);
    QSqlDatabase db = engine.database();
    QSqlQuery q(db);
    const auto run = [&](const QString& sql) {
        const Engine::Statements statements(engine);
        if (q.exec(sql))
            return;
        // Code and text are read before finish() and rollback(), which may clear them.
        const QString code = q.lastError().nativeErrorCode();
        QString why = engine.errorText(q.lastError(), shown);
        q.finish();
        db.rollback();
        // 42501 is PostgreSQL's code for insufficient privilege. Altering a table takes its owner,
        // so the server's text is put inside advice on which role to use.
        if (code == QLatin1String("42501"))
            why = QStringLiteral("таблицы изменяет только их владелец: откройте базу терминалом "
                                 "под ролью-владельцем таблиц (%1)")
                      .arg(why);
        failed(QStringLiteral("База: %1").arg(shown), why);
    };
    {
        const Engine::Statements statements(engine);
        if (!db.transaction())
            failed(QStringLiteral("База: %1").arg(shown), engine.errorText(db.lastError(), shown));
    }
    for (const TableDef& def : Schema::tables()) {
        bool present = false;
        {
            const Engine::Statements statements(engine);
            // to_regclass() gives NULL for an unknown name, where a plain cast would raise an
            // error and so abort the whole transaction.
            q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
            q.addBindValue(Schema::quoted(def.sqlName));
            present = q.exec() && q.next() && q.value(0).toBool();
        }
        q.finish();
        if (!present) {
            // As in a folder, a missing table of the first version is not made here, only passed
            // over.
            if (def.since > 1)
                for (const QString& sql : tableStatements(def, SqlDialect::Server))
                    run(sql);
            continue;
        }
        QSet<QString> there;
        {
            const Engine::Statements statements(engine);
            // System columns have negative numbers, and a dropped column keeps its row in the
            // catalogue; neither may count as a field that is there.
            there = columnsOf(q,
                QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(?) "
                               "AND attnum > 0 AND NOT attisdropped"),
                Schema::quoted(def.sqlName));
        }
        q.finish();
        for (const FieldDef& f : def.fields)
            if (!there.contains(f.name.toLower()))
                run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                        .arg(Schema::quoted(def.sqlName), Schema::quoted(f.name),
                            Schema::serverType(f.type)));
        // Committed together with the fields, so no other station sees the new mark on a table
        // that still lacks them.
        run(formatStatement(def, SqlDialect::Server, Schema::Format));
    }
    q.finish();
    const Engine::Statements statements(engine);
    if (!db.commit()) {
        const QString why = engine.errorText(db.lastError(), shown);
        db.rollback();
        failed(QStringLiteral("База: %1").arg(shown), why);
    }
}

} // namespace

bool Found::earlier() const
{
    // Without the first test a base with no readable table, where both ends are 0, would pass for
    // an old one. Tables of mixed formats can make earlier() and later() true together: with a
    // current format of 3, tables at 2 and 4 do so.
    return newest > 0 && oldest < Schema::Format;
}

bool Found::later() const
{
    return newest > Schema::Format;
}

int ofFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The signature is 16 bytes with its closing NUL, hence the explicit length, which keeps the
    // NUL in the comparison. An empty or shorter file does not match either.
    if (!file.read(16).startsWith(QByteArray("SQLite format 3\0", 16)))
        return 0; // an earlier version's Paradox table, or no table at all
    file.close();
    // Read through SQLite, not from the header: a mark still in the WAL counts.
    const QString connection = QStringLiteral("baseFormat-") + QUuid::createUuid().toString();
    // -1 means the mark could not be read, kept apart from 0, which SQLite reports for a file
    // never marked. So -1 becomes 0 (no table), 0 becomes 1 (the first version), and 3 stays 3.
    int version = -1;
    {
        QSqlDatabase db = SqliteFileRules::openReadOnly(connection, path);
        if (db.isOpen()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
                version = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (version < 0)
        return 0;
    return version == 0 ? 1 : version;
}

bool absentIn(const TableDef& def, int format)
{
    // A table introduced in format 3 is absent from a base of format 2 and present from 3 on.
    return def.since > format;
}

bool absentIn(const TableDef& def, const QString& field, int format)
{
    const FieldDef* f = def.field(field);
    // A field the definition does not know gives false: it is not reported as absent.
    return f && f->since > format;
}

Found read(const QString& location, Engine* server)
{
    Found found;
    if (!BaseLocation::isServer(location)) {
        for (const TableDef& def : Schema::tables())
            note(found, ofFile(QDir(location).filePath(def.fileName)));
        return found;
    }
    // Owns an engine only when the caller passed none; a passed one is borrowed and stays open
    // afterwards.
    std::unique_ptr<Engine> made;
    if (!server)
        made = makeEngine(location, QStringLiteral("baseFormat-") + QUuid::createUuid().toString());
    Engine& engine = server ? *server : *made;
    for (const TableDef& def : Schema::tables()) {
        // The query goes before the watch ends: its DEALLOCATE waits on the server too.
        const Engine::Statements statements(engine);
        QSqlQuery q(engine.database());
        q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL, "
                                 "obj_description(to_regclass(?), 'pg_class')"));
        q.addBindValue(Schema::quoted(def.sqlName));
        q.addBindValue(Schema::quoted(def.sqlName));
        if (!q.exec() || !q.next())
            throw TableError(QStringLiteral("%1: %2").arg(BaseLocation::shown(location),
                engine.errorText(q.lastError(), BaseLocation::shown(location))));
        // A missing table must be left out here: its comment is NULL as well, and serverMark()
        // would take it for a table of the first version.
        if (q.value(0).toBool())
            note(found, serverMark(q.value(1)));
        q.finish();
    }
    return found;
}

QString laterText(const QString& location, const Found& found)
{
    return QStringLiteral("База создана более новой версией программы (формат базы %1, эта "
                          "версия читает форматы до %2): %3.\nБаза не открыта и не изменена: "
                          "установите на этом месте новую версию программы.\n(the base was made "
                          "by a newer version of the program)")
        .arg(found.newest)
        .arg(Schema::Format)
        .arg(BaseLocation::shown(location));
}

void upgrade(const QString& location)
{
    // The formats are not compared here first: whether the base should be upgraded at all is for
    // the caller to settle with read().
    if (BaseLocation::isServer(location))
        upgradeServer(location);
    else
        upgradeFolder(location);
}

} // namespace orvex::BaseFormat
