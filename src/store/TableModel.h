#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <vector>

namespace orvex {

class Table;

// Grid rows over a Table: the stored records in table order, and while the table inserts,
// the new record as one more row at the end. Values are read in windows of rows, only for
// the grid's columns, so a grid over a large client table never reads its curves.
// Qt calls every method below from its views and signals, where an exception must not unwind:
// a TableError met there goes to its table's session's error sink instead, and the
// model answers with nothing (no rows, an empty value, a refused edit).
class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TableModel(Table& table, const QStringList& fieldNames, QObject* parent = nullptr);

    void setTitles(const QStringList& titles);
    // The grid row of the table's current record, or -1 on an empty table.
    int currentRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the table to the row, puts it into edit state and sets the field; false when the
    // field cannot take the value or the row left could not be posted.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    static constexpr int kWindow = 128;

private:
    void reset();
    void refresh();
    std::vector<int> columnIndexes() const;
    const std::vector<QVariant>& row(int r) const;

    Table& m_table;
    QStringList m_names;
    QStringList m_titles;
    std::vector<int> m_fieldIndexes;
    mutable QHash<int, std::vector<std::vector<QVariant>>> m_windows;
};

} // namespace orvex
