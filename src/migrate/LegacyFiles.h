#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace orvex {

struct TableDef;

// What the files of a folder are, for the base conversion: judged by the name before the first
// dot (any case) and by the first bytes, never by the extension.
namespace LegacyFiles {

struct Found
{
    const TableDef* def = nullptr;
    QString path; // the Paradox .db
    int records = 0; // as its header says
};

struct Scan
{
    std::vector<Found> legacy; // in the order of Schema::tables(), one per table at most
    // Tables of this terminal (SQLite files under one of the tables' names).
    QStringList current;
    // Why a table's files cannot be told apart (two Paradox tables under one name), per table.
    QStringList ambiguous;
    // Files named like a table's data file (".db" in any case) that are neither an SQLite nor a
    // Paradox table: an old table whose header is damaged, most likely.
    QStringList damaged;
};

// Reads the first bytes of each regular file whose name starts like one of the tables.
// Never throws; a folder that does not exist holds nothing.
Scan scan(const QString& dir);

// The table a file belongs to by its name: the name before the first dot, any case (an index
// "ot_car.PX", a secondary index "OT_CAR.X02", a blob file "ot_car.mb"); nullptr for none.
const TableDef* tableOfName(const QString& fileName);

// Every file of the folder that goes with the given tables (their .db, .mb, .px, .xnn, .ynn,
// .val, .tv, ...), and the old table layer's control files (PDOXUSRS.NET, PARADOX.LCK, ...),
// as names in the folder, sorted.
QStringList companions(const QString& dir, const std::vector<const TableDef*>& tables);

// The table layer's control files by name, any case.
bool isControlFile(const QString& fileName);

} // namespace LegacyFiles

} // namespace orvex
