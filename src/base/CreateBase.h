#pragma once

#include "store/NewBase.h"

#include <QString>

#include <functional>

namespace orvex {

// Steps a caller may run while the new tables are still out of sight; a throw from either
// aborts the creation and leaves nothing behind.
struct CreateBaseSteps
{
    // After each table file is made, with its index in Schema::tables().
    std::function<void(int table)> afterTable;
    // Once the tables are made, with the folder that holds them, to fill them.
    std::function<void(const QString& folder)> fill;
};

// Creates the data folder (if needed) with the tables in WAL mode, empty but for the one
// settings row with the base colours (so a new operator does not see black curves). Refuses to
// touch a folder that already holds any of them. All or nothing: the tables are made in a
// temporary folder beside it and moved into place only when all are made, so a failure (a full
// disk) leaves no trace and a retry starts afresh.
// `dir` may also be a server URI (BaseLocation): the tables are then made in its empty
// database in one transaction, and `steps` are not run.
void createBase(const QString& dir, const CreateBaseSteps& steps = {});

// One table file at `path` (which must not be there), in WAL mode, marked with this program's
// format; `shown` is where the operator will find it (the hidden folder it is made in goes).
struct TableDef;
void createTableFile(const QString& path, const TableDef& def, const QString& shown);

// Creates the tables in the (empty) database at `uri`, all or nothing; refuses where any
// of them is there.
void createServerBase(const QString& uri);
// Drops the tables (and what createServerBase made with them) again: a copy that failed
// into tables it had just made.
void dropServerBase(const QString& uri);

} // namespace orvex
