#pragma once

#include <QDateTime>
#include <QString>

namespace orvex::BaseRestore {

// The folder the current base is kept in when a copy replaces it: replaced-YYYYMMDD-HHMMSS in
// the base folder (with -2, -3 ... when that name is taken).
QString replacedFolder(const QString& baseDir, const QDateTime& when);

// A copy of the checked copy `copyDir` made inside the base folder (a hidden folder), so the
// swap is renames on one file system. Throws TableError (a full disk: nothing is left).
QString stage(const QString& copyDir, const QString& baseDir);

// With the tables closed: the six table files of the base (and any WAL beside them) go to
// replacedFolder(when), the staged ones take their place, and the staged folder goes. Either
// all of that happens or the base is as it was (a rename that fails is undone); throws
// TableError then. Returns the folder holding the former base.
QString swapIn(const QString& stagedDir, const QString& baseDir, const QDateTime& when);

// Drops a staged copy that will not be swapped in.
void discard(const QString& stagedDir);

} // namespace orvex::BaseRestore
