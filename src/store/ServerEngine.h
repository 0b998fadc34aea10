#pragma once

#include "store/Engine.h"

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace orvex {

// Says when a server connection was lost and when it came back (the tables read their rows
// again then: other stations went on meanwhile), and when another station changed a table.
class ServerWatch : public QObject
{
    Q_OBJECT
signals:
    void lost();
    void restored();
    // Another station stored or deleted rows of the table its change notices name `tag`.
    void othersChanged(const QString& tag);
};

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
public:
    // Connects at once; a server that cannot be reached, a wrong password, a missing database
    // or role each throw their own TableError. `connection` names the Qt connection.
    ServerEngine(const QString& connection, const QString& uri);
    ~ServerEngine() override;
    ServerEngine(const ServerEngine&) = delete;
    ServerEngine& operator=(const ServerEngine&) = delete;

    const QString& uri() const { return m_uri; }
    QSqlDatabase database() const override;
    bool isServer() const override { return true; }
    Opened open(
        const TableDef& def, const QString& where, bool readOnly, QString* refusal) override;
    void close(const Opened&) override { }
    QString idColumn(const TableDef& def) const override;
    QString versionColumn() const override;
    QString insertKeyStatement(const QString& table, const QString& keyColumn) const override;
    QString returningId(const TableDef& def) const override;
    QString gridTextColumns(const QString& column) const override;
    QString byteLength(const QString& column) const override;
    Table::TextPrefix textHead(const Opened& table, const TableDef& def, const QString& column,
        qint64 rowId, qsizetype maxChars, const QString& where) const override;
    QString changeTag(const TableDef& def) const override;
    ServerWatch* watch() override { return m_watch.get(); }
    void statementsStart() override;
    void statementsEnd() override;
    bool reachable() const { return !m_lost; }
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
    // Gives an earlier version's table the post token and the row version trigger where this
    // role may.
    bool upgradeTable(const QString& sqlName);

    QString m_connection;
    QString m_uri;
    QString m_role;
    QString m_schema; // where the tables are, as the change notices name it
    QByteArray m_pingInfo; // how the prober reaches the server: no password
    std::unique_ptr<ServerWatch> m_watch = std::make_unique<ServerWatch>();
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
    QStringList m_notices; // tags read with a statement's answer, handed on queued
    bool m_noticesQueued = false;
};

// The columns a table has on a server besides its fields.
namespace ServerSchema {
// The channel every post and delete is told on, with "schema.table" as the payload.
inline QString changeChannel()
{
    return QStringLiteral("orvex_changed");
}
// The row id: the table's own hidden id or record number, else "Id".
QString idColumn(const TableDef& def);
inline QString versionColumn()
{
    return QStringLiteral("RowVer");
}
// The token each post stores with its row, by which a post whose commit answer was lost is
// found again.
inline QString postTokenColumn()
{
    return QStringLiteral("PostToken");
}
// The version a row has when it was just inserted.
constexpr qint64 FirstVersion = 1;
// Adds the token column to a table of a base made before it existed.
// What a table made by an earlier version gains on its first open by its owner: the post token
// column and the row version counted up by every writer.
QStringList upgradeStatements(const QString& sqlName);
// Statements that create the six tables with their indexes and the settings row; run in one
// transaction.
QStringList createStatements();
} // namespace ServerSchema

// Creates the six tables in the (empty) database at `uri`, all or nothing; refuses where any
// of them is there.
void createServerBase(const QString& uri);
// Drops the six tables (and what createServerBase made with them) again: a copy that failed
// into tables it had just made.
void dropServerBase(const QString& uri);

} // namespace orvex
