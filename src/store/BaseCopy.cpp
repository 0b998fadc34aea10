#include "BaseCopy.h"

#include "BaseLocation.h"
#include "CreateBase.h"
#include "Engine.h"
#include "Schema.h"
#include "ServerEngine.h"
#include "Session.h"
#include "TableError.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <limits>

namespace orvex {

namespace {

struct Place
{
    Engine* engine = nullptr;
    QString location;
    std::vector<Engine::Opened> tables; // in Schema::tables() order
};

QString tablePlace(const QString& location, const TableDef& def)
{
    return BaseLocation::isServer(location)
        ? QStringLiteral("%1, таблица %2").arg(BaseLocation::shown(location), def.sqlName)
        : QDir(location).filePath(def.fileName);
}

Place openPlace(Session& session, const QString& location, bool readOnly)
{
    Place p;
    p.location = location;
    p.engine = &session.engineFor(location);
    for (const TableDef& def : Schema::tables()) {
        QString refusal;
        p.tables.push_back(p.engine->open(def, tablePlace(location, def), readOnly, &refusal));
        if (!readOnly && !p.tables.back().readOnly.isEmpty())
            throw TableError(QStringLiteral("В таблицу %1 нельзя записывать: %2")
                                 .arg(tablePlace(location, def), p.tables.back().readOnly));
    }
    return p;
}

void closePlace(Place& p) noexcept
{
    for (const Engine::Opened& t : p.tables) {
        try {
            p.engine->close(t);
        } catch (const TableError&) {
            // Closing a table that failed on the way: nothing is left to release.
        }
    }
    p.tables.clear();
}

[[noreturn]] void failed(const Place& p, const TableDef& def, const QSqlQuery& q)
{
    throw TableError(QStringLiteral("%1: %2").arg(tablePlace(p.location, def),
        p.engine->errorText(q.lastError(), tablePlace(p.location, def))));
}

qint64 rowCount(const Place& p, std::size_t i)
{
    const TableDef& def = Schema::tables()[i];
    QSqlQuery q(p.engine->database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(p.tables[i].sqlTable)) || !q.next())
        failed(p, def, q);
    return q.value(0).toLongLong();
}

// The id column is written too, so the record order and the etalons' numbers stay.
QStringList copiedColumns(const TableDef& def, const Engine::Opened& source)
{
    QStringList columns;
    for (const QString& c : source.columns)
        if (def.field(c))
            columns << Schema::quoted(def.field(c)->name);
    return columns;
}

int copyTable(const Place& from, const Place& to, std::size_t i)
{
    const TableDef& def = Schema::tables()[i];
    const QStringList columns = copiedColumns(def, from.tables[i]);
    const QString fromId = from.engine->idColumn(def);
    const QString toId = to.engine->idColumn(def);
    // A record number that is a field (the etalons' Nr) is copied as that field.
    const bool idIsField = columns.contains(toId);
    QStringList targets = columns;
    if (!idIsField)
        targets.prepend(toId);
    QSqlQuery write(to.engine->database());
    QStringList marks;
    for (int k = 0; k < targets.size(); ++k)
        marks << QStringLiteral("?");
    if (!write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(to.tables[i].sqlTable, targets.join(u','), marks.join(u','))))
        failed(to, def, write);
    // The drivers read an empty BLOB and none alike: which is which is read apart.
    QStringList selected = columns;
    std::vector<int> blobs;
    for (int k = 0; k < columns.size(); ++k) {
        const FieldDef* f = def.field(columns[k].mid(1, columns[k].size() - 2));
        if (f && isBlobType(f->type)) {
            blobs.push_back(k);
            selected << QStringLiteral("%1 IS NULL").arg(columns[k]);
        }
    }
    // In slices by id: a client table with its curves may be far larger than memory wants, and
    // one slice (25 clients with 36 curves, a few MB) travels well within the server's
    // statement time-out on a slow network.
    QSqlQuery read(from.engine->database());
    read.setForwardOnly(true);
    if (!read.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 > ? ORDER BY %1 LIMIT 25")
                          .arg(fromId, selected.join(u','), from.tables[i].sqlTable)))
        failed(from, def, read);
    const int skip = idIsField ? 1 : 0;
    // Below any id a program made, and within a 32-bit record number's range.
    qint64 last = std::numeric_limits<qint32>::min();
    int rows = 0;
    for (bool more = true; more;) {
        read.bindValue(0, last);
        if (!read.exec())
            failed(from, def, read);
        more = false;
        while (read.next()) {
            more = true;
            last = read.value(0).toLongLong();
            for (int k = 0; k < targets.size(); ++k)
                write.bindValue(k, read.value(k + skip));
            const int offset = idIsField ? 0 : 1; // where the fields start among the targets
            for (std::size_t b = 0; b < blobs.size(); ++b) {
                const bool null = read.value(1 + int(columns.size()) + int(b)).toBool();
                const int at = offset + blobs[b];
                if (null)
                    write.bindValue(at, QVariant(QMetaType::fromType<QByteArray>()));
                else if (write.boundValue(at).toByteArray().isEmpty())
                    write.bindValue(at, QByteArray("", 0));
            }
            if (!write.exec())
                failed(to, def, write);
            ++rows;
        }
        if (read.lastError().isValid())
            failed(from, def, read);
    }
    if (to.engine->isServer()) {
        // Rows made on the server after the copy number on from the copied ones.
        QSqlQuery next(to.engine->database());
        if (!next.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                      "coalesce((SELECT max(%3) FROM %1), 0) + 1, false)")
                           .arg(to.tables[i].sqlTable, ServerSchema::idColumn(def), toId)))
            failed(to, def, next);
    }
    return rows;
}

// Source and destination on sessions of their own: one SQLite connection holds ten files.
void copyRows(Session& fromSession, Session& toSession, const QString& from, const QString& to,
    const BaseCopyProgress& progress)
{
    Place source = openPlace(fromSession, from, true);
    Place target;
    try {
        target = openPlace(toSession, to, false);
        const auto& defs = Schema::tables();
        for (std::size_t i = 0; i < defs.size(); ++i) {
            const bool settings = defs[i].fileName == QLatin1String("ot_orvex.DB");
            if (rowCount(target, i) > (settings ? 1 : 0))
                throw TableExists(QStringLiteral("В базе %1 уже есть записи (таблица %2): она не "
                                                 "перезаписывается (destination holds records).")
                                      .arg(BaseLocation::shown(to), defs[i].fileName));
        }
        QSqlDatabase db = target.engine->database();
        if (!db.transaction())
            throw TableError(QStringLiteral("%1: %2").arg(BaseLocation::shown(to),
                target.engine->errorText(db.lastError(), BaseLocation::shown(to))));
        try {
            for (std::size_t i = 0; i < defs.size(); ++i) {
                if (defs[i].fileName == QLatin1String("ot_orvex.DB")) {
                    QSqlQuery clear(db);
                    if (!clear.exec(
                            QStringLiteral("DELETE FROM %1").arg(target.tables[i].sqlTable)))
                        failed(target, defs[i], clear);
                }
                const int rows = copyTable(source, target, i);
                if (progress.tableDone)
                    progress.tableDone(defs[i].fileName, rows);
            }
            if (!db.commit())
                throw TableError(QStringLiteral("%1: %2").arg(BaseLocation::shown(to),
                    target.engine->errorText(db.lastError(), BaseLocation::shown(to))));
        } catch (...) {
            db.rollback();
            throw;
        }
    } catch (...) {
        closePlace(target);
        closePlace(source);
        throw;
    }
    closePlace(target);
    closePlace(source);
}

// Which of the six tables a place holds: none, all, or some (a damaged or foreign base).
int tablesThere(const QString& location)
{
    int count = 0;
    if (!BaseLocation::isServer(location)) {
        for (const TableDef& def : Schema::tables())
            count += QFileInfo::exists(QDir(location).filePath(def.fileName)) ? 1 : 0;
        return count;
    }
    const QString name = QStringLiteral("base-copy-probe");
    {
        const QString failure = ServerEngine::connect(name, location);
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!failure.isEmpty()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw TableError(QStringLiteral("База на сервере не открывается: %1\nБаза: %2")
                                 .arg(failure, BaseLocation::shown(location)));
        }
        {
            QSqlQuery q(db);
            for (const TableDef& def : Schema::tables()) {
                q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
                q.addBindValue(Schema::quoted(def.sqlName));
                if (q.exec() && q.next() && q.value(0).toBool())
                    ++count;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

} // namespace

void copyBase(const QString& from, const QString& to, const BaseCopyProgress& progress)
{
    const bool sameFolder = !BaseLocation::isServer(from) && !BaseLocation::isServer(to)
        && QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath();
    if (from == to || sameFolder)
        throw TableExists(QStringLiteral("База не копируется сама в себя: %1 (same base)")
                              .arg(BaseLocation::shown(from)));
    if (tablesThere(from) != int(Schema::tables().size()))
        throw TableExists(QStringLiteral("В %1 нет базы: не все шесть таблиц (no base there)")
                              .arg(BaseLocation::shown(from)));
    const int there = tablesThere(to);
    if (there != 0 && there != int(Schema::tables().size()))
        throw TableExists(QStringLiteral("В %1 только часть таблиц базы: она не перезаписывается "
                                         "(a partial base)")
                              .arg(BaseLocation::shown(to)));
    Session fromSession(QStringLiteral("base-copy-from"));
    Session toSession(QStringLiteral("base-copy-to"));
    fromSession.open();
    toSession.open();
    if (there != 0) {
        copyRows(fromSession, toSession, from, to, progress);
        return;
    }
    // A new destination is made with its rows, all or nothing: a folder in a hidden folder
    // beside it, moved into place at the end; tables on a server made and then emptied again
    // on a failure.
    if (!BaseLocation::isServer(to)) {
        CreateBaseSteps steps;
        steps.fill
            = [&](const QString& work) { copyRows(fromSession, toSession, from, work, progress); };
        createBase(to, steps);
        return;
    }
    createBase(to);
    try {
        copyRows(fromSession, toSession, from, to, progress);
    } catch (...) {
        toSession.close();
        dropServerBase(to);
        throw;
    }
}

} // namespace orvex
