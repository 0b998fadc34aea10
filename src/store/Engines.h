#pragma once

#include <QString>

#include <memory>

namespace orvex {

class Engine;

// The one place that knows both engines. For a folder (any location that is no server URI):
// a SQLite connection `connection` whose main database is in memory, each table file attached
// to it; for a server URI: a connection `connection` to that server, connected at once (its
// failures throw the operator's words).
std::unique_ptr<Engine> makeEngine(const QString& location, const QString& connection);

// Opens a Qt connection `name` of its own to a server URI, with the time-outs the engine's
// connections have (a reader on another thread, an administrator's statements); the
// operator's words for why it failed, or empty. The connection stays registered either way.
QString openServerConnection(const QString& name, const QString& uri);

} // namespace orvex
