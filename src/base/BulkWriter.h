#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QSqlError;

namespace orvex {

// Rows into one table in bulk, through one prepared INSERT on a connection its caller holds:
// the conversion of an earlier version's tables and the whole-base copy both write this way.
// With `rowsPerTransaction` the writer begins and commits a transaction each so many rows (a
// table being made, thrown away whole on a failure); with 0 the rows go into the caller's own
// transaction.
class BulkWriter
{
public:
    struct Link
    {
        QSqlDatabase db;
        // Runs one statement (on a server, under the engine's watch); none: runs it as it is.
        std::function<bool(const std::function<bool()>& statement)> watched;
        // Throws for a statement that failed; never returns.
        std::function<void(const QSqlError& error)> fail;
    };

    // `sqlTable` and `columns` quoted (Schema::quoted).
    BulkWriter(
        Link link, const QString& sqlTable, const QStringList& columns, int rowsPerTransaction = 0);
    // A transaction of the writer's own still open is rolled back.
    ~BulkWriter();
    BulkWriter(const BulkWriter&) = delete;
    BulkWriter& operator=(const BulkWriter&) = delete;

    // Inserts one row: a value per column, in the columns' order.
    void insert(const QVariant* row);
    // Commits the writer's open transaction, if any.
    void finish();
    // The rows inserted.
    int rows() const { return m_rows; }

private:
    bool run(const std::function<bool()>& statement) const;
    void exec(const QString& sql);

    Link m_link;
    std::optional<QSqlQuery> m_insert;
    int m_width;
    int m_perTransaction;
    int m_inTransaction = 0; // rows in the writer's open transaction
    bool m_open = false; // the writer's transaction is open
    int m_rows = 0;
};

} // namespace orvex
