/*
 * Shows a FlowGrid as an editable table and reports key releases, so that the owner can write the
 * values back. The model reads and writes the grid directly and holds no copy, while the delegate
 * paints the cells and makes their editors. Typed text goes from the editor through setData() into
 * the grid on the key press, so a listener of keyReleased() finds it there already. After the grid
 * is changed from elsewhere, refresh() brings the new texts and colours to the screen.
 */
#include "FlowGridView.h"

#include "DBGrid.h"
#include "FlowGrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace orvex {

namespace {

// Holds a reference, so the grid must outlive the model. QModelIndex gives row and column, but
// FlowGrid takes the column first: each call to it swaps the two.
class FlowGridModel : public QAbstractTableModel
{
public:
    explicit FlowGridModel(FlowGrid& grid, QObject* parent)
        : QAbstractTableModel(parent)
        , m_grid(grid)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : FlowGrid::Rows;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : FlowGrid::Columns;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_grid.cell(index.column(), index.row());
        return {};
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // The delegate calls setData() directly at each key, past the check of flags(), so title
        // cells are refused here as well.
        if (role != Qt::EditRole || !isData(index))
            return false;
        m_grid.setCell(index.column(), index.row(), value.toString());
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Row 0 and column 0 hold the titles: enabled, so drawn as normal, but neither selectable
        // nor editable.
        if (!isData(index))
            return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }
    void changedAll()
    {
        emit dataChanged(index(0, 0), index(FlowGrid::Rows - 1, FlowGrid::Columns - 1));
    }

private:
    static bool isData(const QModelIndex& index) { return index.row() > 0 && index.column() > 0; }
    FlowGrid& m_grid;
};

} // namespace

// StringGrid1DrawCell: fixed cells raised on the button face, the current cell sky blue or grey,
// row "после" light grey, deviating flows in red; every text centred.
class FlowCellDelegate : public QStyledItemDelegate
{
public:
    explicit FlowCellDelegate(FlowGridView& view)
        : QStyledItemDelegate(&view)
        , m_view(view)
    {
    }

    void paint(
        QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& pal = QApplication::palette();
        const QRect r = option.rect;
        const int col = index.column();
        const int row = index.row();
        const bool fixed = row == 0 || col == 0;
        QColor background, text;
        if (fixed) {
            background = pal.color(QPalette::Button);
            text = pal.color(QPalette::WindowText);
        } else {
            const bool marked = m_view.grid().deviation(col, row);
            // Compares with the current index, not the selection: several cells may be selected,
            // but one is highlighted. Red for a deviating flow wins over the text colour in both
            // branches.
            if (m_view.currentIndex() == index) {
                background = m_view.editable() ? DBGrid::SkyBlue : DBGrid::Gray;
                text = marked ? QColor(Qt::red) : pal.color(QPalette::HighlightedText);
            } else {
                background = row == 1 ? m_view.palette().color(QPalette::Base) : DBGrid::LightGrey;
                text = marked ? QColor(Qt::red) : QColor(Qt::black);
            }
        }
        p->save();
        p->fillRect(r, background);
        if (fixed) {
            // Light along the top and left, dark along the bottom and right makes the cell look
            // raised. The dark lines come last and take the shared corners.
            p->setPen(pal.color(QPalette::Light));
            p->drawLine(r.topLeft(), r.topRight());
            p->drawLine(r.topLeft(), r.bottomLeft());
            p->setPen(pal.color(QPalette::Dark));
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->drawLine(r.topRight(), r.bottomRight());
        }
        const QString s = index.data().toString();
        const QFontMetrics fm(option.font);
        p->setFont(option.font);
        p->setPen(text);
        // Half the spare width goes to the left: a text 20 wide in a cell of 48 starts 14 in.
        // drawText() wants the baseline, hence the ascent added below.
        const int x = r.left() + (r.width() - fm.horizontalAdvance(s)) / 2;
        const int y = r.top() + (r.height() - fm.height()) / 2;
        p->drawText(QPoint(x, y + fm.ascent()), s);
        p->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        auto* editor
            = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (!editor)
            return nullptr;
        editor->setAlignment(Qt::AlignCenter);
        editor->setFrame(false);
        // Each key reaches the model at once: the write-back on key release takes what is typed.
        auto* model = const_cast<QAbstractItemModel*>(index.model());
        // The connection lives as long as the editor, longer than a plain QModelIndex may be kept.
        const QPersistentModelIndex at(index);
        // textEdited comes from typing, not from setText(), so loading the cell's text into the
        // editor writes nothing back.
        connect(editor, &QLineEdit::textEdited, editor,
            [model, at](const QString& text) { model->setData(at, text, Qt::EditRole); });
        // While a cell is edited the keys go to the editor; through this filter the view sees
        // their release too.
        editor->installEventFilter(&m_view);
        return editor;
    }

private:
    FlowGridView& m_view;
};

FlowGridView::FlowGridView(FlowGrid& grid, QWidget* parent)
    : QTableView(parent)
    , m_grid(grid)
{
    setObjectName(QStringLiteral("StringGrid1"));
    setModel(new FlowGridModel(grid, this));
    setItemDelegate(new FlowCellDelegate(*this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Lowered before the sizes are set, since a style's own minimum could be larger than the 23
    // pixel rows.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(48);
    verticalHeader()->setDefaultSectionSize(23);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
        | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setCurrentIndex(model()->index(1, 1));
}

// Changes the highlight colour alone: flags() and setData() do not consult it.
void FlowGridView::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    viewport()->update();
}

void FlowGridView::refresh()
{
    // The cast relies on the model set in the constructor; another model must not be put in its
    // place.
    static_cast<FlowGridModel*>(model())->changedAll();
    viewport()->update();
}

void FlowGridView::keyReleaseEvent(QKeyEvent* event)
{
    QTableView::keyReleaseEvent(event);
    // A held key sends repeated releases; the signal waits for the real one.
    if (!event->isAutoRepeat())
        emit keyReleased();
}

bool FlowGridView::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first because the cast to QKeyEvent holds for key events alone. The
    // QLineEdit test leaves out other objects the view watches.
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()
        && qobject_cast<QLineEdit*>(watched))
        emit keyReleased();
    return QTableView::eventFilter(watched, event);
}

} // namespace orvex
