#pragma once

// The engine's own: only its sources and the factory (Engines.cpp) are built with this
// definition, so that nothing else, the cursor included, can lean on one engine.
#ifndef ORVEX_ENGINE_INTERNALS
#error "an engine's private header: include store/Engine.h and store/Engines.h instead"
#endif

#include "store/Engine.h"
#include "store/ServerSchema.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct pg_conn;

namespace orvex {

// libpq's handle of a connection of Qt's driver; null when it has none.
pg_conn* pgHandle(const QSqlDatabase& db);

// Tables of a PostgreSQL database through Qt's QPSQL driver, on a connection of their own.
// A lost connection fails each statement at once (the operator hears the server is
// unreachable) while a thread of its own asks the server, without blocking anyone, whether it
// answers again; then the connection is made anew. The same thread cuts the connection of a
// statement the server took and left unanswered for 3 s (a server frozen on a live machine,
// where neither the server's statement time-out nor TCP's give up).
// The engine listens for other stations' change notices itself, on the connection's socket:
// a connection the server closes while the station is idle (a restart) is found there at once,
// made anew once the server answers, and listened on again.
// Each table there has a row id, a row version and the token of its last post besides its
// fields (ServerSchema).
class ServerEngine final : public Engine
{
    Q_OBJECT
public:
    // Connects at once; a server that cannot be reached, a wrong password, a missing database
    // or role each throw their own TableError. `connection` names the Qt connection.
    ServerEngine(const QString& connection, const QString& uri);
    ~ServerEngine() override;
    ServerEngine(const ServerEngine&) = delete;
    ServerEngine& operator=(const ServerEngine&) = delete;

    const QString& uri() const { return m_uri; }
    bool hasFeature(Feature) const override { return true; }
    Opened open(
        const TableDef& def, const QString& where, bool readOnly, QString* refusal) override;
    void close(const Opened&) override { }
    QString idColumn(const TableDef& def) const override;
    QString versionColumn() const override;
    QString insertKeyStatement(const QString& table, const QString& keyColumn) const override;
    QString returningId(const TableDef& def) const override;
    QString gridTextColumns(const QString& column) const override;
    QString byteLength(const QString& column) const override;
    TextPrefix textHead(const Opened& table, const TableDef& def, const QString& column,
        qint64 rowId, qsizetype maxChars, const QString& where) const override;
    QString changeTag(const TableDef& def) const override;
    qint64 changeCount(const QString& handle, const TableDef& def) const override;
    ReaderOpener reader(const QString& where, bool fileReadOnly) const override;
    QString sqlName(const QString&, const QString& table) const override
    {
        return Schema::quoted(table);
    }
    void statementsStart() override;
    void statementsEnd() override;
    bool reachable() const override { return !m_lost; }
    std::optional<Executed> executeDirect(const QString& sql, const QVariantList& values) override;
    QString errorText(const QSqlError& error, const QString& where) const override;
    QString readOnlyMessage(const QString& where, const QString& reason) const override;

    // Opens a Qt connection `name` to the URI with the time-outs every connection has; the
    // operator's words for why it failed, or empty. The connection stays registered either way.
    static QString connect(const QString& name, const QString& uri);

private:
    void connectionLost() const;
    void reconnect();
    void probe();
    // LISTEN on the change channel and watch the socket; false when the connection failed.
    bool listen();
    void stopListening();
    // The socket is readable: notices, or the connection's end.
    void readSocket();
    // Hands on the notices libpq has read; `now` from the socket's handler, else queued (a
    // table operation is still unwinding).
    void passNotices(bool now);
    // One notice read off the connection, merged with those of its table not yet handed on.
    void note(const QString& channel, const QString& payload);
    // Gives an earlier version's table the post token and the row version trigger where this
    // role may.
    bool upgradeTable(const TableDef& def);

    QString m_uri;
    QString m_role;
    QString m_schema; // where the tables are, as the change notices name it
    QByteArray m_pingInfo; // how the prober reaches the server: no password
    mutable std::atomic<bool> m_lost {false};
    // The statements in progress on the GUI thread: until when the server has to answer, and
    // the socket the watch cuts when it does not (0: none in progress).
    int m_statementDepth = 0;
    std::atomic<qint64> m_answerBy {0};
    std::atomic<int> m_socket {-1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_prober;
    std::unique_ptr<QSocketNotifier> m_listener;
    // Notices read with a statement's answer, handed on queued: by tag, the rows they named
    // (none: any row may have changed).
    struct Notice
    {
        QString tag;
        std::vector<qint64> rows;
        bool whole = false;
    };
    std::vector<Notice> m_notices;
    // The tables whose rows triggers name the rows changed (opened here): their plain notice,
    // which an earlier version listens to, is skipped.
    QSet<QString> m_named;
    // Whether the table has the triggers that name its rows, given them where this role may.
    bool namesRows(const TableDef& def, bool writable);
    bool m_noticesQueued = false;
    // Other stations' changes told, by tag; each restore counts for every table.
    QHash<QString, qint64> m_changes;
    qint64 m_restores = 0;
    qint64 m_openings = 0; // a table's Opened::handle
};

} // namespace orvex
