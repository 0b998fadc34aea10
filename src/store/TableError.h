#pragma once

#include <QString>
#include <QVariant>

#include <exception>
#include <utility>
#include <vector>

namespace orvex {

// The one error type of the table layer: missing files, unknown fields, wrong state, SQLite
// failures. The application catches it at its event-handler boundary and shows message().
class TableError : public std::exception
{
public:
    explicit TableError(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A commit the server took and never answered (the connection was lost on the way): the rows
// may be stored or not, and only reading them again tells. `table`: the file name of the table
// whose row it was, empty for a whole base.
class CommitUnanswered : public TableError
{
public:
    CommitUnanswered(QString message, QString table)
        : TableError(std::move(message))
        , m_table(std::move(table))
    {
    }
    const QString& table() const noexcept { return m_table; }

private:
    QString m_table;
};

// A post refused because another station changed or deleted the row since this one read it.
// Nothing was written; the row was read again, and what the operator typed is kept (here and
// in the table, Table::keptValues) to be applied again.
class TableConflict : public TableError
{
public:
    using Kept = std::vector<std::pair<QString, QVariant>>; // field name, stored value

    TableConflict(QString message, Kept kept, bool deleted, bool asked = false)
        : TableError(std::move(message))
        , m_kept(std::move(kept))
        , m_deleted(deleted)
        , m_asked(asked)
    {
    }
    const Kept& kept() const noexcept { return m_kept; }
    bool deleted() const noexcept { return m_deleted; }
    // The refusal is shown with the question of what to store (Table::setConflictsAsked):
    // nobody else shows it.
    bool asked() const noexcept { return m_asked; }

private:
    Kept m_kept;
    bool m_deleted;
    bool m_asked;
};

} // namespace orvex
