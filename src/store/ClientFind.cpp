#include "store/ClientFind.h"

#include "store/BaseLocation.h"
#include "store/DateTimeText.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/SearchKeys.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "store/TableFiles.h"
#include "store/TableSql.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace orvex {

namespace {

const QString ClientTable = QStringLiteral("ot_klient");
const QString IndexTable = QStringLiteral("ot_klient_find");

bool onServer(const Table& clients)
{
    return BaseLocation::isServer(clients.databaseName());
}
const QString PlateIndex = QStringLiteral("ot_klient_find_plate");
const QStringList Triggers = {QStringLiteral("ot_klient_find_insert"),
    QStringLiteral("ot_klient_find_update"), QStringLiteral("ot_klient_find_delete")};

QString column(const QString& row, const char* name)
{
    return row + Schema::quoted(QLatin1String(name));
}

// What the words key is made of, for a row reached as `row` ("new." in a trigger).
QString wordsSource(const QString& row)
{
    return QStringLiteral(
        "coalesce(%1,'')||' '||coalesce(%2,'')||' '||substr(coalesce(%3,''),1,%4)")
        .arg(column(row, "Car"), column(row, "Injector"), column(row, "Comment"))
        .arg(ClientFind::CommentChars);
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

// The keyed rows of the client table read from the records themselves (no index): the same
// columns as the index table, each key step one derived table, as the parser wants.
QString keyedRecords(const QString& clientTable)
{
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

[[noreturn]] void fail(const QSqlQuery& q, const Table& clients)
{
    throw TableError(
        QStringLiteral("Поиск в таблице %1 не выполнен: %2")
            .arg(clients.tableName(), TableFiles::plainError(q.lastError(), clients.filePath())));
}

} // namespace

QStringList ClientFind::indexStatements(const QString& schema)
{
    const QString index = Schema::quoted(IndexTable);
    const QString client = Schema::quoted(ClientTable);
    // The raw values first, then the key steps in place.
    const QString raw
        = QStringLiteral("INSERT OR REPLACE INTO %1 (Id,Plate,Words,Date) VALUES "
                         "(new.rowid,%2,%3,%4);")
              .arg(index, column(QStringLiteral("new."), "NrAvto"),
                  wordsSource(QStringLiteral("new.")), column(QStringLiteral("new."), "Date"));
    QString body = raw;
    for (const QString& set : keyAssignments())
        body += QStringLiteral(" UPDATE %1 SET %2 WHERE Id=new.rowid;").arg(index, set);
    QStringList out {
        QStringLiteral("CREATE TABLE %1%2 (Id INTEGER PRIMARY KEY, Plate TEXT, Words TEXT, "
                       "Date TEXT)")
            .arg(schema, index),
        QStringLiteral("CREATE INDEX %1%2 ON %3 (Plate, Date)")
            .arg(schema, Schema::quoted(PlateIndex), index),
        QStringLiteral("CREATE TRIGGER %1%2 AFTER INSERT ON %3 BEGIN %4 END")
            .arg(schema, Schema::quoted(Triggers[0]), client, body),
        QStringLiteral("CREATE TRIGGER %1%2 AFTER UPDATE OF NrAvto, Car, Injector, Comment, Date "
                       "ON %3 BEGIN %4 END")
            .arg(schema, Schema::quoted(Triggers[1]), client, body),
        QStringLiteral("CREATE TRIGGER %1%2 AFTER DELETE ON %3 BEGIN DELETE FROM %4 WHERE Id = "
                       "old.rowid; END")
            .arg(schema, Schema::quoted(Triggers[2]), client, index),
        QStringLiteral("INSERT INTO %1%2 (Id,Plate,Words,Date) SELECT rowid,%3,%4,%5 FROM %1%6")
            .arg(schema, index, column({}, "NrAvto"), wordsSource({}), column({}, "Date"), client),
    };
    for (const QString& set : keyAssignments())
        out << QStringLiteral("UPDATE %1%2 SET %3").arg(schema, index, set);
    return out;
}

bool ClientFind::Query::isEmpty() const
{
    return SearchKeys::plate(text).isEmpty() && from.isNull() && to.isNull();
}

bool ClientFind::hasIndex() const
{
    if (m_hasIndex >= 0)
        return m_hasIndex == 1;
    // A server base has no index table: its keys are made here from the records.
    if (onServer(m_clients)) {
        m_hasIndex = 0;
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
    m_hasIndex = q.next() && q.value(0).toInt() == 5 ? 1 : 0;
    q.finish();
    keepIndexInMemory();
    return m_hasIndex == 1;
}

void ClientFind::keepIndexInMemory() const
{
    // A search reads the whole index (half a million clients: some 40 MB); SQLite's default
    // cache of 2 MB would read it from the file again at every keystroke.
    const QString schema = TableSql(m_clients).name(ClientTable).section(QLatin1Char('.'), 0, 0);
    QSqlQuery q(TableSql(m_clients).database());
    q.exec(QStringLiteral("PRAGMA %1.cache_size=-%2").arg(schema).arg(IndexCacheKiB));
}

bool ClientFind::ensureIndex()
{
    if (hasIndex())
        return true;
    if (onServer(m_clients) || !m_clients.readOnlyReason().isEmpty())
        return false;
    QSqlDatabase db = TableSql(m_clients).database();
    const QString schema
        = TableSql(m_clients).name(ClientTable).section(QLatin1Char('.'), 0, 0) + u'.';
    if (!db.transaction())
        return false;
    QStringList statements;
    // A half-made index of a run that was cut off goes first.
    for (const QString& t : Triggers)
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(schema, Schema::quoted(t));
    statements
        << QStringLiteral("DROP TABLE IF EXISTS %1%2").arg(schema, Schema::quoted(IndexTable));
    statements << indexStatements(schema);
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
    m_hasIndex = 1;
    keepIndexInMemory();
    return true;
}

namespace {

qint64 dateNumber(const QString& iso)
{
    // "yyyy-MM-ddThh:mm:ss...": the digits in order make a number that sorts as the moments.
    if (iso.size() < 10)
        return -1;
    qint64 n = 0;
    int digits = 0;
    for (QChar c : QStringView(iso).left(19)) {
        if (c.isDigit()) {
            n = n * 10 + c.digitValue();
            ++digits;
        }
    }
    for (; digits < 14; ++digits)
        n *= 10;
    return n;
}

// A flow field as stored: an integer, or a text or real that is one; anything else reads 0 and
// is broken. Null is an empty cell.
int storedFlow(const QVariant& stored, bool* broken)
{
    *broken = false;
    if (stored.isNull())
        return 0;
    bool ok = false;
    qlonglong n = 0;
    if (stored.typeId() == QMetaType::Double) {
        const double d = stored.toDouble();
        ok = std::isfinite(d) && d == std::trunc(d);
        n = ok ? qlonglong(d) : 0;
    } else if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed();
        if (text.isEmpty())
            return 0;
        n = text.toLongLong(&ok);
    } else {
        n = stored.toLongLong(&ok);
    }
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        *broken = true;
        return 0;
    }
    return int(n);
}

qint64 dayNumber(const QDate& day)
{
    return (qint64(day.year()) * 10000 + day.month() * 100 + day.day()) * 1000000;
}

// The records whose key holds `needle`, in record order: one pass of find() over all keys.
std::vector<size_t> scan(
    const std::string& all, const std::vector<size_t>& ends, const std::string& needle)
{
    std::vector<size_t> rows;
    size_t from = 0;
    size_t row = 0;
    while (from < all.size()) {
        // memmem, not find(): find() stops at every first byte, and in Russian UTF-8 nearly
        // every other byte is the same lead byte.
        const void* hit
            = ::memmem(all.data() + from, all.size() - from, needle.data(), needle.size());
        if (!hit)
            break;
        const size_t at = size_t(static_cast<const char*>(hit) - all.data());
        // The hits come in order: the row moves forward only.
        while (ends[row] < at)
            ++row;
        rows.push_back(row);
        from = ends[row] + 1;
        ++row;
    }
    return rows;
}

std::string_view keyOf(const std::string& all, const std::vector<size_t>& ends, size_t row)
{
    const size_t begin = row == 0 ? 0 : ends[row - 1] + 1;
    return std::string_view(all).substr(begin, ends[row] - begin);
}

} // namespace

namespace {

// Reads the rows of `sql` (Id, Plate, Words, Date in id order) into the keys; false when
// stopped half way.
template <class Keys> bool fillKeys(QSqlQuery& q, Keys& k, const std::atomic<bool>* stop)
{
    size_t n = 0;
    while (q.next()) {
        if (stop && (++n & 4095) == 0 && stop->load(std::memory_order_relaxed))
            return false;
        k.append(q.value(0).toLongLong(), q.value(1).toString().toStdString(),
            q.value(2).toString().toStdString(), dateNumber(q.value(3).toString()));
    }
    k.ordered = k.ids.size();
    return true;
}

// The raw columns of a server's client rows (as serverKeysSql reads them) made into keys, with
// the same functions as the file's index makes them in SQL.
template <class Keys> bool fillServerKeys(QSqlQuery& q, Keys& k, const std::atomic<bool>* stop)
{
    size_t n = 0;
    while (q.next()) {
        if (stop && (++n & 4095) == 0 && stop->load(std::memory_order_relaxed))
            return false;
        k.append(q.value(0).toLongLong(), SearchKeys::plate(q.value(1).toString()).toStdString(),
            SearchKeys::words(
                q.value(2).toString() + u' ' + q.value(3).toString() + u' ' + q.value(4).toString())
                .toStdString(),
            dateNumber(q.value(5).toString()));
    }
    k.ordered = k.ids.size();
    return true;
}

// What fillServerKeys reads of every client row (of the one whose id is bound, with `one`).
QString serverKeysSql(const Table& clients, bool one)
{
    return QStringLiteral("SELECT %1, %2, %3, %4, substr(%5,1,%6), %7 FROM %8%9 ORDER BY %1")
        .arg(clients.idColumn(), column({}, "NrAvto"), column({}, "Car"), column({}, "Injector"),
            column({}, "Comment"))
        .arg(ClientFind::CommentChars)
        .arg(column({}, "Date"), TableSql(clients).name(ClientTable),
            one ? QStringLiteral(" WHERE %1=?").arg(clients.idColumn()) : QString());
}

} // namespace

void ClientFind::Keys::append(
    qint64 id, const std::string& plate, const std::string& text, qint64 date)
{
    ids.push_back(id);
    plates += plate;
    plateEnd.push_back(plates.size());
    plates += '\x01';
    words += text;
    wordsEnd.push_back(words.size());
    words += '\x01';
    dates.push_back(date);
    dead.push_back(0);
}

void ClientFind::Keys::compact()
{
    std::vector<size_t> live;
    live.reserve(ids.size() - deadCount);
    for (size_t r = 0; r < ids.size(); ++r)
        if (!dead[r])
            live.push_back(r);
    std::stable_sort(
        live.begin(), live.end(), [this](size_t a, size_t b) { return ids[a] < ids[b]; });
    Keys next;
    next.dataVersion = dataVersion;
    next.ids.reserve(live.size());
    next.plates.reserve(plates.size());
    next.words.reserve(words.size());
    for (size_t r : live)
        next.append(ids[r], std::string(keyOf(plates, plateEnd, r)),
            std::string(keyOf(words, wordsEnd, r)), dates[r]);
    next.ordered = next.ids.size();
    *this = std::move(next);
}

// The keys read on a thread of their own, on a connection of its own that never writes.
struct ClientFind::Loader
{
    std::thread thread;
    std::atomic<bool> stop {false};
    std::shared_ptr<Keys> keys; // set by the thread; none when the read failed or stopped
    qint64 baseVersion = -1; // the client file's data_version on this program's connection
    std::atomic<bool> done {false}; // the thread has ended: taking its keys waits for nothing

    ~Loader()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

ClientFind::ClientFind(Table& clients)
    : m_clients(clients)
{
    // Whatever this program stores or deletes changes that record's key only.
    m_stored = QObject::connect(&clients, &Table::rowStored, [this](qint64 id) { keyChanged(id); });
    m_deleted
        = QObject::connect(&clients, &Table::rowDeleted, [this](qint64 id) { keyChanged(id); });
}

ClientFind::~ClientFind()
{
    QObject::disconnect(m_stored);
    QObject::disconnect(m_deleted);
}

void ClientFind::forget()
{
    stopLoader();
    ++m_loaderNumber;
    m_hasIndex = -1;
    m_keys.reset();
    m_asideFailed = false;
}

void ClientFind::stopLoader() const
{
    m_loader.reset();
    m_pending.clear();
}

qint64 ClientFind::dataVersion() const
{
    return m_clients.othersChangeCount();
}

void ClientFind::loadKeysAside()
{
    if (m_keys || m_loader || !m_clients.isActive())
        return;
    // What another writer changes meanwhile moves the table's change count, which reads all
    // the keys again at the next search.
    if (onServer(m_clients)) {
        startLoader(serverKeysSql(m_clients, false), true, m_clients.readerOpener());
        return;
    }
    startLoader(QStringLiteral("SELECT Id, Plate, Words, Date FROM %1 ORDER BY Id")
                    .arg(hasIndex() ? IndexTable : keyedRecords(ClientTable)),
        false, m_clients.readerOpener());
}

void ClientFind::startLoader(
    const QString& sql, bool server, std::function<bool(const QString&)> connect)
{
    auto loader = std::make_unique<Loader>();
    loader->baseVersion = dataVersion();
    Loader* l = loader.get();
    const int number = ++m_loaderNumber;
    // Delivered queued; a loader forgotten or replaced meanwhile delivers nothing (one whose
    // keys a search took meanwhile still does: the count may be shown now).
    auto ready = [this, number] {
        if (m_loaderNumber == number && m_arrived)
            m_arrived();
    };
    // On a connection of the thread's own: a Qt connection belongs to the thread that opened it.
    loader->thread = std::thread(
        [l, sql, server, connect = std::move(connect), ready, arrivals = &m_arrivals] {
            const QString connection = QStringLiteral("find-") + QUuid::createUuid().toString();
            {
                if (connect(connection)) {
                    QSqlDatabase db = QSqlDatabase::database(connection, false);
                    QSqlQuery q(db);
                    q.setForwardOnly(true);
                    auto k = std::make_shared<Keys>();
                    if (q.exec(sql)
                        && (server ? fillServerKeys(q, *k, &l->stop) : fillKeys(q, *k, &l->stop)))
                        l->keys = std::move(k);
                    q.finish();
                    db.close();
                }
            }
            QSqlDatabase::removeDatabase(connection);
            l->done = true;
            QMetaObject::invokeMethod(arrivals, ready, Qt::QueuedConnection);
        });
    m_pending.clear();
    m_loader = std::move(loader);
}

void ClientFind::takeKeys() const
{
    if (!m_loader)
        return;
    m_loader->thread.join();
    std::shared_ptr<Keys> k = std::move(m_loader->keys);
    const qint64 base = m_loader->baseVersion;
    std::vector<qint64> pending = std::move(m_pending);
    stopLoader();
    m_asideFailed = !k;
    if (!k)
        return; // the search reads them itself
    k->dataVersion = base;
    m_keys = std::move(k);
    for (qint64 id : pending)
        keyChanged(id);
}

bool ClientFind::readKey(qint64 id, std::string* plate, std::string* words, qint64* date) const
{
    if (onServer(m_clients)) {
        Keys one;
        serverKeys(&one, id);
        if (one.ids.empty())
            return false;
        *plate = std::string(keyOf(one.plates, one.plateEnd, 0));
        *words = std::string(keyOf(one.words, one.wordsEnd, 0));
        *date = one.dates[0];
        return true;
    }
    const QString table = hasIndex() ? TableSql(m_clients).name(IndexTable)
                                     : keyedRecords(TableSql(m_clients).name(ClientTable));
    QSqlQuery q(TableSql(m_clients).database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT Plate, Words, Date FROM %1 WHERE Id=?").arg(table));
    q.addBindValue(id);
    if (!q.exec())
        fail(q, m_clients);
    if (!q.next())
        return false;
    *plate = q.value(0).toString().toStdString();
    *words = q.value(1).toString().toStdString();
    *date = dateNumber(q.value(2).toString());
    return true;
}

void ClientFind::keyChanged(qint64 id) const
{
    if (m_loader) {
        m_pending.push_back(id);
        return;
    }
    if (!m_keys)
        return;
    Keys& k = *m_keys;
    constexpr size_t None = size_t(-1);
    size_t slot = None;
    const auto ordered = k.ids.begin() + qsizetype(k.ordered);
    const auto at = std::lower_bound(k.ids.begin(), ordered, id);
    if (at != ordered && *at == id && !k.dead[size_t(at - k.ids.begin())])
        slot = size_t(at - k.ids.begin());
    for (size_t r = k.ids.size(); slot == None && r-- > k.ordered;)
        if (k.ids[r] == id && !k.dead[r])
            slot = r;
    std::string plate, words;
    qint64 date = -1;
    bool exists = false;
    try {
        exists = readKey(id, &plate, &words, &date);
    } catch (const TableError&) {
        // Sent from inside a post: not the place to fail. The next search reads them all.
        m_keys.reset();
        return;
    }
    if (slot != None && exists && keyOf(k.plates, k.plateEnd, slot) == plate
        && keyOf(k.words, k.wordsEnd, slot) == words && k.dates[slot] == date)
        return; // a change of flows or curves: the key is as it was
    if (slot != None) {
        k.dead[slot] = 1;
        ++k.deadCount;
    }
    if (exists)
        k.append(id, plate, words, date);
    // The dead keys cost every keystroke a little: swept when they are an eighth of all.
    if (k.deadCount > 64 && k.deadCount > k.ids.size() / 8)
        k.compact();
}

void ClientFind::serverKeys(Keys* k, qint64 onlyId) const
{
    QSqlQuery q(TableSql(m_clients).database());
    q.setForwardOnly(true);
    q.prepare(serverKeysSql(m_clients, onlyId > 0));
    if (onlyId > 0)
        q.addBindValue(onlyId);
    if (!q.exec())
        fail(q, m_clients);
    fillServerKeys(q, *k, nullptr);
}

const ClientFind::Keys& ClientFind::keys() const
{
    takeKeys();
    const qint64 version = dataVersion();
    if (m_keys && m_keys->dataVersion == version)
        return *m_keys;
    // Never read, or another program wrote the file: all of them again.
    auto k = std::make_shared<Keys>();
    k->dataVersion = version;
    if (onServer(m_clients)) {
        serverKeys(k.get());
    } else {
        const QString table = hasIndex() ? TableSql(m_clients).name(IndexTable)
                                         : keyedRecords(TableSql(m_clients).name(ClientTable));
        QSqlQuery q(TableSql(m_clients).database());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT Id, Plate, Words, Date FROM %1 ORDER BY Id").arg(table)))
            fail(q, m_clients);
        fillKeys(q, *k, nullptr);
    }
    ++m_wholeReads;
    m_asideFailed = false;
    m_keys = std::move(k);
    return *m_keys;
}

std::vector<qint64> ClientFind::rowIds(const Query& query) const
{
    const Keys& k = keys();
    // The byte between two keys is no text of a record: pasted into a query, it would match
    // where one key ends and the next begins.
    if (query.text.contains(QChar(SearchKeys::KeyEnd)))
        return {};
    std::vector<size_t> rows;
    const QString plate = SearchKeys::plate(query.text);
    if (!plate.isEmpty()) {
        const auto unite = [](std::vector<size_t>& into, const std::vector<size_t>& more) {
            std::vector<size_t> both;
            both.reserve(into.size() + more.size());
            std::set_union(
                into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(both));
            into = std::move(both);
        };
        // A plate as typed, and on the other layout when it holds a letter no plate has: a
        // short query of plate letters alone would otherwise find other plates too.
        QStringList plates {plate};
        if (!SearchKeys::plateAlphabet(plate))
            for (const QString& typed : SearchKeys::otherLayouts(query.text))
                plates << SearchKeys::plate(typed);
        plates.removeDuplicates();
        for (const QString& p : plates)
            unite(rows, scan(k.plates, k.plateEnd, p.toStdString()));
        // Every word, each as typed or on the other layout.
        std::vector<std::vector<std::string>> words;
        for (const QString& word : SearchKeys::words(query.text).split(u' ', Qt::SkipEmptyParts)) {
            QStringList forms {word};
            for (const QString& typed : SearchKeys::otherLayouts(word))
                forms << SearchKeys::words(typed);
            forms.removeDuplicates();
            std::vector<std::string> bytes;
            for (const QString& f : forms)
                bytes.push_back(f.toStdString());
            words.push_back(std::move(bytes));
        }
        if (!words.empty()) {
            std::vector<size_t> inWords;
            for (const std::string& form : words[0])
                unite(inWords, scan(k.words, k.wordsEnd, form));
            for (size_t w = 1; w < words.size(); ++w) {
                std::erase_if(inWords, [&](size_t row) {
                    const std::string_view key = keyOf(k.words, k.wordsEnd, row);
                    return std::none_of(words[w].begin(), words[w].end(),
                        [&](const std::string& form) { return key.find(form) != key.npos; });
                });
            }
            unite(rows, inWords);
        }
    } else {
        rows.resize(k.ids.size());
        for (size_t r = 0; r < rows.size(); ++r)
            rows[r] = r;
    }
    const qint64 from = query.from.isValid() ? dayNumber(query.from) : -1;
    const qint64 to = query.to.isValid() ? dayNumber(query.to.addDays(1)) : -1;
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    size_t inOrder = 0;
    for (size_t r : rows) {
        if (k.dead[r])
            continue;
        const qint64 d = k.dates[r];
        if ((from >= 0 && (d < 0 || d < from)) || (to >= 0 && (d < 0 || d >= to)))
            continue;
        ids.push_back(k.ids[r]);
        if (r < k.ordered)
            inOrder = ids.size();
    }
    // The keys changed since the read come last, in the order they changed.
    if (inOrder < ids.size()) {
        const auto mid = ids.begin() + qsizetype(inOrder);
        std::sort(mid, ids.end());
        std::inplace_merge(ids.begin(), mid, ids.end());
    }
    return ids;
}

ClientFind::Current ClientFind::current() const
{
    Current c;
    if (!m_clients.isActive() || m_clients.recordCount() == 0
        || m_clients.state() == Table::State::Insert)
        return c;
    Field* plate = m_clients.findField(QStringLiteral("NrAvto"));
    Field* date = m_clients.findField(QStringLiteral("Date"));
    if (!plate || !date)
        return c;
    c.rowId = m_clients.rowId();
    c.plate = SearchKeys::plate(m_clients.value(plate->index()).toString());
    c.date = m_clients.value(date->index()).toString();
    c.usable = c.rowId > 0 && !c.plate.isEmpty() && !c.date.isEmpty();
    return c;
}

std::vector<qint64> ClientFind::earlierIds(const Current& c, int limit) const
{
    if (!c.usable)
        return {};
    if (onServer(m_clients)) {
        // The rule of the query below, over the keys in memory.
        const Keys& k = keys();
        const std::string plate = c.plate.toStdString();
        const qint64 date = dateNumber(c.date);
        std::vector<size_t> rows;
        for (size_t r = 0; r < k.ids.size(); ++r)
            if (!k.dead[r] && k.dates[r] >= 0 && keyOf(k.plates, k.plateEnd, r) == plate
                && (k.dates[r] < date || (k.dates[r] == date && k.ids[r] < c.rowId)))
                rows.push_back(r);
        std::sort(rows.begin(), rows.end(), [&k](size_t a, size_t b) {
            return k.dates[a] != k.dates[b] ? k.dates[a] > k.dates[b] : k.ids[a] > k.ids[b];
        });
        std::vector<qint64> ids;
        for (size_t i = 0; i < rows.size() && int(i) < limit; ++i)
            ids.push_back(k.ids[rows[i]]);
        return ids;
    }
    const QString table = hasIndex() ? TableSql(m_clients).name(IndexTable)
                                     : keyedRecords(TableSql(m_clients).name(ClientTable));
    QSqlQuery q(TableSql(m_clients).database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT Id FROM %1 WHERE Plate=? AND (Date<? OR (Date=? AND Id<?)) "
                             "ORDER BY Date DESC, Id DESC LIMIT ?")
                  .arg(table));
    q.addBindValue(c.plate);
    q.addBindValue(c.date);
    q.addBindValue(c.date);
    q.addBindValue(c.rowId);
    q.addBindValue(limit);
    if (!q.exec())
        fail(q, m_clients);
    std::vector<qint64> ids;
    while (q.next())
        ids.push_back(q.value(0).toLongLong());
    return ids;
}

int ClientFind::earlierVisitCount() const
{
    return int(earlierIds(current(), VisitLimit).size());
}

bool ClientFind::keysAtHand()
{
    if (!onServer(m_clients))
        return true;
    // Reading every key here would hold the screen for a second at half a million clients:
    // they are read aside, and used when they arrive.
    if (m_loader && !m_loader->done)
        return false;
    takeKeys();
    if (m_keys && m_keys->dataVersion != dataVersion())
        m_keys.reset(); // another station wrote: all of them again, as a search would
    if (!m_keys) {
        // Not again after a failed read (the server gone): a search or a reopening retries.
        if (!m_asideFailed)
            loadKeysAside();
        return false;
    }
    return true;
}

std::optional<int> ClientFind::earlierVisitCountAtHand()
{
    if (!keysAtHand())
        return std::nullopt;
    return earlierVisitCount();
}

std::optional<std::vector<qint64>> ClientFind::rowIdsAtHand(const Query& query)
{
    if (!keysAtHand())
        return std::nullopt;
    return rowIds(query);
}

std::vector<ClientFind::Visit> ClientFind::earlierVisits(int limit) const
{
    const std::vector<qint64> ids = earlierIds(current(), std::clamp(limit, 0, VisitLimit));
    if (ids.empty())
        return {};
    QStringList columns {onServer(m_clients) ? m_clients.idColumn() : QStringLiteral("rowid"),
        column({}, "Date"), column({}, "Odometr"), column({}, "Injector")};
    for (const char* group : {"PhA_", "PhB_"})
        for (int k = 1; k <= Injectors; ++k)
            columns << Schema::quoted(QStringLiteral("%1%2").arg(QLatin1String(group)).arg(k));
    for (int k = 1; k <= Injectors; ++k)
        columns << Schema::quoted(QStringLiteral("Rx%1").arg(k));
    QStringList marks;
    for (size_t i = 0; i < ids.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(TableSql(m_clients).database());
    q.setForwardOnly(true);
    // Texts are read cut, like a grid reads them: a damaged record may hold megabytes.
    columns[2] = QStringLiteral("substr(%1,1,%2)").arg(columns[2]).arg(Table::GridTextChars);
    columns[3] = QStringLiteral("substr(%1,1,%2)").arg(columns[3]).arg(Table::GridTextChars);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                  .arg(columns.join(u','), TableSql(m_clients).name(ClientTable), columns[0],
                      marks.join(u',')));
    for (qint64 id : ids)
        q.addBindValue(id);
    if (!q.exec())
        fail(q, m_clients);
    std::vector<Visit> visits(ids.size());
    while (q.next()) {
        const auto at = std::find(ids.begin(), ids.end(), q.value(0).toLongLong());
        if (at == ids.end())
            continue;
        Visit& v = visits[size_t(at - ids.begin())];
        v.rowId = *at;
        v.date = DateTimeText::parse(q.value(1).toString());
        v.odometr = q.value(2).toString();
        v.injector = q.value(3).toString();
        for (int k = 0; k < Injectors; ++k) {
            v.before[size_t(k)] = storedFlow(q.value(4 + k), &v.beforeBroken[size_t(k)]);
            v.after[size_t(k)] = storedFlow(q.value(4 + Injectors + k), &v.afterBroken[size_t(k)]);
            v.rx[size_t(k)] = q.value(4 + 2 * Injectors + k).toDouble();
        }
    }
    // A record gone between the two reads leaves no empty visit.
    std::erase_if(visits, [](const Visit& v) { return v.rowId == 0; });
    return visits;
}

} // namespace orvex
