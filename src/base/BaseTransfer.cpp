#include "base/BaseTransfer.h"

#include "base/BaseFormat.h"
#include "base/BaseLock.h"
#include "base/BulkWriter.h"
#include "base/CreateBase.h"
#include "store/BaseLocation.h"
#include "store/Engine.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"
#include "store/Session.h"
#include "store/TableError.h"
#include "store/TableStatements.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>

#include <limits>
#include <memory>
#include <optional>

namespace orvex {

namespace {

// Rows read at a time: a client with every curve is about 220 KB, so a slice stays a few MB
// however many clients there are. Fewer while slices take long: on a server every statement is
// cut off when it is not answered within about 3 s, as under the terminal, so a slice must come
// well within that on a slow network too.
constexpr int SliceRows = 25;
constexpr qint64 SlowSliceMs = 800;
constexpr qint64 QuickSliceMs = 200;

const QString SettingsFile = QStringLiteral("ot_orvex.DB");

QString tablePlace(const QString& location, const TableDef& def)
{
    return BaseLocation::isServer(location)
        ? QStringLiteral("%1, таблица %2").arg(BaseLocation::shown(location), def.sqlName)
        : QDir::toNativeSeparators(QDir(location).filePath(def.fileName));
}

// A query let go under its engine's watch: on a server Qt ends a prepared statement with a
// DEALLOCATE round trip and a finished result with a wait for the server's last answer. A server
// frozen just then answers neither, and nothing outside the watch would cut that wait off.
class WatchedQuery
{
public:
    explicit WatchedQuery(Engine& engine)
        : m_engine(engine)
        , m_query(std::in_place, engine.database())
    {
    }
    ~WatchedQuery()
    {
        const Engine::Statements statements(m_engine);
        m_query.reset();
    }
    WatchedQuery(const WatchedQuery&) = delete;
    WatchedQuery& operator=(const WatchedQuery&) = delete;

    QSqlQuery& operator*() { return *m_query; }
    QSqlQuery* operator->() { return &*m_query; }

private:
    Engine& m_engine;
    std::optional<QSqlQuery> m_query;
};

// The tables of one side of the copy, open on that side's own session; closed (a read or
// write transaction still open rolled back) when it goes.
struct Place
{
    Engine* engine = nullptr;
    QString location;
    std::vector<Engine::Opened> tables; // in Schema::tables() order
    bool inTransaction = false;

    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { close(); }

    QSqlDatabase db() const { return engine->database(); }

    // Every statement on a server is watched as the terminal's are: one the server takes and
    // leaves unanswered for about 3 s has its connection cut, and fails.
    template <class Step> auto watched(Step step) const
    {
        const Engine::Statements statements(*engine);
        return step();
    }

    [[noreturn]] void fail(const TableDef& def, const QSqlError& error) const
    {
        const QString where = tablePlace(location, def);
        throw TableError(QStringLiteral("%1: %2").arg(where, engine->errorText(error, where)));
    }
    [[noreturn]] void fail(const QSqlError& error) const
    {
        const QString where = BaseLocation::shown(location);
        throw TableError(QStringLiteral("%1: %2").arg(where, engine->errorText(error, where)));
    }
    void exec(const QString& sql) const
    {
        WatchedQuery q(*engine);
        if (!watched([&] { return q->exec(sql); }))
            fail(q->lastError());
    }

    void begin()
    {
        if (!watched([&] { return db().transaction(); }))
            fail(db().lastError());
        inTransaction = true;
    }
    void commit()
    {
        if (!watched([&] { return db().commit(); })) {
            // The server may have done it: a copy into a server does not say "as it was" then.
            const QSqlError error = db().lastError();
            const QString code = error.nativeErrorCode();
            if (engine->hasFeature(Engine::Feature::UnansweredCommits)
                && (code.isEmpty() || code.startsWith(QLatin1String("08"))
                    || code.startsWith(QLatin1String("57P")))) {
                const QString where = BaseLocation::shown(location);
                throw CommitUnanswered(QStringLiteral("%1: сервер не ответил на фиксацию: "
                                                      "проверьте, сохранены ли записи (%2)")
                                           .arg(where, engine->errorText(error, where)),
                    QString());
            }
            fail(error);
        }
        inTransaction = false;
    }
    void close() noexcept
    {
        if (inTransaction && engine)
            watched([&] { return db().rollback(); });
        inTransaction = false;
        for (const Engine::Opened& t : tables) {
            try {
                engine->close(t);
            } catch (const TableError&) {
                // A table that failed on the way: nothing is left to release.
            }
        }
        tables.clear();
    }

    // `forWriting`: refused where a table cannot be written. The source is not opened
    // read-only: a file another program may write is read with SQLite's locks as a writer
    // reads it (a read-only open of a file without WAL frames takes it for unchanging).
    void open(Session& session, const QString& at, bool forWriting)
    {
        location = at;
        engine = &session.engineFor(at);
        for (const TableDef& def : Schema::tables()) {
            QString refusal;
            tables.push_back(
                watched([&] { return engine->open(def, tablePlace(at, def), false, &refusal); }));
            if (forWriting && !tables.back().readOnly.isEmpty())
                throw TableError(
                    QStringLiteral("В таблицу %1 нельзя записывать: %2 (table is read-only)")
                        .arg(tablePlace(at, def), tables.back().readOnly));
        }
    }

    qint64 rows(std::size_t i, const QString& where = {}) const
    {
        WatchedQuery q(*engine);
        if (!watched([&] {
                return q->exec(QStringLiteral("SELECT count(*) FROM %1%2")
                                   .arg(tables[i].sqlTable, where))
                    && q->next();
            }))
            fail(Schema::tables()[i], q->lastError());
        return q->value(0).toLongLong();
    }

    // The lowest and highest id of table i; none where it is empty.
    std::optional<std::pair<qint64, qint64>> idRange(std::size_t i) const
    {
        const QString id = engine->idColumn(Schema::tables()[i]);
        WatchedQuery q(*engine);
        if (!watched([&] {
                return q->exec(QStringLiteral("SELECT min(%1), max(%1) FROM %2")
                                   .arg(id, tables[i].sqlTable))
                    && q->next();
            }))
            fail(Schema::tables()[i], q->lastError());
        if (q->value(0).isNull())
            return std::nullopt;
        return std::pair {q->value(0).toLongLong(), q->value(1).toLongLong()};
    }
};

// A server connection of the copy's own keeps the terminal's time-outs (the server's statement
// time-out, TCP's, the keepalives, the watch on every statement): a server that stops answering
// ends the copy within a few seconds, and the slices are sized to come well within them.
void setUpServerConnection(Place& p)
{
    if (!p.engine->hasFeature(Engine::Feature::ConnectionNames))
        return;
    p.exec(QStringLiteral("SET application_name = 'orvex-base-copy'"));
}

// Which of the tables a place holds: none, all, or some (a damaged or foreign base).
int tablesThere(Session& session, const QString& location)
{
    int count = 0;
    if (!BaseLocation::isServer(location)) {
        for (const TableDef& def : Schema::tables())
            count += QFileInfo::exists(QDir(location).filePath(def.fileName)) ? 1 : 0;
        return count;
    }
    Engine& engine = session.engineFor(location);
    for (const TableDef& def : Schema::tables()) {
        // The query goes before the watch ends: its DEALLOCATE waits on the server too.
        const Engine::Statements statements(engine);
        QSqlQuery q(engine.database());
        q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
        q.addBindValue(Schema::quoted(def.sqlName));
        if (!q.exec() || !q.next())
            throw TableError(QStringLiteral("%1: %2").arg(BaseLocation::shown(location),
                engine.errorText(q.lastError(), BaseLocation::shown(location))));
        count += q.value(0).toBool() ? 1 : 0;
    }
    return count;
}

// Refusals come before anything is written: whatever fails while the two places are looked at
// is one.
template <class Work> auto refusedOn(Work work)
{
    try {
        return work();
    } catch (const CopyRefused&) {
        throw;
    } catch (const TableError& e) {
        throw CopyRefused(e.message());
    }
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

// Copies table i in slices by id. `batched`: committed a slice's worth of rows at a time (a new
// folder, removed whole on a failure); else all stays in the destination's one transaction.
int copyTable(
    const Place& from, Place& to, std::size_t i, bool batched, const BaseTransferProgress& progress)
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
    BulkWriter write({to.db(), [&](const std::function<bool()>& step) { return to.watched(step); },
                         [&](const QSqlError& error) { to.fail(def, error); }},
        to.tables[i].sqlTable, targets, batched ? SliceRows : 0);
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
    // Slices by id, 64 bits with the sign: the first from the lowest id there is, each next one
    // after the last id read.
    WatchedQuery firstSlice(*from.engine);
    WatchedQuery nextSlice(*from.engine);
    for (QSqlQuery* read : {&*firstSlice, &*nextSlice}) {
        read->setForwardOnly(true);
        const QString after
            = read == &*nextSlice ? QStringLiteral("WHERE %1 > ? ").arg(fromId) : QString();
        if (!from.watched([&] {
                return read->prepare(
                    QStringLiteral("SELECT %1, %2 FROM %3 %4ORDER BY %1 LIMIT ?")
                        .arg(fromId, selected.join(u','), from.tables[i].sqlTable, after));
            }))
            from.fail(def, read->lastError());
    }
    const int skip = idIsField ? 1 : 0;
    const int offset = idIsField ? 0 : 1; // where the fields start among the targets
    const int width = 1 + int(selected.size());
    std::optional<qint64> last;
    int slice = SliceRows;
    std::vector<QVariant> values; // one slice, row after row
    std::vector<QVariant> written(std::size_t(targets.size()));
    for (bool more = true; more;) {
        // The whole slice is read under the source's watch, then written under the
        // destination's: neither waits on the other's server.
        QSqlQuery& read = last ? *nextSlice : *firstSlice;
        QElapsedTimer took;
        took.start();
        values.clear();
        QSqlError error;
        from.watched([&] {
            int k = 0;
            if (last)
                read.bindValue(k++, *last);
            read.bindValue(k, slice);
            if (read.exec())
                while (read.next())
                    for (int c = 0; c < width; ++c)
                        values.push_back(read.value(c));
            error = read.lastError();
            // Waits for the server's last answer to the slice: watched too.
            read.finish();
            return true;
        });
        if (error.isValid())
            from.fail(def, error);
        const std::size_t count = values.size() / std::size_t(width);
        more = count == std::size_t(slice);
        if (const qint64 ms = took.elapsed(); ms > SlowSliceMs)
            slice = std::max(1, slice / 2);
        else if (ms < QuickSliceMs)
            slice = std::min(SliceRows, slice * 2);
        for (std::size_t r = 0; r < count; ++r) {
            const QVariant* row = values.data() + r * std::size_t(width);
            last = row[0].toLongLong();
            for (std::size_t k = 0; k < written.size(); ++k)
                written[k] = row[k + std::size_t(skip)];
            for (std::size_t b = 0; b < blobs.size(); ++b) {
                const bool null = row[1 + int(columns.size()) + int(b)].toBool();
                QVariant& value = written[std::size_t(offset + blobs[b])];
                if (null)
                    value = QVariant(QMetaType::fromType<QByteArray>());
                else if (value.toByteArray().isEmpty())
                    value = QByteArray("", 0);
            }
            write.insert(written.data());
        }
    }
    if (progress.reached)
        progress.reached(BaseTransferProgress::Step::SourceRead, def.fileName);
    write.finish();
    const int rows = write.rows();
    WatchedQuery next(*to.engine);
    if (to.engine->hasFeature(Engine::Feature::IdSequences)) {
        // Rows made on the server after the copy number on from the copied ones.
        const bool ok = to.watched([&] {
            // After the highest id, which may be the last one the column holds; a sequence
            // starts at 1, whatever ids below it there are.
            next->prepare(QStringLiteral("SELECT CASE WHEN m >= 1 THEN setval(s, m, true) ELSE "
                                         "setval(s, 1, false) END FROM (SELECT "
                                         "pg_get_serial_sequence(?, ?) AS s, (SELECT max(%2) FROM "
                                         "%1) AS m) AS last")
                              .arg(to.tables[i].sqlTable, toId));
            next->addBindValue(to.tables[i].sqlTable);
            next->addBindValue(ServerSchema::idColumn(def));
            return next->exec();
        });
        if (!ok)
            to.fail(def, next->lastError());
    }
    if (progress.reached)
        progress.reached(BaseTransferProgress::Step::DestinationWritten, def.fileName);
    return rows;
}

// Every table, in Schema::tables() order; `to` is in a transaction.
void copyTables(const Place& from, Place& to, bool batched, const BaseTransferProgress& progress)
{
    const auto& defs = Schema::tables();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].fileName == SettingsFile) {
            // The destination's own settings row (its colours) makes way for the source's.
            WatchedQuery clear(*to.engine);
            if (!to.watched([&] {
                    return clear->exec(QStringLiteral("DELETE FROM %1").arg(to.tables[i].sqlTable));
                }))
                to.fail(defs[i], clear->lastError());
        }
        const int rows = copyTable(from, to, i, batched, progress);
        if (progress.tableDone)
            progress.tableDone(defs[i].fileName, rows);
    }
}

// Any client, etalon or lookup value, more than one settings row, or station details typed
// into it; a settings row of colours and positions only is what a new base holds.
QString recordsHeld(const Place& p)
{
    const auto& defs = Schema::tables();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const bool settings = defs[i].fileName == SettingsFile;
        if (p.rows(i) > (settings ? 1 : 0)
            || (settings && p.rows(i, QStringLiteral(" WHERE \"Privat\" <> ''")) > 0))
            return defs[i].fileName;
    }
    return {};
}

// Ids the destination cannot hold are refused before anything is written: a server's record
// number that is a field (the etalons' Nr) is 32 bits there.
void checkIds(const Place& source, const QString& to)
{
    if (!BaseLocation::isServer(to))
        return; // a file's row ids are 64 bits, as every source's are
    const auto& defs = Schema::tables();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const FieldDef* field = defs[i].field(ServerSchema::idColumn(defs[i]));
        const bool narrow = field && field->type == FieldType::AutoInc;
        const qint64 low
            = narrow ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint64>::min();
        const qint64 high
            = narrow ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint64>::max();
        const auto range = source.idRange(i);
        if (range && (range->first < low || range->second > high))
            throw CopyRefused(
                QStringLiteral("В таблице %1 номера записей от %2 до %3, а на сервере они от %4 "
                               "до %5: база не копируется, ничего не изменено "
                               "(ids out of the server's range)")
                    .arg(defs[i].fileName)
                    .arg(range->first)
                    .arg(range->second)
                    .arg(low)
                    .arg(high));
    }
}

// The source's tables, read as of one moment from here on.
void openSource(Place& source, Session& session, const QString& from)
{
    const BaseFormat::Found format = BaseFormat::read(from);
    if (format.later())
        throw CopyRefused(BaseFormat::laterText(from, format));
    if (tablesThere(session, from) != int(Schema::tables().size()) && format.earlier())
        throw CopyRefused(QStringLiteral("База %1 прежнего формата (%2): откройте её терминалом "
                                         "этой версии (он сделает копию и обновит базу), затем "
                                         "копируйте.\n(the base is of an earlier format)")
                              .arg(BaseLocation::shown(from))
                              .arg(format.oldest));
    if (tablesThere(session, from) != int(Schema::tables().size()))
        throw CopyRefused(QStringLiteral("В %1 нет базы: не все таблицы базы (no base there)")
                              .arg(BaseLocation::shown(from)));
    source.open(session, from, false);
    setUpServerConnection(source);
    source.begin();
    if (source.engine->hasFeature(Engine::Feature::SnapshotStatement))
        source.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    // A file's snapshot begins at its first read: all are read at once.
    for (std::size_t i = 0; i < source.tables.size(); ++i)
        source.rows(i);
}

void lockFolder(const QString& location, std::vector<std::unique_ptr<BaseLock>>& locks)
{
    if (BaseLocation::isServer(location))
        return;
    auto lock = std::make_unique<BaseLock>(location);
    if (lock->status() == BaseLock::Status::Busy)
        throw CopyRefused(QStringLiteral("База %1 открыта в работающем терминале: закройте его и "
                                         "повторите (the base is in use by a running terminal)")
                              .arg(BaseLocation::shown(location)));
    locks.push_back(std::move(lock));
}

bool sameBase(const QString& from, const QString& to)
{
    if (BaseLocation::isServer(from) || BaseLocation::isServer(to))
        return from == to;
    return QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath()
        || (QFileInfo::exists(from)
            && QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath());
}

} // namespace

void transferBase(const QString& from, const QString& to, const BaseTransferProgress& progress)
{
    if (sameBase(from, to))
        throw CopyRefused(QStringLiteral("База не копируется сама в себя: %1 (same base)")
                              .arg(BaseLocation::shown(from)));
    // No terminal starts on either folder while the copy runs.
    std::vector<std::unique_ptr<BaseLock>> locks;
    lockFolder(from, locks);
    lockFolder(to, locks);
    // Source and destination on sessions of their own: one SQLite connection holds ten files,
    // and a server-to-server copy has two connections.
    Session fromSession(QStringLiteral("base-copy-from"));
    Session toSession(QStringLiteral("base-copy-to"));
    refusedOn([&] {
        fromSession.open();
        toSession.open();
    });
    Place source;
    refusedOn([&] {
        openSource(source, fromSession, from);
        checkIds(source, to);
    });
    const int there = refusedOn([&] { return tablesThere(toSession, to); });
    if (there != 0 && there != int(Schema::tables().size()))
        throw CopyRefused(QStringLiteral("В %1 только часть таблиц базы: она не перезаписывается "
                                         "(a partial base)")
                              .arg(BaseLocation::shown(to)));

    if (there != 0) {
        // A base without records: filled in one transaction, or left as it was.
        Place target;
        refusedOn([&] {
            target.open(toSession, to, true);
            setUpServerConnection(target);
            if (const QString table = recordsHeld(target); !table.isEmpty())
                throw CopyRefused(QStringLiteral("В базе %1 уже есть записи (таблица %2): она не "
                                                 "перезаписывается (destination holds records).")
                                      .arg(BaseLocation::shown(to), table));
        });
        target.begin();
        copyTables(source, target, false, progress);
        target.commit();
        return;
    }
    if (!BaseLocation::isServer(to)) {
        // A new folder is built hidden beside its place and renamed into it at the end.
        CreateBaseSteps steps;
        bool filling = false;
        steps.fill = [&](const QString& work) {
            filling = true;
            Place target;
            target.open(toSession, work, true);
            copyTables(source, target, true, progress);
        };
        try {
            createBase(to, steps);
        } catch (const TableError& e) {
            // A folder that cannot be made (no rights, a file in its place): nothing was done.
            if (!filling && !dynamic_cast<const CopyRefused*>(&e))
                throw CopyRefused(e.message());
            throw;
        }
        return;
    }
    // New tables on a server: made and filled in one transaction, so a failure (or the copy
    // killed) leaves the database as it was.
    Place target;
    target.location = to;
    refusedOn([&] {
        target.engine = &toSession.engineFor(to);
        setUpServerConnection(target);
        target.begin();
        for (const QString& sql : serverBaseStatements()) {
            WatchedQuery q(*target.engine);
            if (!target.watched([&] { return q->exec(sql); }))
                throw TableError(QStringLiteral(
                    "Таблицы не созданы, ничего не изменено (tables not created).\nБаза: %1\n%2")
                                     .arg(BaseLocation::shown(to),
                                         target.engine->errorText(
                                             q->lastError(), BaseLocation::shown(to))));
        }
    });
    // The triggers that name each changed row would cost every copied row a notice: off while
    // the tables fill, on again in the same transaction.
    const auto rowNotices = [&](const char* how) {
        for (const TableDef& def : Schema::tables())
            for (const QString& name : ServerSchema::rowsTriggerNames(def.sqlName)) {
                WatchedQuery q(*target.engine);
                const QString sql = QStringLiteral("ALTER TABLE %1 %2 TRIGGER %3")
                                        .arg(Schema::quoted(def.sqlName), QLatin1String(how),
                                            Schema::quoted(name));
                if (!target.watched([&] { return q->exec(sql); }))
                    throw TableError(QStringLiteral("%1: %2").arg(BaseLocation::shown(to),
                        target.engine->errorText(q->lastError(), BaseLocation::shown(to))));
            }
    };
    refusedOn([&] { rowNotices("DISABLE"); });
    target.open(toSession, to, true);
    copyTables(source, target, false, progress);
    rowNotices("ENABLE");
    target.commit();
}

} // namespace orvex
