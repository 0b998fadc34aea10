#pragma once

#include "store/Schema.h"

#include <QString>

namespace orvex {

// The columns a table has on a server besides its fields.
namespace ServerSchema {
// The channel every post and delete is told on, with "schema.table" as the payload.
inline QString changeChannel()
{
    return QStringLiteral("orvex_changed");
}
// The channel a post or delete names its rows on: "schema.table:id,id,..." for up to
// NamedRows rows, "schema.table" alone (every row may have changed) for more. A station that
// listens to it skips the plain notice of a table that tells its rows.
inline QString rowsChannel()
{
    return QStringLiteral("orvex_rows");
}
constexpr int NamedRows = 100;
// The function that tells the rows, once per base, and its three triggers on every table.
QString rowsFunction();
QStringList rowsTriggers(const TableDef& def);
// The names of those triggers, by which a table's opening tells whether it has them.
QStringList rowsTriggerNames(const QString& sqlName);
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
// A writer that leaves the row version alone (psql, another tool) still counts it up, so that a
// station's post over its older reading is refused as after another station's post: the
// function once per base, the trigger on every table.
QString rowVersionFunction();
QString rowVersionTrigger(const QString& sqlName);
// Curve and photo columns kept out of line and uncompressed: doubles and JPEG do not compress,
// and trying costs a copy into the server a quarter of its time. Empty for a table without.
QString blobStorageStatement(const TableDef& def);
// What a table made by an earlier version gains on its first open by its owner: the post token
// column, the row version trigger and the triggers that name the changed rows.
QStringList upgradeStatements(const TableDef& def);
} // namespace ServerSchema

} // namespace orvex
