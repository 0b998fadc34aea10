#pragma once

#include "store/TableErrorSink.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <vector>

namespace orvex {

class Engine;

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
    bool isActive() const { return m_sqlite != nullptr; }
    // The SQLite connection.
    QSqlDatabase database() const;

    // Where the tables of a location live: the SQLite connection for a folder (the session
    // must be open), the server's connection for a URI, connected at the first call (throws
    // the operator's words when it cannot be).
    Engine& engineFor(const QString& location);
    // The engine of a location made already, or nullptr (a server not yet connected to, a
    // folder while the session is closed).
    Engine* engineAt(const QString& location) const;
    // Whether the engine is still one of this session's (closing the session ends them).
    bool holds(const Engine* engine) const;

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
    int m_nextServer = 1;
    struct Server
    {
        QString uri;
        std::unique_ptr<Engine> engine;
    };
    std::unique_ptr<Engine> m_sqlite;
    std::vector<Server> m_servers;
};

} // namespace orvex
