#include "widgets/DBGrid.h"

#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "store/TableErrorSink.h"
#include "store/TableModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

// Paints cells in the colours the grid's owner chooses (a measured value out of tolerance, a
// record of another kind); cells it leaves alone keep the style's look.
class CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(DBGrid* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        const bool current = index == m_grid->currentIndex();
        // The owner's rules may read the table; painting must not unwind.
        const GridRules* rules = m_grid->rules();
        const auto colours = rules
            ? reportingErrors(m_grid->table().session().errorSink(),
                std::optional<DBGrid::CellColours> {},
                [&] { return rules->cellColours(index.row(), index.column(), current); })
            : std::nullopt;
        if (!colours) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        painter->save();
        painter->fillRect(opt.rect, colours->background);
        painter->setPen(colours->text);
        painter->setFont(opt.font);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        painter->drawText(textRect, int(opt.displayAlignment),
            opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textRect.width()));
        if (current && opt.state.testFlag(QStyle::State_HasFocus)) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.backgroundColor = colours->background;
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        painter->restore();
    }

private:
    DBGrid* m_grid;
};

} // namespace

DBGrid::DBGrid(Table& table, QWidget* parent)
    : QTableView(parent)
    , m_table(table)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The record number says nothing the operator needs; the selected row shows the record.
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setItemDelegate(new CellDelegate(this));
    setColumns({});
}

void DBGrid::setColumns(const std::vector<Column>& columns)
{
    m_columns = columns;
    QStringList names;
    QStringList titles;
    for (const Column& c : columns) {
        names << c.field;
        titles << c.title;
    }
    disconnect(&m_table, nullptr, this, nullptr);
    TableModel* old = m_model;
    m_model = new TableModel(m_table, names, this);
    m_model->setTitles(titles);
    QItemSelectionModel* oldSelection = selectionModel();
    setModel(m_model);
    delete oldSelection;
    delete old;
    // Connected after the model's own handlers, so that the rows are already reset when the
    // current one is looked up.
    for (auto signal :
        {&Table::afterOpen, &Table::afterScroll, &Table::afterPost, &Table::afterInsert,
            &Table::afterCancel, &Table::afterDelete, &Table::afterRefresh, &Table::afterFilter})
        connect(&m_table, signal, this, [this] {
            if (!m_following)
                followCursor();
        });
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[std::size_t(i)].width >= 0)
            setColumnWidth(i, columns[std::size_t(i)].width);
    m_column = 0;
    followCursor();
}

void DBGrid::widenColumns(int extra)
{
    const auto design = [this](std::size_t i) {
        return m_columns[i].width >= 0 ? m_columns[i].width
                                       : horizontalHeader()->defaultSectionSize();
    };
    int total = 0;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        total += design(i);
    if (total <= 0)
        return;
    // Running sums, rounded: the columns together gain exactly `extra`.
    int before = 0, given = 0;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        before += design(i);
        const int upTo = int(std::lround(double(std::max(0, extra)) * before / total));
        setColumnWidth(int(i), design(i) + upTo - given);
        given = upTo;
    }
}

void DBGrid::setGridMenu(QMenu* menu)
{
    m_gridMenu = menu;
}

QMenu* DBGrid::menuAt(const QPoint& pos) const
{
    const int column = columnAt(pos.x());
    if (column >= 0 && column < int(m_columns.size()) && m_columns[std::size_t(column)].menu)
        return m_columns[std::size_t(column)].menu;
    return m_gridMenu;
}

void DBGrid::followCursor()
{
    if (!m_model || !selectionModel())
        return;
    const bool wasFollowing = std::exchange(m_following, true);
    const int row = m_model->currentRow();
    const QModelIndex index = row >= 0 && m_model->columnCount() > 0
        ? m_model->index(row, qBound(0, m_column, m_model->columnCount() - 1))
        : QModelIndex();
    // An editor still open on another row belongs to the record the table has left: committing
    // it now would move the table back there.
    if (state() == EditingState && currentIndex().isValid() && currentIndex().row() != index.row())
        if (QWidget* editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    m_following = wasFollowing;
}

void DBGrid::commitOpenEditor()
{
    if (state() != EditingState || !currentIndex().isValid())
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || !current.isValid())
        return;
    m_column = current.column();
    if (current.row() == m_model->currentRow())
        return;
    m_following = true;
    try {
        m_table.setRecNo(current.row() + 1);
    } catch (const TableError& e) {
        // Typically the row left could not be posted: the cursor stays there, so does the view.
        m_table.session().reportError(e.message());
    } catch (const std::exception& e) {
        m_table.session().reportError(QString::fromLocal8Bit(e.what()));
    }
    m_following = false;
    followCursor();
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    // The menu acts on the record that is current; the click must not pick another one.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    // The base class selects the pressed cell after moving the current one, even when the
    // table refused to move or reset the rows meanwhile.
    followCursor();
}

void DBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void DBGrid::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint pos = event->pos();
    // From the keyboard the menu belongs to the current cell.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        pos = visualRect(currentIndex()).center();
    QMenu* menu = menuAt(pos);
    event->accept();
    if (!menu)
        return;
    const QPoint globalPos = event->reason() == QContextMenuEvent::Keyboard
        ? viewport()->mapToGlobal(pos)
        : event->globalPos();
    emit menuRequested(menu, globalPos);
    if (!menu->isEmpty())
        menu->popup(globalPos);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    // New records are made by the tab's own command, never by a key in the grid.
    if (event->key() == Qt::Key_Insert) {
        event->accept();
        return;
    }
    // Deleting a record is the owner's business (it asks first).
    if (event->key() == Qt::Key_Delete && event->modifiers().testFlag(Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
    followCursor();
}

const GridRules& DBGrid::recordRules()
{
    struct RecordRules : GridRules
    {
        std::optional<CellColours> cellColours(int row, int, bool current) const override
        {
            return recordColours(row, current);
        }
    };
    static const RecordRules rules;
    return rules;
}

void DBGrid::setRules(const GridRules* rules)
{
    m_rules = rules;
    viewport()->update();
}

bool DBGrid::isReadOnly(int column) const
{
    if (column >= 0 && column < int(m_columns.size()) && m_columns[std::size_t(column)].readOnly)
        return true;
    return m_rules && reportingErrors(m_table.session().errorSink(), true, [&] {
        return m_rules->columnReadOnly(column);
    });
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Asked only when this trigger would open an editor at all.
    const bool wouldEdit = trigger == AllEditTriggers || (editTriggers() & trigger) != 0;
    if (index.isValid() && wouldEdit && isReadOnly(index.column()))
        return false;
    if (!QTableView::edit(index, trigger, event))
        return false;
    if (m_table.isActive())
        m_table.setViewEditing(true);
    // The editor's own menu (Undo, Redo, Cut...) would hide the column's list: a right click
    // in a cell being typed into opens what a right click on the cell opens. The pick replaces
    // the typed text, which is dropped first so that it cannot overwrite the pick.
    if (auto* line = qobject_cast<QLineEdit*>(indexWidget(index)); line
        && index.column() < int(m_columns.size())
        && m_columns[std::size_t(index.column())].maxLength > 0) {
        line->setMaxLength(m_columns[std::size_t(index.column())].maxLength);
        // Said once an editor: the line refuses every further key by itself.
        connect(line, &QLineEdit::inputRejected, line, [this, line] {
            if (line->text().size() >= line->maxLength() && !line->property("toldFull").toBool()) {
                line->setProperty("toldFull", true);
                m_table.session().reportError(
                    QStringLiteral("Текст длиннее %1 знаков не сохраняется: лишнее не "
                                   "принято.")
                        .arg(line->maxLength()));
            }
        });
    }
    if (QWidget* editor = indexWidget(index);
        editor && editor->contextMenuPolicy() != Qt::CustomContextMenu) {
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this,
            [this, editor, column = index.column()](const QPoint& at) {
                QMenu* menu = column < int(m_columns.size()) && m_columns[std::size_t(column)].menu
                    ? m_columns[std::size_t(column)].menu
                    : m_gridMenu;
                const QPoint globalPos = editor->mapToGlobal(at);
                if (menu && !menu->isEmpty())
                    closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (!menu)
                    return;
                emit menuRequested(menu, globalPos);
                if (!menu->isEmpty())
                    menu->popup(globalPos);
            });
    }
    return true;
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    editorGone();
}

void DBGrid::editorDestroyed(QObject* editor)
{
    QTableView::editorDestroyed(editor);
    editorGone();
}

void DBGrid::editorGone()
{
    // Once the view is done with the editor: the rows read again reset the model.
    QTimer::singleShot(0, this, [this] {
        if (state() != EditingState && m_table.isActive())
            reportingErrors(m_table.session().errorSink(), 0, [this] {
                m_table.setViewEditing(false);
                return 0;
            });
    });
}

} // namespace orvex
