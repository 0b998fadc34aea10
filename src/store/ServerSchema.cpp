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

QString rowVersionFunction()
{
    return QStringLiteral("CREATE OR REPLACE FUNCTION orvex_row_version() RETURNS trigger "
                          "LANGUAGE plpgsql AS $$ BEGIN IF NEW.%1 IS NOT DISTINCT FROM OLD.%1 "
                          "THEN NEW.%1 := OLD.%1 + 1; END IF; RETURN NEW; END $$")
        .arg(Schema::quoted(versionColumn()));
}

QString rowVersionTrigger(const QString& sqlName)
{
    return QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE UPDATE ON %2 FOR EACH ROW EXECUTE "
                          "FUNCTION orvex_row_version()")
        .arg(Schema::quoted(sqlName + QStringLiteral("_version")), Schema::quoted(sqlName));
}

QString blobStorageStatement(const TableDef& def)
{
    QStringList columns;
    for (const FieldDef& f : def.fields)
        if (isBlobType(f.type))
            columns << QStringLiteral("ALTER COLUMN %1 SET STORAGE EXTERNAL")
                           .arg(Schema::quoted(f.name));
    if (columns.isEmpty())
        return {};
    return QStringLiteral("ALTER TABLE %1 %2")
        .arg(Schema::quoted(def.sqlName), columns.join(QStringLiteral(", ")));
}

QStringList upgradeStatements(const QString& sqlName)
{
    return {QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 text")
                .arg(Schema::quoted(sqlName), Schema::quoted(postTokenColumn())),
        rowVersionFunction(), rowVersionTrigger(sqlName)};
}

} // namespace ServerSchema

} // namespace orvex
