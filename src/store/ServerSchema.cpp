// The columns a table of a server base has besides its fields.
#include "store/ServerSchema.h"

namespace orvex {

namespace ServerSchema {

QString idColumn(const TableDef& def)
{
    // A hidden id wins even where the table also has a record number field.
    if (!def.hiddenId.isEmpty())
        return def.hiddenId;
    // The first AutoInc field in definition order is taken. Without one the name falls through to
    // the fixed one below.
    for (const FieldDef& f : def.fields)
        if (f.type == FieldType::AutoInc)
            return f.name;
    return QStringLiteral("Id");
}

QString rowVersionFunction()
{
    // IS NOT DISTINCT FROM counts two NULLs as equal, where a plain = would give NULL. An UPDATE
    // that leaves version 4 alone stores 5, while one that sets 5 itself keeps 5 and is not
    // counted twice.
    return QStringLiteral("CREATE OR REPLACE FUNCTION orvex_row_version() RETURNS trigger "
                          "LANGUAGE plpgsql AS $$ BEGIN IF NEW.%1 IS NOT DISTINCT FROM OLD.%1 "
                          "THEN NEW.%1 := OLD.%1 + 1; END IF; RETURN NEW; END $$")
        .arg(Schema::quoted(versionColumn()));
}

QString rowVersionTrigger(const QString& sqlName)
{
    // It has to fire BEFORE the update, because only then does the NEW row changed by the function
    // become the row that is stored.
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
    // An ALTER TABLE without any action is a syntax error, so a table without blob fields gets no
    // statement.
    if (columns.isEmpty())
        return {};
    return QStringLiteral("ALTER TABLE %1 %2")
        .arg(Schema::quoted(def.sqlName), columns.join(QStringLiteral(", ")));
}

QString rowsFunction()
{
    // The statement's rows as transition tables; the id column is the trigger's argument. No
    // notice when a statement changed no row. Put together without arg(): format() has %1$I.
    const auto count = [](const char* rows) {
        // The inner LIMIT reads at most one row more than may be named, which is enough to tell
        // "too many". With NamedRows at 100, a statement on 5000 rows gives n = 101 and sends the
        // table name alone, while one on 100 rows gives n = 100 and lists them. The doubled quotes
        // stand for single ones inside format()'s own literal.
        return QStringLiteral("EXECUTE format('SELECT count(*), string_agg(%1$I::text, '','') "
                              "FROM (SELECT %1$I FROM ")
            + QLatin1String(rows) + QStringLiteral(" LIMIT ") + QString::number(NamedRows + 1)
            + QStringLiteral(") s', TG_ARGV[0]) INTO n, ids;");
    };
    // Each transition table exists only for its own events, so the branch on TG_OP must come
    // before either name is read. The result of a statement-level AFTER trigger is ignored, hence
    // RETURN NULL on both ways out.
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION orvex_rows() RETURNS trigger LANGUAGE plpgsql AS $$ "
               "DECLARE n bigint; ids text; BEGIN IF TG_OP = 'DELETE' THEN ")
        + count("orvex_old") + QStringLiteral(" ELSE ") + count("orvex_new")
        + QStringLiteral(" END IF; IF n = 0 THEN RETURN NULL; END IF; PERFORM pg_notify('")
        + rowsChannel()
        + QStringLiteral("', TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME || CASE WHEN n <= ")
        + QString::number(NamedRows)
        + QStringLiteral(" THEN ':' || ids ELSE '' END); RETURN NULL; END $$");
}

QStringList rowsTriggerNames(const QString& sqlName)
{
    return {sqlName + QStringLiteral("_rows_insert"), sqlName + QStringLiteral("_rows_update"),
        sqlName + QStringLiteral("_rows_delete")};
}

QStringList rowsTriggers(const TableDef& def)
{
    // One trigger per event: a trigger with transition tables takes one event only.
    const QStringList names = rowsTriggerNames(def.sqlName);
    // Same order as rowsTriggerNames, and DELETE must stay at index 2: the loop picks the old rows
    // by that index, as a deletion has no new ones. The orvex_old and orvex_new aliases must match
    // those in rowsFunction.
    const char* const events[] = {"INSERT", "UPDATE", "DELETE"};
    QStringList sql;
    for (int i = 0; i < 3; ++i)
        sql << QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 TABLE "
                              "AS %5 FOR EACH STATEMENT EXECUTE FUNCTION orvex_rows('%6')")
                   .arg(Schema::quoted(names[i]), QLatin1String(events[i]),
                       Schema::quoted(def.sqlName), QLatin1String(i == 2 ? "OLD" : "NEW"),
                       QLatin1String(i == 2 ? "orvex_old" : "orvex_new"), idColumn(def));
    return sql;
}

QStringList upgradeStatements(const TableDef& def)
{
    // The order matters: a trigger can only be created once its function exists. Each statement
    // tolerates what is already there, so the list can be run again on a table that has part of
    // it.
    return QStringList {QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 text")
                            .arg(Schema::quoted(def.sqlName), Schema::quoted(postTokenColumn())),
               rowVersionFunction(), rowVersionTrigger(def.sqlName), rowsFunction()}
    + rowsTriggers(def);
}

} // namespace ServerSchema

} // namespace orvex
