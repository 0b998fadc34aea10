/*
 * Picks the engine from the location: a server URI gives a ServerEngine, anything else a
 * SqliteEngine, which is not given the location here.
 */
#include "store/Engines.h"

#include "store/BaseLocation.h"
#include "store/server/ServerEngine_p.h"
#include "store/sqlite/SqliteEngine_p.h"

namespace orvex {

std::unique_ptr<Engine> makeEngine(const QString& location, const QString& connection)
{
    if (BaseLocation::isServer(location))
        return std::make_unique<ServerEngine>(connection, location);
    return std::make_unique<SqliteEngine>(connection);
}

QString openServerConnection(const QString& name, const QString& uri)
{
    return ServerEngine::connect(name, uri);
}

} // namespace orvex
