// The columns a table of a server base has besides its fields.
#include "store/ServerSchema.h"

namespace orvex {

namespace ServerSchema {

QString idColumn(const TableDef& def)
{
    if (!def.hiddenId.isEmpty())
        return def.hiddenId;
    for (const FieldDef& f : def.fields)
        if (f.type == FieldType::AutoInc)
            return f.name;
    return QStringLiteral("Id");
}

QString addPostTokenStatement(const QString& quotedTable)
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 text")
        .arg(quotedTable, Schema::quoted(postTokenColumn()));
}

} // namespace ServerSchema

} // namespace orvex
