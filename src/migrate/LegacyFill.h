#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace orvex {

class LegacyTable;

// Copies the records of one legacy table into a new, empty table file of the terminal, through
// a connection of its own (uniquely named, removed at the end), in transactions of a few hundred
// records. While it fills, the file has no journal and no syncs (a failure discards the whole
// file); at the end it is switched to WAL, as the table layer keeps its tables, and synced.
//
// The settings table's first record replaces the row a new base starts with; a lookup list
// keeps the first record of a duplicate key and skips a record without a key, each a finding.
// Without a path nothing is written: every value is read and checked all the same (dry run).
// `step(record)` is called after each record and may throw to stop.
struct LegacyFillResult
{
    int stored = 0;
    QStringList findings;
};
LegacyFillResult fillFromLegacy(
    const LegacyTable& legacy, const QString& path, const std::function<void(int record)>& step);

} // namespace orvex
