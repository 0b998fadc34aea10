#pragma once

#include <QStringList>

namespace orvex {

struct TableDef;

// Where a table is made: a file of its own, or a server base.
enum class SqlDialect { File, Server };

// The statements that make a table of Schema in a dialect, after the one description: its
// columns with the dialect's types, its row id (a file's hidden id, a server's id column), on a
// server the row version, the post token and the change trigger, in a file the order index and
// the client search's index; the settings row with the base colours in both.
// The table carries the base format it was made in (Schema::Format): a file its
// `PRAGMA user_version`, a server table its comment (formatMark).
QStringList tableStatements(const TableDef& def, SqlDialect dialect);

// The statement that marks a table as of `format`: a file's user_version, a server table's
// comment "orvex-format N"; both go with the table into a copy, a backup and a dump.
QString formatStatement(const TableDef& def, SqlDialect dialect, int format);

// The statements that make the tables in a server base, run in one transaction.
QStringList serverBaseStatements();

} // namespace orvex
