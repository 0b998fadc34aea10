/*
 * Hands out the engines behind table locations: a single SQLite engine made by open(), and one
 * engine per server URI, made on demand by engineFor() and found again by engineAt(). The session
 * owns them all, so close() ends every engine reference it gave out.
 */
#include "store/Session.h"

#include "store/BaseLocation.h"
#include "store/Engine.h"
#include "store/Engines.h"
#include "store/TableError.h"

#include <algorithm>

namespace orvex {

Session::Session(QString name)
    : m_name(std::move(name))
{
}

Session::~Session()
{
    close();
}

void Session::open()
{
    if (m_sqlite)
        return;
    m_sqlite = makeEngine(QString(), m_name);
}

void Session::close()
{
    m_servers.clear();
    m_sqlite.reset();
}

QSqlDatabase Session::database() const
{
    if (!m_sqlite)
        throw TableError(QStringLiteral("Сеанс базы '%1' не открыт").arg(m_name));
    return m_sqlite->database();
}

Engine& Session::engineFor(const QString& location)
{
    if (!BaseLocation::isServer(location)) {
        database(); // throws while the session is not open
        return *m_sqlite;
    }
    if (Engine* s = engineAt(location))
        return *s;
    // A throwing makeEngine leaves the list untouched, so the next call tries again. The counter
    // runs on across close(), so connection names are not reused within a session.
    m_servers.push_back({location,
        makeEngine(location, QStringLiteral("%1-server-%2").arg(m_name).arg(m_nextServer++))});
    return *m_servers.back().engine;
}

Engine* Session::engineAt(const QString& location) const
{
    if (!BaseLocation::isServer(location))
        return m_sqlite.get();
    // URIs are compared as text, so two spellings of one server get two connections.
    for (const Server& s : m_servers)
        if (s.uri == location)
            return s.engine.get();
    return nullptr;
}

bool Session::holds(const Engine* engine) const
{
    // Without the null test, a closed session would claim to hold a null engine.
    if (engine && engine == m_sqlite.get())
        return true;
    return std::any_of(m_servers.begin(), m_servers.end(),
        [&](const Server& s) { return s.engine.get() == engine; });
}

void Session::reportNotice(const QString& message) const noexcept
{
    if (!m_noticeSink) {
        qInfo("%s", qUtf8Printable(message));
        return;
    }
    reportTableError(m_noticeSink, message);
}

} // namespace orvex
