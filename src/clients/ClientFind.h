#pragma once

#include "clients/ClientKeyCache.h"
#include "store/ClientIndex.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace orvex {

class Table;

// Looking for client records: the operator's search and a car's earlier visits. The index of a
// base folder (ClientIndex), the keys in memory (ClientKeyCache, over the source of keys the
// base has) and the queries over them here. Without the index (a write-protected base) the same
// queries read the records themselves: the same answers, slower.
class ClientFind : public QObject
{
    Q_OBJECT

public:
    static constexpr int Injectors = 6;
    static constexpr int CommentChars = ClientIndex::CommentChars;
    // The most earlier visits read; a car is not tested that often.
    static constexpr int VisitLimit = 500;

    explicit ClientFind(Table& clients);
    ~ClientFind() override;
    ClientFind(const ClientFind&) = delete;
    ClientFind& operator=(const ClientFind&) = delete;

    // Makes the index when the open client file lacks it (ClientIndex::ensure).
    // The log of changed keys beside it where it may be written (without it another
    // program's write reads every key again).
    bool ensureIndex()
    {
        if (!m_index.ensure())
            return false;
        m_index.ensureLog();
        return true;
    }
    bool hasIndex() const { return m_index.has(); }
    // The index of an older base is being made aside (ClientIndexBuild): until indexReady, the
    // search finds nothing, the earlier visits are not counted and no keys are read; reading
    // them from the records here would hold the screen as long as the making takes.
    bool ready() const { return !m_index.building(); }
    // The table was opened again (maybe on another file or base): ask again.
    void forget();

    // The keys read aside so that the first keystroke finds them in memory: at half a million
    // clients the read takes some 0.3 s from a file, 1 s from a server (ClientKeyCache).
    void loadKeysAside()
    {
        if (ready())
            m_keys.loadAside();
    }
    // Whether the keys are in memory (read aside and taken, or read by a search).
    bool keysLoaded() const { return m_keys.loaded(); }
    // Waits for a read started by loadKeysAside and takes its keys (a search does the same).
    void takeKeys() const { m_keys.take(); }
    // How many times the keys were read whole on this thread (the read aside not counted):
    // once at most while only this program writes.
    int wholeReads() const { return m_keys.wholeReads(); }

    struct Query
    {
        // Words the records must hold: the whole text, without its blanks, in the number plate,
        // or every word of it in the car, injector or comment. Case and the keyboard layout of
        // a plate's letters do not matter, and a text typed with the other layout switched on
        // finds what it would have found typed right (SearchKeys::otherLayouts; for a plate
        // only when it holds a letter no plate has). A text holding SearchKeys::KeyEnd (it can
        // only be pasted) finds nothing.
        QString text;
        QDate from; // the first day, none when null
        QDate to; // the last day, none when null
        bool isEmpty() const;
    };
    // The row ids of the matching records, in ascending order.
    std::vector<qint64> rowIds(const Query& query) const;
    // The same without waiting on a server base, for a list that follows other stations'
    // changes: when its keys are stale they are read aside and nullopt comes back;
    // keysArrived follows once they can be taken.
    std::optional<std::vector<qint64>> rowIdsAtHand(const Query& query);

    struct Visit
    {
        qint64 rowId = 0;
        QDateTime date;
        QString odometr;
        QString injector;
        std::array<int, Injectors> before {}; // PhA_1 .. PhA_6
        std::array<int, Injectors> after {}; // PhB_1 .. PhB_6
        std::array<double, Injectors> rx {}; // Rx1 .. Rx6
        // A stored flow that is no whole number (written by hand or by another program): it
        // reads 0 above and is flagged here, so a page can say so instead of showing nothing.
        std::array<bool, Injectors> beforeBroken {};
        std::array<bool, Injectors> afterBroken {};
    };
    // The records with the current record's number plate (as the search compares plates) that
    // are dated before it, the latest first; none for a record without a plate or a date.
    std::vector<Visit> earlierVisits(int limit = VisitLimit) const;
    // Their number alone, without reading them.
    int earlierVisitCount() const;
    // The same without waiting, for a screen that shows it at every move. A base folder answers
    // from its index. On a server base it is counted from the keys in memory; without them
    // (not read yet, or another station wrote since) they are read aside, the count is not
    // known (nullopt), and keysArrived follows once they can be taken.
    std::optional<int> earlierVisitCountAtHand();
    // Whether the keys are in memory and current, or can be read here without a server's wait
    // (a base folder); otherwise a read aside is started.
    bool keysAtHand();

signals:
    // Keys read aside can be taken: what was not known at hand can be asked again.
    void keysArrived();
    // The index made aside is done (or given up: the search then reads the records): the
    // search is ready.
    void indexReady();

private:
    ClientPlate current() const;
    std::vector<qint64> earlierIds(const ClientPlate& c, int limit) const;

    Table& m_clients;
    ClientIndex m_index;
    ClientKeyCache m_keys;
};

} // namespace orvex
