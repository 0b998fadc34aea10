#pragma once

#include <QString>

#include <functional>

namespace orvex {

// Copies a whole base between any two places, a data folder or a server: the six tables, each
// in its record order, every value as stored (ids, doubles, date-times, BLOBs byte for byte).
// The destination is made when it is not there (a new folder, or the tables in an empty server
// database) or may be an existing base that holds no records (its settings row is replaced).
// All or nothing: a failure part-way leaves the destination as it was (a new folder or new
// tables removed, rows inserted rolled back).
//
// Throws TableExists (refused, nothing done) for a destination that holds records or only some
// of the tables, or the source itself; TableError for anything else.
struct BaseCopyProgress
{
    // After each table: its file name and the rows copied.
    std::function<void(const QString& table, int rows)> tableDone;
};
void copyBase(const QString& from, const QString& to, const BaseCopyProgress& progress = {});

} // namespace orvex
