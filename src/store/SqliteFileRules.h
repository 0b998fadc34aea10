#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace orvex {

struct TableDef;

// The SQLite file rules: what the table layer needs to know about a table file and its companions
// (the WAL and the shared-memory index SQLite keeps beside it) before attaching it.
namespace SqliteFileRules {

QString walPath(const QString& tablePath);
QString shmPath(const QString& tablePath);

// Why records cannot be stored in the table: the file, its folder or a companion that this user
// may not write. Empty when they can.
QString whyReadOnly(const QString& tablePath);

// A companion left read-only by an earlier read-only start (SQLite gives it the table's mode)
// would refuse every write once the table is writable again: it gets the table's permissions
// back. Only our own files can be changed; anything else stays and is reported read-only.
void repairCompanions(const QString& tablePath);

// Whether the volume holding the table has too little room left for SQLite to work.
bool diskFull(const QString& tablePath);

// Whether the WAL holds records not yet copied into the table file (a run that was killed).
bool hasWalFrames(const QString& tablePath);

// The file: URI SQLite opens a table file by, never creating it: mode=rw, or read only. Read
// only and without WAL frames to read, it is immutable, so nothing is created beside it (a
// read-only index would block every later start), unless `othersWrite` says it may change
// meanwhile (a writable table of this program's).
QString fileUri(const QString& tablePath, bool readOnly, bool othersWrite = false);

// Opens the Qt connection `connection` (added here, removed by the caller) on one table file,
// read only (fileUri): nothing is written to it. Not open when it could not be (lastError says
// why).
QSqlDatabase openReadOnly(
    const QString& connection, const QString& tablePath, bool othersWrite = false);

// The operator's text for the read-only base, naming the file and the reason; its first line
// alone, and the line naming one file.
QString readOnlyMessage(const QString& tablePath, const QString& reason);
QString readOnlyHeading();
QString readOnlyFileLine(const QString& tablePath, const QString& reason);

// Why the file cannot be a table of `def`, found by reading it only: not a regular file, empty,
// not an SQLite file, cut short, or without the table and fields the program knows. Empty when
// it may be attached. Nothing is written to the file and nothing is created beside it (the
// index beside a table with unfinished WAL records is SQLite's own, as for any reader).
QString refusal(const QString& tablePath, const TableDef& def);

// A plain text for an SQLite failure, without the driver's own words ("Unable to fetch row");
// a full disk is named as such, also where SQLite only says "disk I/O error".
QString plainError(const QSqlError& error, const QString& tablePath);

} // namespace SqliteFileRules

} // namespace orvex
