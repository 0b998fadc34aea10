#pragma once

#include "store/Table.h"

#include <QSqlDatabase>
#include <QString>

namespace orvex {

// What a reader writing its own SQL beside a cursor gets of the table (the client search, the
// known etalons): the connection the table's statements run on, and the SQL name of a table in
// its file or base. The cursor hands these out through this gate alone.
class TableSql
{
public:
    explicit TableSql(const Table& table)
        : m_table(table)
    {
    }
    QSqlDatabase database() const { return m_table.database(); }
    QString name(const QString& table) const { return m_table.sqlName(table); }

private:
    const Table& m_table;
};

} // namespace orvex
