#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// Where a base is: a folder of SQLite table files, or a PostgreSQL database named by a libpq
// URI (postgresql://user@host:port/db?sslmode=..., a Unix-socket folder as host included).
// A password belongs in ~/.pgpass (or PGPASSFILE, a service file), never in the URI: a URI on a
// command line is visible to everyone on the machine.
namespace BaseLocation {

bool isServer(const QString& location);

// The location as the operator and the logs may see it: a folder as an absolute native path,
// a URI without any secret: no password in the user part, no password or sslpassword in the
// query (in any case), the value of any other parameter this program does not know as
// harmless replaced by "…", and only "postgresql://…" for a URI that cannot be taken apart
// without guessing (an unencoded @, / or ? in the user part).
QString shown(const QString& location);

// Whether the location carries a password or another secret (or may: a parameter this program
// does not know as harmless, a mis-encoded user part).
bool hasSecret(const QString& location);

// `text` with the location's secrets in it (the raw location, its passwords, encoded or not)
// replaced: for words that come from elsewhere, such as libpq's.
QString withoutSecrets(const QString& text, const QString& location);

// Overwrites, in the program's own argument strings, every location that carries a secret
// with its shown form, so that ps no longer lists it; the arguments must have been read
// before. Returns the warning to print when it found one (a password was visible meanwhile),
// else nothing.
QString hideInArguments(int argc, char** argv);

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
    QString error; // why the URI is not one, in Russian first; never holding a secret
};
ServerAddress parse(const QString& uri);

} // namespace BaseLocation

} // namespace orvex
