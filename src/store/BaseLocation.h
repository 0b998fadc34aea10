#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// Where a base is: a folder of SQLite table files, or a PostgreSQL database named by a libpq
// URI (postgresql://user@host:port/db?sslmode=..., a Unix-socket folder as host included).
namespace BaseLocation {

bool isServer(const QString& location);

// The location as the operator and the logs may see it: a folder as an absolute native path,
// a URI without any password.
QString shown(const QString& location);

// A URI taken apart for Qt's driver. The password, when the URI carries one, is only ever
// handed to libpq; libpq's own means (~/.pgpass, PGPASSFILE, a service file) are the usual way.
struct ServerAddress
{
    QString host; // a name, an address or a socket folder; empty: libpq's default
    int port = -1;
    QString database;
    QString user;
    QString password;
    // Other libpq keywords given in the query (sslmode, service, options, ...), "key=value".
    QStringList options;
    QString error; // why the URI is not one, in Russian first
};
ServerAddress parse(const QString& uri);

} // namespace BaseLocation

} // namespace orvex
