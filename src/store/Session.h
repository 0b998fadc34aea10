#pragma once

#include "store/TableErrorSink.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <vector>

namespace orvex {

class Engine;
class ServerEngine;
class SqliteEngine;

// The connections every table of the program shares: one SQLite connection whose main database
// is in memory, each opened table file attached to it under an alias of its own; and, for a base
// on a server, one connection to that server, made when it is first needed.
class Session
{
public:
    explicit Session(QString name = QStringLiteral("OTSession"));
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& name() const { return m_name; }
    void open();
    void close();
    bool isActive() const { return m_active; }
    // The SQLite connection.
    QSqlDatabase database() const;

    // Where the tables of a location live: the SQLite connection for a folder (the session
    // must be open), the server's connection for a URI, connected at the first call (throws
    // the operator's words when it cannot be).
    Engine& engineFor(const QString& location);
    // The server connection for the URI, or nullptr when it was not made.
    ServerEngine* server(const QString& uri) const;
    // Whether the engine is still one of this session's (closing the session ends them).
    bool holds(const Engine* engine) const;

    // Attaches an existing table file and returns its alias. Never creates the file: an
    // absent file is an error, and SQLite opens it with mode=rw. A table this user may not
    // write is attached read-only instead, and readOnlyReason says why.
    // `readOnly` attaches it read-only in any case (another installation's file, a CD): nothing
    // is written to it, and nothing is created beside it unless its WAL still holds records.
    QString attach(
        const QString& filePath, QString* readOnlyReason = nullptr, bool readOnly = false);
    void detach(const QString& alias);

    // Where its tables and their grid models report the errors they cannot throw; set by
    // whoever builds the session, before the first view asks anything.
    void setErrorSink(TableErrorSink sink) { m_errorSink = std::move(sink); }
    const TableErrorSink& errorSink() const { return m_errorSink; }
    void reportError(const QString& message) const noexcept
    {
        reportTableError(m_errorSink, message);
    }
    // Where the tables tell the operator what happened without anything failing (a post found
    // stored already); without one they are a qInfo.
    void setNoticeSink(TableErrorSink sink) { m_noticeSink = std::move(sink); }
    void reportNotice(const QString& message) const noexcept;

private:
    TableErrorSink m_errorSink;
    TableErrorSink m_noticeSink;
    QString m_name;
    bool m_active = false;
    int m_nextAlias = 1;
    int m_nextServer = 1;
    std::unique_ptr<SqliteEngine> m_sqlite;
    std::vector<std::unique_ptr<ServerEngine>> m_servers;
};

} // namespace orvex
