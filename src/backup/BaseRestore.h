#pragma once

#include "base/BaseSwap.h"

#include <QDateTime>
#include <QString>

namespace orvex::BaseRestore {

// The folder the current base is kept in when a copy replaces it: replaced-YYYYMMDD-HHMMSS in
// the base folder (with -2, -3 ... when that name is taken).
QString replacedFolder(const QString& baseDir, const QDateTime& when);

// A copy of the checked copy `copyDir` made inside the base folder (a hidden folder), so the
// swap is renames on one file system. Throws TableError (a full disk: nothing is left).
QString stage(const QString& copyDir, const QString& baseDir);

// With the tables closed: the table files of the base (and any WAL beside them) go to
// replacedFolder(when), the staged ones take their place, and the staged folder goes, in one
// journaled move (BaseSwap): a kill or a power cut leaves the journal that the next start
// finishes with; a rename that fails undoes the move and throws TableError. `copyDir` is what
// the operator restored from (named if the move is finished later). Returns the folder holding
// the former base.
QString swapIn(const QString& stagedDir, const QString& baseDir, const QDateTime& when,
    const QString& copyDir = {}, const BaseSwap::Steps& steps = {});

// Drops a staged copy that will not be swapped in.
void discard(const QString& stagedDir);

} // namespace orvex::BaseRestore
