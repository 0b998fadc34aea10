#include "migrate/LegacyFill.h"

#include "base/BulkWriter.h"
#include "migrate/FileMoves.h"
#include "migrate/LegacyTable.h"
#include "store/Schema.h"
#include "store/SqliteFileRules.h"
#include "store/TableError.h"

#include <QDir>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace orvex {

namespace {

// A few hundred records per transaction: few commits, and little held at a time.
constexpr int Batch = 200;
constexpr int CurvePageSize = 16384;

class Writer
{
public:
    Writer(const QString& path, const LegacyTable& legacy)
        : m_path(path)
        , m_connection(QStringLiteral("orvex-migrate-") + QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        if (!db.open())
            fail(db.lastError());
        m_open = true;
        pragma(QStringLiteral("journal_mode=OFF"), QStringLiteral("off"));
        pragma(QStringLiteral("synchronous=OFF"), {});
        // A table of curves is built with 16 KB pages: its records are mostly BLOBs, and a
        // quarter of the pages (of their overflow chains, of the writes) makes a base of 1.1 GB
        // convert in two thirds of the time. The empty table is rebuilt with them at once.
        const auto& fields = legacy.def().fields;
        if (std::any_of(fields.begin(), fields.end(),
                [](const FieldDef& f) { return isBlobType(f.type); })) {
            pragma(QStringLiteral("page_size=%1").arg(CurvePageSize), {});
            exec(QStringLiteral("VACUUM"));
        }

        const TableDef& def = legacy.def();
        QStringList names;
        for (const FieldDef* f : legacy.columns())
            names << Schema::quoted(f->name);
        const QString table = Schema::quoted(def.sqlName);
        m_insert = std::make_unique<BulkWriter>(
            BulkWriter::Link {db, {}, [this](const QSqlError& e) { fail(e); }}, table, names,
            Batch);
        if (def.fileName == QLatin1String("ot_orvex.DB")) {
            // The base's own first row, with the base colours, takes the old settings.
            QStringList sets;
            for (const QString& n : names)
                sets << n + QStringLiteral(" = ?");
            m_update = std::make_unique<QSqlQuery>(db);
            if (!m_update->prepare(
                    QStringLiteral("UPDATE %1 SET %2 WHERE rowid = (SELECT min(rowid) FROM %1)")
                        .arg(table, sets.join(QStringLiteral(", ")))))
                fail(m_update->lastError());
        }
    }

    ~Writer()
    {
        m_insert.reset();
        m_update.reset();
        if (m_open)
            QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }

    void store(const std::vector<QVariant>& values, bool first)
    {
        if (!first || !m_update) {
            m_insert->insert(values.data());
            return;
        }
        QSqlQuery& q = *m_update;
        for (std::size_t i = 0; i < values.size(); ++i)
            q.bindValue(int(i), values[i]);
        if (!q.exec())
            fail(q.lastError());
        q.finish();
    }

    void finish()
    {
        m_insert->finish();
        m_insert.reset();
        m_update.reset();
        // As the table layer leaves its tables: WAL (synced on every commit once attached).
        pragma(QStringLiteral("journal_mode=WAL"), QStringLiteral("wal"));
        QSqlDatabase::database(m_connection, false).close();
        m_open = false;
        FileOps::sync(m_path);
    }

private:
    void exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec(sql))
            fail(q.lastError());
    }

    void pragma(const QString& setting, const QString& expected)
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec(QStringLiteral("PRAGMA ") + setting))
            fail(q.lastError());
        if (!expected.isEmpty() && (!q.next() || q.value(0).toString() != expected))
            throw TableError(QStringLiteral("Таблица %1 не создается: SQLite не переключает "
                                            "%2.\n(SQLite refused PRAGMA %2)")
                                 .arg(QDir::toNativeSeparators(m_path), setting));
    }

    [[noreturn]] void fail(const QSqlError& error) const
    {
        throw TableError(
            QStringLiteral("Таблица не создается.\nФайл: %1\n%2")
                .arg(QDir::toNativeSeparators(m_path), SqliteFileRules::plainError(error, m_path)));
    }

    QString m_path;
    QString m_connection;
    bool m_open = false;
    std::unique_ptr<BulkWriter> m_insert;
    std::unique_ptr<QSqlQuery> m_update;
};

// Reads the records of a legacy table ahead of the writer, on a thread of its own, a few
// records at a time: reading the old files and writing the new ones then overlap. The table is
// read by this thread alone while it runs.
class ReadAhead
{
public:
    struct Record
    {
        std::vector<QVariant> values;
        QStringList findings;
    };

    explicit ReadAhead(const LegacyTable& legacy)
        : m_legacy(legacy)
        , m_thread([this] { run(); })
    {
    }
    ~ReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next record in the stored order; rethrows what reading it threw.
    Record next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_error; });
        if (m_queue.empty())
            std::rethrow_exception(m_error);
        Record r = std::move(m_queue.front());
        m_queue.pop_front();
        m_changed.notify_all();
        return r;
    }

private:
    // A few records of curves: a megabyte or two ahead.
    static constexpr std::size_t Ahead = 8;

    void run()
    {
        pthread_setname_np(pthread_self(), "orvex-legacy-rd");
        try {
            for (int r = 0; r < m_legacy.recordCount(); ++r) {
                Record record;
                record.values = m_legacy.values(r, record.findings);
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_queue.size() < Ahead || m_stop; });
                if (m_stop)
                    return;
                m_queue.push_back(std::move(record));
                m_changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
            m_changed.notify_all();
        }
    }

    const LegacyTable& m_legacy;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Record> m_queue;
    std::exception_ptr m_error;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the rest is made
};

} // namespace

LegacyFillResult fillFromLegacy(
    const LegacyTable& legacy, const QString& path, const std::function<void(int)>& step)
{
    LegacyFillResult result;
    std::unique_ptr<Writer> writer;
    std::unique_ptr<ReadAhead> reader;
    if (!path.isEmpty()) {
        writer = std::make_unique<Writer>(path, legacy);
        reader = std::make_unique<ReadAhead>(legacy);
    }
    const TableDef& def = legacy.def();
    // The key's column, for a lookup list: its keys are unique here, not always in a damaged
    // old list.
    int key = -1;
    if (def.order == RecordOrder::Key)
        for (std::size_t c = 0; c < legacy.columns().size(); ++c)
            if (legacy.columns()[c]->name == def.keyField)
                key = int(c);
    QSet<QString> keys;
    for (int r = 0; r < legacy.recordCount(); ++r) {
        std::vector<QVariant> values;
        if (reader) {
            ReadAhead::Record record = reader->next();
            values = std::move(record.values);
            result.findings << record.findings;
        } else {
            values = legacy.values(r, result.findings);
        }
        bool keep = true;
        if (key >= 0) {
            const QString value = values[std::size_t(key)].toString();
            if (value.isEmpty()) {
                result.findings << legacy.finding(r, def.keyField,
                    QStringLiteral("пустое значение списка; не перенесено"),
                    QStringLiteral("an empty entry of the list; not carried over"));
                keep = false;
            } else if (keys.contains(value)) {
                result.findings << legacy.finding(r, def.keyField,
                    QStringLiteral("«%1» уже есть в списке; оставлена первая запись").arg(value),
                    QStringLiteral("'%1' is in the list already; the first record kept")
                        .arg(value));
                keep = false;
            } else {
                keys.insert(value);
            }
        }
        if (keep) {
            if (writer)
                writer->store(values, result.stored == 0);
            ++result.stored;
        }
        if (step)
            step(r);
    }
    reader.reset();
    if (writer)
        writer->finish();
    return result;
}

} // namespace orvex
