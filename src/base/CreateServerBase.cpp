// Creating and dropping the tables of a server base.
#include "base/CreateBase.h"
#include "store/BaseLocation.h"
#include "store/Engine.h"
#include "store/Engines.h"
#include "store/Schema.h"
#include "store/TableStatements.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <memory>

namespace orvex {

// Works in two phases on one connection: it asks for every table whether it is there, then makes
// them in a transaction. A failed question throws at once, as nothing has been changed yet; a
// failure in the transaction is kept in `error` and thrown after the rollback.
void createServerBase(const QString& uri)
{
    // A connection of the program's own kind: a server that stops answering is cut off as it
    // would be under the terminal.
    const std::unique_ptr<Engine> made
        = makeEngine(uri, QStringLiteral("createBase-") + QUuid::createUuid().toString());
    Engine& engine = *made;
    const QString shown = BaseLocation::shown(uri);
    // Runs one step while an Engine::Statements object lives and returns the step's result, so
    // each call to the server gets a watch of its own.
    const auto watched = [&](const auto& step) {
        const Engine::Statements statements(engine);
        return step();
    };
    QString error;
    {
        QSqlDatabase db = engine.database();
        QSqlQuery q(db);
        QStringList present;
        for (const TableDef& def : Schema::tables()) {
            // to_regclass gives null for a missing table rather than an error. It reads its text
            // as an identifier, so the name is bound in quotes; unquoted, PostgreSQL would fold it
            // to lower case.
            const bool there = watched([&] {
                q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
                q.addBindValue(Schema::quoted(def.sqlName));
                return q.exec() && q.next() && q.value(0).toBool();
            });
            // `there` is false both for a missing table and for a failed query; only the error
            // tells them apart.
            if (q.lastError().isValid())
                throw TableError(QStringLiteral("Таблицы не созданы, ничего не изменено.\nБаза: "
                                                "%1\n%2")
                                     .arg(shown, engine.errorText(q.lastError(), shown)));
            if (there)
                present << def.sqlName;
        }
        q.finish();
        if (!present.isEmpty())
            throw TableExists(QStringLiteral(
                "Таблица уже есть: база не создается поверх нее (Table already exists).\n"
                "База: %1, таблицы: %2")
                                  .arg(shown, present.join(QStringLiteral(", "))));
        // DDL is transactional on the server: all tables or none.
        QString code;
        if (!watched([&] { return db.transaction(); })) {
            error = engine.errorText(db.lastError(), shown);
        } else {
            for (const QString& sql : serverBaseStatements()) {
                // Stops at the first failure, since PostgreSQL refuses further statements in a
                // failed transaction until it is rolled back.
                if (!watched([&] { return q.exec(sql); })) {
                    code = q.lastError().nativeErrorCode();
                    error = engine.errorText(q.lastError(), shown);
                    break;
                }
            }
            q.finish();
            if (error.isEmpty() && !watched([&] { return db.commit(); }))
                error = engine.errorText(db.lastError(), shown);
            // Also reached when the commit fails. The result of the rollback is ignored, so the
            // error reported stays the first one.
            if (!error.isEmpty())
                watched([&] { return db.rollback(); });
        }
        // `code` is set only by a failed statement, so a failed begin or commit keeps its own
        // text. For these two codes the server's text stays in brackets behind the plainer reason.
        if (code == QLatin1String("42501") || code == QLatin1String("3F000"))
            error = QStringLiteral("роли не дано создавать таблицы (%1)").arg(error);
    }
    if (!error.isEmpty())
        throw TableError(QStringLiteral("Таблицы не созданы, ничего не изменено.\nБаза: %1\n%2")
                             .arg(shown, error));
}

// Runs each drop by itself, with no transaction, and ignores its result: one that fails does not
// keep the rest from being tried.
void dropServerBase(const QString& uri)
{
    try {
        const std::unique_ptr<Engine> made
            = makeEngine(uri, QStringLiteral("dropBase-") + QUuid::createUuid().toString());
        Engine& engine = *made;
        QSqlQuery q(engine.database());
        const auto drop = [&](const QString& sql) {
            const Engine::Statements statements(engine);
            q.exec(sql);
        };
        // Tables go before the functions: PostgreSQL will not drop a function that a trigger still
        // uses unless told to cascade, and a dropped table takes its triggers with it.
        for (const TableDef& def : Schema::tables())
            drop(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Schema::quoted(def.sqlName)));
        drop(QStringLiteral("DROP FUNCTION IF EXISTS orvex_changed()"));
        drop(QStringLiteral("DROP FUNCTION IF EXISTS orvex_row_version()"));
        drop(QStringLiteral("DROP FUNCTION IF EXISTS orvex_rows()"));
    } catch (const TableError&) {
        // Nothing to drop where nothing can be reached.
    }
}

} // namespace orvex
