#pragma once

#include <QColor>
#include <QTableView>

#include <optional>
#include <vector>

class QMenu;

namespace orvex {

class GridRules;
class Table;
class TableModel;

// A grid over a table of the table layer (a TableModel of its columns). Its current row and the
// table's cursor follow each other both ways. A right click never moves the current row: it
// opens the clicked column's menu (or the grid's own) over the row that is current. Records are
// never created from the keyboard (Insert, Down past the last row); existing cells are edited in
// place unless their column is read-only.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString title;
        int width = -1; // -1: the default width
        bool readOnly = false; // fixed in the column settings
        QMenu* menu = nullptr; // shown by a right click on this column; null: the grid's menu
        int maxLength = 0; // the longest text typed into a cell; 0: the editor's own limit
    };
    struct CellColours
    {
        QColor background;
        QColor text;
    };
    // The record grids' colours: the current cell sky blue (grey while the record is locked),
    // odd records on light grey.
    static inline const QColor SkyBlue {166, 202, 240};
    static inline const QColor Gray {128, 128, 128};
    static inline const QColor LightGrey {234, 234, 234};
    // Those colours for a cell of 0-based `row`: what a record grid's cellColours returns.
    static CellColours recordColours(int row, bool current, bool editable = true)
    {
        if (current)
            return {editable ? SkyBlue : Gray, Qt::black};
        return {row % 2 == 0 ? LightGrey : QColor(Qt::white), Qt::black};
    }

    // Rules that paint every cell in recordColours and leave editing to Column::readOnly.
    static const GridRules& recordRules();

    explicit DBGrid(Table& table, QWidget* parent = nullptr);

    void setColumns(const std::vector<Column>& columns);
    const std::vector<Column>& columns() const { return m_columns; }
    // A grid wider than its design by `extra` pixels: the columns share them in proportion to
    // their design widths, so the grid keeps its look and stays filled.
    void widenColumns(int extra);
    TableModel& tableModel() const { return *m_model; }
    Table& table() const { return m_table; }

    // The menu of columns without their own (may be an empty menu: nothing pops up then).
    void setGridMenu(QMenu* menu);
    // What the owner decides cell by cell (not owned; it must outlive the grid or be unset);
    // without rules only Column::readOnly holds and the style paints every cell.
    void setRules(const GridRules* rules);
    const GridRules* rules() const { return m_rules; }

    // Hands a cell being typed into to its field, as leaving the cell would: a close or the
    // report must not lose or miss what the operator typed.
    void commitOpenEditor();

    // The menu a right click at `pos` (viewport coordinates) opens, for tests; null when none.
    QMenu* menuAt(const QPoint& pos) const;

signals:
    // A right click asked for `menu` at the global point; emitted before it pops up.
    void menuRequested(QMenu* menu, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // While a cell is typed into, another station's change waits (Table::setViewEditing): the
    // rows read again would close the editor and lose what is typed.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void editorDestroyed(QObject* editor) override;

private:
    // Puts the view's current cell on the table's current row.
    void followCursor();
    bool isReadOnly(int column) const;
    void editorGone();

    Table& m_table;
    const GridRules* m_rules = nullptr;
    TableModel* m_model = nullptr;
    std::vector<Column> m_columns;
    QMenu* m_gridMenu = nullptr;
    bool m_following = false;
    int m_column = 0; // kept across model resets, which lose the current index
};

// What a grid asks its owner as it edits and paints. Both may read the table; an error they
// throw goes to the table's error sink, and the grid then refuses the edit or keeps its look.
class GridRules
{
public:
    virtual ~GridRules() = default;
    // Asked each time an in-place edit would start in a column (besides Column::readOnly).
    virtual bool columnReadOnly(int /*column*/) const { return false; }
    // The colours of a data cell; nullopt keeps the grid's defaults. `row` is the 0-based grid
    // row, `current` whether it is the current cell.
    virtual std::optional<DBGrid::CellColours> cellColours(
        int /*row*/, int /*column*/, bool /*current*/) const
    {
        return std::nullopt;
    }
};

} // namespace orvex
