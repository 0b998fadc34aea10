#pragma once

#include "store/Schema.h"

#include <QString>
#include <QStringList>

namespace orvex {

// The columns a table has on a server besides its fields.
namespace ServerSchema {
// The channel every post and delete is told on, with "schema.table" as the payload.
inline QString changeChannel()
{
    return QStringLiteral("orvex_changed");
}
// The row id: the table's own hidden id or record number, else "Id".
QString idColumn(const TableDef& def);
inline QString versionColumn()
{
    return QStringLiteral("RowVer");
}
// The token each post stores with its row, by which a post whose commit answer was lost is
// found again.
inline QString postTokenColumn()
{
    return QStringLiteral("PostToken");
}
// The version a row has when it was just inserted.
constexpr qint64 FirstVersion = 1;
// Adds the token column to a table of a base made before it existed.
QString addPostTokenStatement(const QString& quotedTable);
// Statements that create the six tables with their indexes and the settings row; run in one
// transaction.
QStringList createStatements();
} // namespace ServerSchema

// Creates the six tables in the (empty) database at `uri`, all or nothing; refuses where any
// of them is there.
void createServerBase(const QString& uri);
// Drops the six tables (and what createServerBase made with them) again: a copy that failed
// into tables it had just made.
void dropServerBase(const QString& uri);

} // namespace orvex
