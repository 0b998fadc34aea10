#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSqlQuery;

namespace orvex {

class ClientIndex;
struct ClientKeys;
class Table;

// The current record as the earlier visits compare it.
struct ClientPlate
{
    QString plate;
    QString date;
    qint64 rowId = 0;
    bool usable = false;
};

// Where the search's keys come from, chosen once when the search is built over an open client
// table: a base folder's index (or its records, without one), or a server's records keyed here.
class ClientKeySource
{
public:
    // Reads the rows of a query into the keys; false when stopped half way.
    using Fill = bool (*)(QSqlQuery& q, ClientKeys& k, const std::atomic<bool>* stop);
    // What a thread of its own needs to read every key: the query, how its rows become keys,
    // and a connection of its own opened by the name it is given (false: none opened).
    struct Aside
    {
        QString sql;
        Fill fill = nullptr;
        std::function<bool(const QString&)> connect;
    };

    static std::unique_ptr<ClientKeySource> make(Table& clients, const ClientIndex& index);
    virtual ~ClientKeySource() = default;

    // Whether reading every key here waits on a server: the answers at hand read them aside.
    virtual bool readWaits() const = 0;
    // Changes when another writer changed the records: the keys are then read again.
    virtual qint64 changeCount() const = 0;
    virtual void readAll(ClientKeys* k) const = 0;
    // The current key of one record, false when it is gone.
    virtual bool readOne(qint64 id, std::string* plate, std::string* words, qint64* date) const = 0;
    virtual Aside aside() const = 0;
    // Where the log of changed keys stands now (-1: the source keeps none), taken before the
    // keys are read; changedSince then gives the records whose keys changed after it, whoever
    // wrote them, and moves the mark on; false when it cannot tell (no log, or the log no
    // longer reaches back that far): every key is read again.
    virtual qint64 logMark() const { return -1; }
    virtual bool changedSince(qint64* /*mark*/, std::vector<qint64>* /*ids*/) const
    {
        return false;
    }
    // The records with `c`'s plate dated before it, the latest first; `keys` gives the keys in
    // memory where the source answers from them.
    virtual std::vector<qint64> earlierIds(
        const ClientPlate& c, int limit, const std::function<const ClientKeys&()>& keys) const = 0;
    // The column that names a client row in a query of the records.
    virtual QString idColumn() const = 0;
};

} // namespace orvex
