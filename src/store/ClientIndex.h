#pragma once

#include <QString>
#include <QStringList>

class QSqlQuery;

namespace orvex {

class Table;

// The client file's search index, ot_klient_find: per record its number plate key, its words
// key (car, injector and the first CommentChars characters of the comment) and its date, kept
// by triggers in the same transaction as every insert, change and delete, whoever writes. New
// bases get it from createBase; an older base gets it the first time it is opened for writing.
// A server base has none: the search makes its keys from the records.
class ClientIndex
{
public:
    // The plate, car and injector are keyed by their first LineChars characters: one more than
    // a typed line holds.
    static constexpr int LineChars = 256;
    static constexpr int CommentChars = 1000;
    static const QString ClientTable;
    static const QString IndexTable;
    // Where an index made aside is filled before it takes its name.
    static const QString BuildTable;
    // The ids of the records whose keys changed, in order (Seq), whoever wrote them: a reader
    // that kept the keys in memory reads again only those written since it looked
    // (ClientKeySource::changedSince). The newest LogRows are kept.
    static const QString LogTable;
    static constexpr int LogRows = 4096;
    static QStringList logStatements(const QString& schema);

    // The SQL that makes the index in a client file whose tables are named with `schema`
    // ("" or an alias with its dot), and fills it from the records already there.
    static QStringList indexStatements(const QString& schema);
    // The keyed rows of `clientTable` read from the records themselves (no index): the same
    // columns as the index table (Id, Plate, Words, Date).
    static QString keyedRecords(const QString& clientTable);
    [[noreturn]] static void fail(const QSqlQuery& q, const Table& clients);
    // The index made on a connection of its own to the client file, in steps short enough for
    // the program's posts to go on between them (ClientIndexBuild): `start` once, `slice` until
    // it keys no more records (its second statement binds the last id keyed, then lastId reads
    // the new last one), `finish` once. Each in a transaction of its own.
    struct Build
    {
        QStringList start;
        QStringList slice;
        QString lastId;
        QString finish;
    };
    static Build buildStatements(int sliceRows);

    explicit ClientIndex(Table& clients)
        : m_clients(clients)
    {
    }

    // Makes the index when the open client file lacks it, in one transaction; false when it
    // cannot (the file is write-protected, or the index could not be made: the search then
    // reads the records). Throws TableError only when the client table is not open.
    bool ensure();
    bool has() const;
    // Being made aside for the open client file (ClientIndexBuild): the search is not ready.
    bool building() const;
    // The table was opened again (maybe on another file): ask again.
    void forget()
    {
        m_has = -1;
        m_hasLog = -1;
    }
    // Whether the client file has the log; ensureLog makes it where it may be written.
    bool hasLog() const;
    bool ensureLog();
    QString logTable() const;
    // Where the keyed rows are read, on the table's own connection and on one of its own to
    // the same file.
    QString keyTable() const;
    QString keyTableAside() const;

private:
    void keepInMemory() const;
    void renewTriggers();
    static constexpr int CacheKiB = 128 * 1024;

    Table& m_clients;
    mutable int m_has = -1;
    mutable int m_hasLog = -1;
};

} // namespace orvex
