#include "clients/ClientKeySource.h"

#include "clients/ClientKeys.h"
#include "store/BaseLocation.h"
#include "store/ClientIndex.h"
#include "store/Schema.h"
#include "store/SearchKeys.h"
#include "store/Table.h"
#include "store/TableSql.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace orvex {

namespace {

using ClientKeyText::dateNumber;

QString column(const char* name)
{
    return Schema::quoted(QLatin1String(name));
}

// Rows of Id, Plate, Words, Date in id order, keyed already.
bool fillKeys(QSqlQuery& q, ClientKeys& k, const std::atomic<bool>* stop)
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
bool fillServerKeys(QSqlQuery& q, ClientKeys& k, const std::atomic<bool>* stop)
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
    // The texts' heads only, as the file's index keys them.
    const auto head = [](const char* name, int chars) {
        return QStringLiteral("substr(%1,1,%2)").arg(column(name)).arg(chars);
    };
    return QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7%8 ORDER BY %1")
        .arg(clients.idColumn(), head("NrAvto", ClientIndex::LineChars),
            head("Car", ClientIndex::LineChars), head("Injector", ClientIndex::LineChars),
            head("Comment", ClientIndex::CommentChars), column("Date"),
            TableSql(clients).name(ClientIndex::ClientTable),
            one ? QStringLiteral(" WHERE %1=?").arg(clients.idColumn()) : QString());
}

// A base folder: the keys as its index holds them (or as its records give them in SQL).
class FileKeys final : public ClientKeySource
{
public:
    FileKeys(Table& clients, const ClientIndex& index)
        : m_clients(clients)
        , m_index(index)
    {
    }
    bool readWaits() const override { return false; }
    // Another writer's change moves the table's count of them, which reads all the keys again.
    qint64 changeCount() const override { return m_clients.othersChangeCount(); }
    void readAll(ClientKeys* k) const override
    {
        k->logMark = logMark();
        QSqlQuery q(TableSql(m_clients).database());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT Id, Plate, Words, Date FROM %1 ORDER BY Id")
                        .arg(m_index.keyTable())))
            ClientIndex::fail(q, m_clients);
        fillKeys(q, *k, nullptr);
    }
    qint64 logMark() const override
    {
        if (!m_index.has() || !m_index.hasLog())
            return -1;
        QSqlQuery q(TableSql(m_clients).database());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT coalesce(max(Seq), 0) FROM %1").arg(m_index.logTable()))
            || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }
    bool changedSince(qint64* mark, std::vector<qint64>* ids) const override
    {
        if (*mark < 0 || !m_index.has() || !m_index.hasLog())
            return false;
        QSqlQuery q(TableSql(m_clients).database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT Seq, Id FROM %1 WHERE Seq > ? ORDER BY Seq")
                      .arg(m_index.logTable()));
        q.addBindValue(*mark);
        if (!q.exec())
            return false;
        qint64 next = *mark;
        while (q.next()) {
            const qint64 seq = q.value(0).toLongLong();
            // The first one after the mark was dropped already: changes are missing.
            if (next == *mark && seq != *mark + 1)
                return false;
            next = seq;
            ids->push_back(q.value(1).toLongLong());
        }
        *mark = next;
        return true;
    }
    bool readOne(qint64 id, std::string* plate, std::string* words, qint64* date) const override
    {
        QSqlQuery q(TableSql(m_clients).database());
        q.setForwardOnly(true);
        q.prepare(
            QStringLiteral("SELECT Plate, Words, Date FROM %1 WHERE Id=?").arg(m_index.keyTable()));
        q.addBindValue(id);
        if (!q.exec())
            ClientIndex::fail(q, m_clients);
        if (!q.next())
            return false;
        *plate = q.value(0).toString().toStdString();
        *words = q.value(1).toString().toStdString();
        *date = dateNumber(q.value(2).toString());
        return true;
    }
    Aside aside() const override
    {
        return {QStringLiteral("SELECT Id, Plate, Words, Date FROM %1 ORDER BY Id")
                    .arg(m_index.keyTableAside()),
            fillKeys, m_clients.readerOpener()};
    }
    std::vector<qint64> earlierIds(
        const ClientPlate& c, int limit, const std::function<const ClientKeys&()>&) const override
    {
        QSqlQuery q(TableSql(m_clients).database());
        q.setForwardOnly(true);
        q.prepare(
            QStringLiteral("SELECT Id FROM %1 WHERE Plate=? AND (Date<? OR (Date=? AND Id<?)) "
                           "ORDER BY Date DESC, Id DESC LIMIT ?")
                .arg(m_index.keyTable()));
        q.addBindValue(c.plate);
        q.addBindValue(c.date);
        q.addBindValue(c.date);
        q.addBindValue(c.rowId);
        q.addBindValue(limit);
        if (!q.exec())
            ClientIndex::fail(q, m_clients);
        std::vector<qint64> ids;
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
        return ids;
    }
    QString idColumn() const override { return QStringLiteral("rowid"); }

private:
    Table& m_clients;
    const ClientIndex& m_index;
};

// A server base: no index; the keys are made here from the records.
class ServerKeys final : public ClientKeySource
{
public:
    explicit ServerKeys(Table& clients)
        : m_clients(clients)
    {
    }
    // Reading every key here would hold the screen for a second at half a million clients.
    bool readWaits() const override { return true; }
    // Another station's change moves the table's count of them, which reads all the keys again.
    qint64 changeCount() const override { return m_clients.othersChangeCount(); }
    void readAll(ClientKeys* k) const override { read(k, 0); }
    bool readOne(qint64 id, std::string* plate, std::string* words, qint64* date) const override
    {
        ClientKeys one;
        read(&one, id);
        if (one.ids.empty())
            return false;
        *plate = std::string(one.plateOf(0));
        *words = std::string(one.wordsOf(0));
        *date = one.dates[0];
        return true;
    }
    Aside aside() const override
    {
        return {serverKeysSql(m_clients, false), fillServerKeys, m_clients.readerOpener()};
    }
    std::vector<qint64> earlierIds(const ClientPlate& c, int limit,
        const std::function<const ClientKeys&()>& keys) const override
    {
        // The rule of the index's query, over the keys in memory.
        const ClientKeys& k = keys();
        const std::string plate = c.plate.toStdString();
        const qint64 date = dateNumber(c.date);
        std::vector<size_t> rows;
        for (size_t r : k.rowsWithPlate(plate))
            if (!k.dead[r] && k.dates[r] >= 0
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
    QString idColumn() const override { return m_clients.idColumn(); }

private:
    void read(ClientKeys* k, qint64 onlyId) const
    {
        QSqlQuery q(TableSql(m_clients).database());
        q.setForwardOnly(true);
        q.prepare(serverKeysSql(m_clients, onlyId > 0));
        if (onlyId > 0)
            q.addBindValue(onlyId);
        if (!q.exec())
            ClientIndex::fail(q, m_clients);
        fillServerKeys(q, *k, nullptr);
    }

    Table& m_clients;
};

} // namespace

std::unique_ptr<ClientKeySource> ClientKeySource::make(Table& clients, const ClientIndex& index)
{
    if (BaseLocation::isServer(clients.databaseName()))
        return std::make_unique<ServerKeys>(clients);
    return std::make_unique<FileKeys>(clients, index);
}

} // namespace orvex
