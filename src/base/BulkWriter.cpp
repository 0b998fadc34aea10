#include "base/BulkWriter.h"

#include <QSqlError>

namespace orvex {

BulkWriter::BulkWriter(
    Link link, const QString& sqlTable, const QStringList& columns, int rowsPerTransaction)
    : m_link(std::move(link))
    , m_insert(std::in_place, m_link.db)
    , m_width(int(columns.size()))
    , m_perTransaction(rowsPerTransaction)
{
    QStringList marks;
    for (int k = 0; k < m_width; ++k)
        marks << QStringLiteral("?");
    if (!run([&] {
            return m_insert->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(sqlTable, columns.join(QStringLiteral(", ")),
                                             marks.join(QStringLiteral(", "))));
        }))
        m_link.fail(m_insert->lastError());
}

BulkWriter::~BulkWriter()
{
    // Letting a prepared statement go is a round trip to a server (DEALLOCATE): watched too.
    run([&] {
        m_insert.reset();
        return true;
    });
    if (m_open) {
        QSqlQuery rollback(m_link.db);
        run([&] { return rollback.exec(QStringLiteral("ROLLBACK")); });
    }
}

bool BulkWriter::run(const std::function<bool()>& statement) const
{
    return m_link.watched ? m_link.watched(statement) : statement();
}

// As statements, not the driver's transaction calls: a failure keeps SQLite's own code (a full
// disk is said as one).
void BulkWriter::exec(const QString& sql)
{
    QSqlQuery q(m_link.db);
    if (!run([&] { return q.exec(sql); }))
        m_link.fail(q.lastError());
}

void BulkWriter::insert(const QVariant* row)
{
    if (m_perTransaction > 0 && !m_open) {
        exec(QStringLiteral("BEGIN"));
        m_open = true;
    }
    for (int k = 0; k < m_width; ++k)
        m_insert->bindValue(k, row[k]);
    // Finished under the watch: it waits for the server's last answer.
    QSqlError error;
    run([&] {
        if (!m_insert->exec())
            error = m_insert->lastError();
        m_insert->finish();
        return true;
    });
    if (error.isValid())
        m_link.fail(error);
    ++m_rows;
    if (m_open && ++m_inTransaction == m_perTransaction)
        finish();
}

void BulkWriter::finish()
{
    if (!m_open)
        return;
    exec(QStringLiteral("COMMIT"));
    m_open = false;
    m_inTransaction = 0;
}

} // namespace orvex
