#include "clients/ClientKeyCache.h"

#include "clients/ClientKeys.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <thread>
#include <utility>

namespace orvex {

// The keys read on a thread of their own, on a connection of its own that never writes.
struct ClientKeyCache::Loader
{
    std::thread thread;
    std::atomic<bool> stop {false};
    std::shared_ptr<ClientKeys> keys; // set by the thread; none when the read failed or stopped
    qint64 baseVersion = -1; // the source's change count when the read began
    qint64 logMark = -1; // and where its log of changed keys stood
    std::atomic<bool> done {false}; // the thread has ended: taking its keys waits for nothing

    ~Loader()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

ClientKeyCache::ClientKeyCache(Table& clients, const ClientIndex& index)
    : m_clients(clients)
    , m_index(index)
{
    // Whatever this program stores or deletes changes that record's key only.
    m_stored = QObject::connect(&clients, &Table::rowStored, [this](qint64 id) { keyChanged(id); });
    m_deleted
        = QObject::connect(&clients, &Table::rowDeleted, [this](qint64 id) { keyChanged(id); });
    // Another station's rows, named by its notice: their keys alone are read again.
    m_othersRows = QObject::connect(&clients, &Table::othersChangedRows,
        [this](const std::vector<qint64>& ids) { othersChangedRows(ids); });
    // A change that named no rows: all of them again.
    m_othersAll = QObject::connect(&clients, &Table::afterRefresh, [this] {
        if (std::exchange(m_named, false))
            return;
        if (m_loader)
            m_loaderSawWhole = true;
        else if (m_keys)
            m_keys->dataVersion = -1;
    });
}

void ClientKeyCache::othersChangedRows(const std::vector<qint64>& ids)
{
    m_named = true;
    if (m_loader) {
        m_pending.insert(m_pending.end(), ids.begin(), ids.end());
        return;
    }
    if (!m_keys || m_keys->dataVersion < 0)
        return; // read whole at the next search
    for (qint64 id : ids) {
        keyChanged(id);
        if (!m_keys)
            return; // a failed read: whole at the next search
    }
    // Every change told so far is in the table's rows: the keys are current again.
    m_keys->dataVersion = source().changeCount();
}

ClientKeyCache::~ClientKeyCache()
{
    for (const QMetaObject::Connection& c : {m_stored, m_deleted, m_othersRows, m_othersAll})
        QObject::disconnect(c);
    stopLoader();
}

const ClientKeySource& ClientKeyCache::source() const
{
    if (!m_source)
        m_source = ClientKeySource::make(m_clients, m_index);
    return *m_source;
}

void ClientKeyCache::forget()
{
    stopLoader();
    ++m_loaderNumber;
    m_source.reset();
    m_keys.reset();
    m_asideFailed = false;
}

void ClientKeyCache::stopLoader() const
{
    m_loader.reset();
    m_pending.clear();
    m_loaderSawWhole = false;
}

void ClientKeyCache::loadAside()
{
    if (m_keys || m_loader || !m_clients.isActive())
        return;
    ClientKeySource::Aside aside = source().aside();
    auto loader = std::make_unique<Loader>();
    loader->baseVersion = source().changeCount();
    loader->logMark = source().logMark();
    Loader* l = loader.get();
    const int number = ++m_loaderNumber;
    // Delivered queued; a loader forgotten or replaced meanwhile delivers nothing (one whose
    // keys a search took meanwhile still does: the count may be shown now).
    auto ready = [this, number] {
        if (m_loaderNumber == number)
            emit keysArrived();
    };
    // On a connection of the thread's own: a Qt connection belongs to the thread that opened it.
    loader->thread = std::thread([l, aside = std::move(aside), ready, self = this] {
        const QString connection = QStringLiteral("find-") + QUuid::createUuid().toString();
        {
            if (aside.connect(connection)) {
                QSqlDatabase db = QSqlDatabase::database(connection, false);
                QSqlQuery q(db);
                q.setForwardOnly(true);
                auto k = std::make_shared<ClientKeys>();
                if (q.exec(aside.sql) && aside.fill(q, *k, &l->stop))
                    l->keys = std::move(k);
                q.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(connection);
        l->done = true;
        QMetaObject::invokeMethod(self, ready, Qt::QueuedConnection);
    });
    m_pending.clear();
    m_loader = std::move(loader);
}

void ClientKeyCache::take() const
{
    if (!m_loader)
        return;
    m_loader->thread.join();
    std::shared_ptr<ClientKeys> k = std::move(m_loader->keys);
    const qint64 base = m_loader->baseVersion;
    const qint64 logMark = m_loader->logMark;
    std::vector<qint64> pending = std::move(m_pending);
    const bool sawWhole = m_loaderSawWhole;
    stopLoader();
    m_asideFailed = !k;
    if (!k)
        return; // the search reads them itself
    k->dataVersion = base;
    k->logMark = logMark;
    m_keys = std::move(k);
    for (qint64 id : pending) {
        keyChanged(id);
        if (!m_keys)
            return;
    }
    // Other stations' changes meanwhile all named their rows, read again just now.
    if (!sawWhole)
        m_keys->dataVersion = source().changeCount();
}

void ClientKeyCache::keyChanged(qint64 id) const
{
    if (m_loader) {
        m_pending.push_back(id);
        return;
    }
    if (!m_keys)
        return;
    ClientKeys& k = *m_keys;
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
        exists = source().readOne(id, &plate, &words, &date);
    } catch (const TableError&) {
        // Sent from inside a post: not the place to fail. The next search reads them all.
        m_keys.reset();
        return;
    }
    if (slot != None && exists && k.plateOf(slot) == plate && k.wordsOf(slot) == words
        && k.dates[slot] == date)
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

const ClientKeys& ClientKeyCache::keys() const
{
    take();
    const qint64 version = source().changeCount();
    if (m_keys && m_keys->dataVersion == version)
        return *m_keys;
    // Another writer: the records its log names, when it reaches back far enough.
    if (m_keys && m_keys->dataVersion >= 0) {
        qint64 mark = m_keys->logMark;
        std::vector<qint64> ids;
        if (source().changedSince(&mark, &ids)) {
            for (qint64 id : ids) {
                keyChanged(id);
                if (!m_keys)
                    break; // a failed read: all of them, below
            }
            if (m_keys) {
                m_keys->logMark = mark;
                m_keys->dataVersion = version;
                return *m_keys;
            }
        }
    }
    // Never read, or another writer changed the records: all of them again.
    auto k = std::make_shared<ClientKeys>();
    k->dataVersion = version;
    source().readAll(k.get());
    ++m_wholeReads;
    m_asideFailed = false;
    m_keys = std::move(k);
    return *m_keys;
}

bool ClientKeyCache::atHand()
{
    if (!source().readWaits())
        return true;
    // They are read aside, and used when they arrive.
    if (m_loader && !m_loader->done)
        return false;
    take();
    if (m_keys && m_keys->dataVersion != source().changeCount())
        m_keys.reset(); // another station wrote: all of them again, as a search would
    if (!m_keys) {
        // Not again after a failed read (the server gone): a search or a reopening retries.
        if (!m_asideFailed)
            loadAside();
        return false;
    }
    return true;
}

} // namespace orvex
