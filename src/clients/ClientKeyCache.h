#pragma once

#include "clients/ClientKeySource.h"

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <vector>

namespace orvex {

class ClientIndex;
struct ClientKeys;
class Table;

// The search's keys of every client record, kept in memory and read whole once. A record this
// program stores or deletes changes its own key only (the table says which), and so does
// another station's whose notice names its rows (Table::othersChangedRows); any other write by
// another program or station reads them all again. The source of the keys is chosen at the first
// use after the table was (re)opened.
class ClientKeyCache : public QObject
{
    Q_OBJECT

public:
    ClientKeyCache(Table& clients, const ClientIndex& index);
    ~ClientKeyCache() override;

    const ClientKeySource& source() const;
    // The table was opened again (maybe on another base): a new source, no keys.
    void forget();

    // Starts reading every record's keys on a thread of its own (a read-only connection to the
    // client file, or a connection of its own to the server), so that the first keystroke finds
    // them in memory. Records stored meanwhile are noted and read again when the keys are
    // taken. Does nothing when the keys are in memory or being read.
    void loadAside();
    bool loaded() const { return m_keys != nullptr; }
    // Waits for a read started by loadAside and takes its keys.
    void take() const;
    // How many times the keys were read whole on this thread (the read aside not counted).
    int wholeReads() const { return m_wholeReads; }
    // The keys, current: read whole when never read or another writer changed the records.
    const ClientKeys& keys() const;
    // Whether the keys are in memory and current, or can be read here without a server's wait;
    // otherwise a read aside is started and keysArrived follows.
    bool atHand();

signals:
    // Keys read aside can be taken (on this object's thread).
    void keysArrived();

private:
    struct Loader;
    void keyChanged(qint64 id) const;
    void othersChangedRows(const std::vector<qint64>& ids);
    void stopLoader() const;

    Table& m_clients;
    const ClientIndex& m_index;
    mutable std::unique_ptr<ClientKeySource> m_source;
    mutable std::shared_ptr<ClientKeys> m_keys;
    mutable int m_loaderNumber = 0;
    mutable bool m_asideFailed = false; // the last read aside brought no keys
    mutable std::unique_ptr<Loader> m_loader;
    // Records stored or deleted while the loader reads: read again when its keys are taken.
    mutable std::vector<qint64> m_pending;
    mutable int m_wholeReads = 0;
    mutable bool m_loaderSawWhole = false; // another station's change named no rows meanwhile
    bool m_named = false; // the table's refresh in progress named its rows
    QMetaObject::Connection m_stored, m_deleted, m_othersRows, m_othersAll;
};

} // namespace orvex
