/*
 * Shows a table's records to Qt views through a cache of row windows. The table's signals drive
 * it: reset() resolves the field names to indexes again and drops the cache, while refresh() drops
 * only the cached values. data() takes a cell from the cache through row(), or from the live field
 * while its row is being edited, and setData() writes into the table, whose post then comes back
 * as a signal. An empty m_fieldIndexes, from a closed table or an unusable column, makes the model
 * report no rows.
 */
#include "store/TableModel.h"

#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "store/TableErrorSink.h"

namespace orvex {

namespace {
// With 128 rows to a window the cache holds at most 64 * 128 = 8192 rows.
constexpr int kMaxWindows = 64;
}

// The model keeps a reference to the table, so the table must outlive its use here. Until
// setTitles is called the field names serve as titles.
TableModel::TableModel(Table& table, const QStringList& fieldNames, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_names(fieldNames)
    , m_titles(fieldNames)
{
    connect(&table, &Table::afterOpen, this, &TableModel::reset);
    connect(&table, &Table::afterClose, this, &TableModel::reset);
    // An insert adds a row at the end and a cancel takes it away, so both need a full reset; a
    // post keeps the count and needs only refresh().
    connect(&table, &Table::afterInsert, this, &TableModel::reset);
    connect(&table, &Table::afterDelete, this, &TableModel::reset);
    connect(&table, &Table::afterCancel, this, &TableModel::reset);
    connect(&table, &Table::afterFilter, this, &TableModel::reset);
    connect(&table, &Table::afterRefresh, this, &TableModel::reset);
    connect(&table, &Table::afterPost, this, &TableModel::refresh);
    reset();
}

void TableModel::setTitles(const QStringList& titles)
{
    m_titles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, int(m_names.size()) - 1);
}

void TableModel::reset()
{
    // A column the grid cannot show leaves it empty; the program goes on.
    std::vector<int> indexes = reportingErrors(
        m_table.session().errorSink(), std::vector<int> {}, [this] { return columnIndexes(); });
    // The indexes are worked out before this point, so that an error is reported while the views
    // are not yet in the middle of a reset.
    beginResetModel();
    m_windows.clear();
    m_fieldIndexes = std::move(indexes);
    endResetModel();
}

// One blob field refuses the whole list: the exception discards the indexes gathered so far, and
// reset() falls back to none. A closed table gives an empty list without an error.
std::vector<int> TableModel::columnIndexes() const
{
    std::vector<int> indexes;
    if (m_table.isActive()) {
        for (const QString& name : m_names) {
            const Field& f = m_table.FieldByName(name);
            if (isBlobType(f.dataType()))
                throw TableError(
                    QStringLiteral("Поле %1 нельзя показать в таблице на экране").arg(name));
            indexes.push_back(f.index());
        }
    }
    return indexes;
}

void TableModel::refresh()
{
    // A post either changed values or turned the new row into a stored one: the row count the
    // view knows stays right, only the values are read again.
    m_windows.clear();
    // The 0 is a dummy result, since reportingErrors needs a value to return. With no rows nothing
    // is emitted, as there is no last cell to name.
    reportingErrors(m_table.session().errorSink(), 0, [this] {
        if (const int rows = rowCount(); rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
        return 0;
    });
}

int TableModel::currentRow() const
{
    if (!m_table.isActive())
        return -1;
    // The new row stands after the stored ones: with 5 records they are rows 0 to 4 and it is row
    // 5. Otherwise recNo() counts from 1, so record 3 is row 2.
    if (m_table.state() == Table::State::Insert)
        return m_table.recordCount();
    return m_table.recNo() - 1;
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_table.isActive() || m_fieldIndexes.empty())
        return 0;
    return reportingErrors(m_table.session().errorSink(), 0, [this] {
        return m_table.recordCount() + (m_table.state() == Table::State::Insert ? 1 : 0);
    });
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

// Finds the window of a row, reading it on first use: row 300 is in window 2, which starts at row
// 256, at offset 44. The reference points into the cache and must not be kept past the next call
// or signal that can change m_windows.
const std::vector<QVariant>& TableModel::row(int r) const
{
    const int w = r / kWindow;
    auto it = m_windows.find(w);
    if (it == m_windows.end()) {
        // A full cache is emptied as a whole instead of tracking which window was used last; the
        // visible rows are simply read again.
        if (m_windows.size() >= kMaxWindows)
            m_windows.clear();
        auto rows
            = reportingErrors(m_table.session().errorSink(), std::vector<std::vector<QVariant>> {},
                [&] { return m_table.readRows(w * kWindow, kWindow, m_fieldIndexes); });
        // A window that cannot be read shows empty cells until the next refresh, so that a
        // view painting it does not report the same error for every cell.
        if (rows.empty())
            rows.assign(kWindow, std::vector<QVariant>(m_fieldIndexes.size()));
        it = m_windows.insert(w, std::move(rows));
    }
    return (*it)[r - w * kWindow];
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return reportingErrors(m_table.session().errorSink(), QVariant(), [&] {
        Field& field = m_table.fields(m_fieldIndexes.at(index.column()));
        // The row being edited shows its unposted values.
        if (index.row() == currentRow() && m_table.state() != Table::State::Browse)
            return QVariant(field.AsString());
        return QVariant(Field::displayText(field.dataType(), row(index.row())[index.column()]));
    });
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // setTitles may give fewer titles than there are columns; the rest get an empty header.
    return section < m_titles.size() ? m_titles[section] : QVariant();
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= int(m_fieldIndexes.size()))
        return Qt::NoItemFlags;
    return reportingErrors(m_table.session().errorSink(), Qt::ItemFlags(Qt::NoItemFlags), [&] {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // An AutoInc field gets its number from the database, so its cells can be selected but not
        // edited.
        if (m_table.fields(m_fieldIndexes[index.column()]).dataType() != FieldType::AutoInc)
            f |= Qt::ItemIsEditable;
        return f;
    });
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rowCount())
        return false;
    return reportingErrors(m_table.session().errorSink(), false, [&] {
        // Moving comes before Edit(), because leaving a row may post it, and that can fail; the
        // exception then ends the edit here with false and the new value is not set.
        if (index.row() != currentRow())
            m_table.setRecNo(index.row() + 1);
        m_table.Edit();
        // at(): leaving the row may have reset the model.
        const int field = m_fieldIndexes.at(index.column());
        // What the cell showed is what the post is weighed against (a text only when whole).
        if (const QVariant shown = row(index.row()).at(std::size_t(index.column()));
            shown.toString().size() < Table::GridTextChars)
            m_table.noteShown(field, shown);
        // Sets the field without posting it. If the text is refused, dataChanged is not emitted
        // and the result is false, but the table stays in the state Edit() put it in.
        m_table.fields(field).setAsString(value.toString());
        emit dataChanged(index, index);
        return true;
    });
}

} // namespace orvex
