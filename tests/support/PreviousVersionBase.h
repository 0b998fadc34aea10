#pragma once

#include "StoreFixture.h"
#include "store/BaseLocation.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

// A base of the previous version of the program, made from one of this version by taking away
// what came later (the schema's `since` marks); the tests that use it check first that it has
// the first version's layout, field count by field count.
namespace orvex::test {

// The first version's tables, as its program made them: the field count of each, and no norms.
inline const std::pair<const char*, int> FirstVersion[] = {{"ot_klient.DB", 62}, {"ot_car.DB", 1},
    {"ot_inj.DB", 1}, {"ot_comment.DB", 1}, {"ot_etalon.db", 15}, {"ot_orvex.DB", 11}};

inline bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// A base of this version turned into the previous version's: the norms table and the later
// fields dropped, the format marks taken off (the first version wrote none).
inline bool makePreviousVersion(const QString& location, const QString& schema = {})
{
    bool ok = true;
    if (BaseLocation::isServer(location)) {
        for (const TableDef& def : Schema::tables()) {
            const QString table = schema + u'.' + def.sqlName;
            if (def.since > 1) {
                ok = ok && serverAdminExec(QStringLiteral("DROP TABLE %1").arg(table));
                continue;
            }
            for (const FieldDef& f : def.fields)
                if (f.since > 1)
                    ok = ok
                        && serverAdminExec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                               .arg(table, Schema::quoted(f.name)));
            ok = ok && serverAdminExec(QStringLiteral("COMMENT ON TABLE %1 IS NULL").arg(table));
        }
        return ok;
    }
    for (const TableDef& def : Schema::tables()) {
        const QString path = QDir(location).filePath(def.fileName);
        if (def.since > 1) {
            ok = ok && QFile::remove(path);
            continue;
        }
        const QString name = QStringLiteral("downgrade-") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ok = ok && db.open();
            for (const FieldDef& f : def.fields)
                if (f.since > 1)
                    ok = ok
                        && exec(db,
                            QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                .arg(def.sqlName, Schema::quoted(f.name)));
            ok = ok && exec(db, QStringLiteral("PRAGMA user_version = 0"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    return ok;
}

inline QStringList firstVersionLayout()
{
    QStringList out;
    for (auto [file, fields] : FirstVersion)
        out << QStringLiteral("%1: %2").arg(QLatin1String(file)).arg(fields);
    return out;
}

} // namespace orvex::test
