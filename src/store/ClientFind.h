#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

class Table;

// Looking for client records: the operator's search and a car's earlier visits, the one place
// that knows how (a server base gets its own form of these two queries here).
//
// The client file holds a small index table beside the records, ot_klient_find: per record its
// number plate key, its words key (car, injector and the first CommentChars characters of the
// comment) and its date, kept by triggers in the same transaction as every insert, change and
// delete, whoever writes. New bases get it from createBase; an older base gets it the first
// time it is opened for writing. Without it (a write-protected base) the same queries read the
// records themselves: the same answers, slower.
class ClientFind
{
public:
    static constexpr int Injectors = 6;
    static constexpr int CommentChars = 1000;
    // The most earlier visits read; a car is not tested that often.
    static constexpr int VisitLimit = 500;

    // The SQL that makes the index in a client file whose tables are named with `schema`
    // ("" or an alias with its dot), and fills it from the records already there.
    static QStringList indexStatements(const QString& schema);

    explicit ClientFind(Table& clients);
    ~ClientFind();
    ClientFind(const ClientFind&) = delete;
    ClientFind& operator=(const ClientFind&) = delete;

    // Makes the index when the open client file lacks it, in one transaction; false when it
    // cannot (the file is write-protected, or the index could not be made: the search then
    // reads the records). Throws TableError only when the client table is not open.
    bool ensureIndex();
    bool hasIndex() const;
    // The table was opened again (maybe on another file): ask again whether it has the index.
    void forget();

    // Starts reading every record's keys on a thread of its own (a read-only connection to the
    // client file, or a connection of its own to the server), so that the first keystroke finds
    // them in memory: at half a million clients the read takes some 0.3 s from a file, 1 s from
    // a server. Records stored meanwhile are noted and read again when the keys are taken. Does
    // nothing when the keys are in memory or being read.
    void loadKeysAside();
    // Whether the keys are in memory (read aside and taken, or read by a search).
    bool keysLoaded() const { return m_keys != nullptr; }
    // Waits for a read started by loadKeysAside and takes its keys (a search does the same).
    void takeKeys() const;
    // How many times the keys were read whole on this thread (the read aside not counted):
    // once at most while only this program writes.
    int wholeReads() const { return m_wholeReads; }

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
    // changes: when its keys are stale they are read aside and nullopt comes back; the
    // callback of setKeysArrived runs once they can be taken.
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
    // known (nullopt), and the callback of setKeysArrived runs once they can be taken.
    std::optional<int> earlierVisitCountAtHand();
    // Whether the keys are in memory and current, or can be read here without a server's wait
    // (a base folder); otherwise a read aside is started.
    bool keysAtHand();
    // Runs on this object's thread when keys read aside are ready to be taken.
    void setKeysArrived(std::function<void()> arrived) { m_arrived = std::move(arrived); }

private:
    struct Current
    {
        QString plate;
        QString date;
        qint64 rowId = 0;
        bool usable = false;
    };
    // The keys of every record in memory, read whole from the index once: a keystroke then
    // costs a scan of some 40 MB at half a million clients, not a query over every row. A
    // record this program stores or deletes changes its own key only (the table says which);
    // a write by another program (SQLite's data_version) reads them all again.
    struct Keys
    {
        std::vector<qint64> ids;
        std::string plates, words; // each record's key, then a 0x01 byte
        std::vector<size_t> plateEnd, wordsEnd; // where each record's key ends
        std::vector<qint64> dates; // yyyyMMddhhmmss, -1 without a date
        // A changed record's old key stays in the strings, marked dead; its new key goes to
        // the end. The first `ordered` rows are in ascending id order, the rest as they came.
        std::vector<char> dead;
        size_t ordered = 0;
        size_t deadCount = 0;
        qint64 dataVersion = -1;
        void append(qint64 id, const std::string& plate, const std::string& words, qint64 date);
        // Without the dead rows, in id order again.
        void compact();
    };
    struct Loader;
    const Keys& keys() const;
    // A server base's keys made from its records (one record's when `onlyId` is given).
    void serverKeys(Keys* k, qint64 onlyId = 0) const;
    qint64 dataVersion() const;
    // The current key of one record from the base, false when it is gone.
    bool readKey(qint64 id, std::string* plate, std::string* words, qint64* date) const;
    void keyChanged(qint64 id) const;
    void stopLoader() const;
    // Reads every key with `sql` on a thread, over the connection `connect` opens by the name
    // it is given (false: none opened, the search reads the keys itself).
    void startLoader(const QString& sql, bool server, std::function<bool(const QString&)> connect);
    Current current() const;
    void keepIndexInMemory() const;
    static constexpr int IndexCacheKiB = 128 * 1024;
    std::vector<qint64> earlierIds(const Current& c, int limit) const;

    Table& m_clients;
    mutable int m_hasIndex = -1;
    mutable std::shared_ptr<Keys> m_keys;
    // Where a loader's "ready" is delivered, on this object's thread; outlives the loaders.
    QObject m_arrivals;
    std::function<void()> m_arrived;
    mutable int m_loaderNumber = 0;
    mutable bool m_asideFailed = false; // the last read aside brought no keys
    mutable std::unique_ptr<Loader> m_loader;
    // Records stored or deleted while the loader reads: read again when its keys are taken.
    mutable std::vector<qint64> m_pending;
    mutable int m_wholeReads = 0;
    QMetaObject::Connection m_stored, m_deleted;
};

} // namespace orvex
