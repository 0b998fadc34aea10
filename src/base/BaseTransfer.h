#pragma once

#include "store/TableError.h"

#include <QString>

#include <functional>

namespace orvex {

// Copies a whole base between any two places, a data folder or a server: the tables, each
// in its record order, every value as stored (ids, doubles, date-times, BLOBs byte for byte).
// The destination is made when it is not there (a new folder, or the tables in an empty server
// database) or may be an existing base that holds no records (its settings row is replaced).
// All or nothing: a failure part-way leaves the destination as it was (a new folder or new
// tables removed, rows inserted rolled back).
//
// The source is read as of one moment (one read transaction over its tables), on
// connections of the copy's own, slice by slice (by 64-bit id, negative ones included): memory
// does not grow with the base. On a server every statement keeps the terminal's time-outs, so a
// server that goes silent fails the copy within a few seconds. A folder a
// running terminal holds (BaseLock) is refused, and the copy holds the folders it reads and
// writes until it ends.
//
// Throws CopyRefused (nothing done) for bad places: the source itself, a source that is no
// base or cannot be read, a server that cannot be reached or refuses the role, a destination
// that holds records (any client, etalon, lookup value or station details; a settings row of
// colours and positions only is none) or only some of the tables, a folder in use, ids the
// destination cannot hold (a server's etalon number is 32 bits); TableError for a failure
// part-way, CommitUnanswered where the destination server never answered the final commit.
class CopyRefused : public TableError
{
public:
    using TableError::TableError;
};

struct BaseTransferProgress
{
    // After each table: its file name and the rows copied.
    std::function<void(const QString& table, int rows)> tableDone;
    // Where a table's copy stands, for a test that stops a server there: every row of it read
    // from the source (its queries not yet let go); every row written into the destination and
    // its id sequence set (its writer not yet let go).
    enum class Step { SourceRead, DestinationWritten };
    std::function<void(Step step, const QString& table)> reached;
};
void transferBase(
    const QString& from, const QString& to, const BaseTransferProgress& progress = {});

} // namespace orvex
