/*
 * Draws a flow grid as a table and runs the editing of its cells by itself, using Qt's delegate
 * only to create and place the editor. A key or a double click leads to openEntry(), which sends
 * the text to the grid as it changes. Finishing goes through finishEntry(): it closes the cell,
 * hands the text to the sink and then moves on, or reopens the cell if the text was refused.
 * m_editor is the shared sign that a cell is open; the delegate sets it, closeEntry() clears it,
 * and the event filters check it. The values shown come from FlowGrid, so the owner must call
 * refresh() after changing it.
 */
#include "clients/ui/FlowGridView.h"

#include "clients/FlowGrid.h"
#include "widgets/DBGrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace orvex {

namespace {

// Row 0 and column 0 hold the labels; an invalid index is no data cell either.
bool isData(const QModelIndex& index)
{
    return index.isValid() && index.row() > 0 && index.column() > 0;
}

// Two rows of values without the label column: seven columns would give 2 * 6 = 12 cells.
constexpr int DataCells = 2 * (FlowGrid::Columns - 1);

// A read-only adapter: it has no setData(), and it learns of changes in the grid only through
// changedAll().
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
        // FlowGrid takes the column first, whereas a Qt index is made with the row first.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_grid.cell(index.column(), index.row());
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The labels are never current: neither clicks nor keys land there.
        if (!isData(index))
            return Qt::NoItemFlags;
        // Without the editable flag edit() would refuse the cell and openEntry() could not open
        // it.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }
    void changedAll()
    {
        emit dataChanged(index(0, 0), index(FlowGrid::Rows - 1, FlowGrid::Columns - 1));
    }

private:
    FlowGrid& m_grid;
};

} // namespace

// While a cell is open, a press of the mouse anywhere else in the window finishes it first: the
// navigator's buttons take no focus, so the focus leaving the cell does not tell of them.
class FlowOutsideClick : public QObject
{
public:
    explicit FlowOutsideClick(FlowGridView& view)
        : QObject(&view)
        , m_view(view)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The second press of a double click arrives as its own event type, so both are checked.
        if (event->type() != QEvent::MouseButtonPress
            && event->type() != QEvent::MouseButtonDblClick)
            return false;
        QLineEdit* editor = m_view.cellEditor();
        if (!editor || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // A press in the editor itself only moves the caret, and one in another window, such as a
        // message box, leaves the cell open.
        if (w != editor && !editor->isAncestorOf(w) && w->window() == m_view.window())
            m_view.finishOpenEntry();
        // The press is not swallowed: the widget under the mouse still gets it, after the entry
        // has been handed on.
        return false;
    }

private:
    FlowGridView& m_view;
};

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
            // A deviating flow stays red in the current cell too; only the background tells
            // whether the record may be changed.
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
        // Centred by hand: a text 20 pixels wide in a 48 pixel cell starts 14 pixels from its left
        // edge. drawText() with a point takes the baseline, hence the ascent added to y below.
        const int x = r.left() + (r.width() - fm.horizontalAdvance(s)) / 2;
        const int y = r.top() + (r.height() - fm.height()) / 2;
        p->drawText(QPoint(x, y + fm.ascent()), s);
        p->restore();
    }

    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setAlignment(Qt::AlignCenter);
        editor->setFrame(false);
        // openEntry() looks at this pointer after edit() to learn whether an editor was really
        // made.
        m_view.m_editor = editor;
        return editor;
    }
    // The view fills the editor when it opens it and takes the text when the cell is finished:
    // a refill from the record under an open cell keeps what is typed, and nothing reaches the
    // model behind the view's back.
    void setEditorData(QWidget*, const QModelIndex&) const override { }
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The view sees the event first. What it takes must not reach the base class, whose own
        // handling of Tab, Enter and Esc would commit or close the editor without finishEntry().
        auto* editor = qobject_cast<QLineEdit*>(watched);
        if (editor && m_view.editorEvent(editor, event))
            return true;
        // Leaving the cell is the view's to judge, not the delegate's (which would close it
        // when a message box takes the focus).
        if (event->type() == QEvent::FocusOut)
            return false;
        return QStyledItemDelegate::eventFilter(watched, event);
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
    // The minimum is lowered before the default sizes are set, since a style's larger minimum
    // could otherwise override them.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(48);
    verticalHeader()->setDefaultSectionSize(23);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // The view opens its cells itself (keyPressEvent, mouseDoubleClickEvent).
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setCurrentIndex(model()->index(1, 1));
}

// This changes the colour only. Whether a cell may be opened is asked of the sink at the moment of
// entry.
void FlowGridView::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    viewport()->update();
}

void FlowGridView::refresh()
{
    // The cast relies on the constructor having set a FlowGridModel; no other model may be put in
    // its place.
    static_cast<FlowGridModel*>(model())->changedAll();
    viewport()->update();
}

// Turns a running number into a cell, wrapping at both ends. With six values to a row, 6 is row 2,
// column 1; 12 wraps to the first cell; -1 gives (-1 + 12) % 12 = 11, the last one. The inner
// addition is needed because % keeps the minus sign in C++.
QModelIndex FlowGridView::dataCell(int order) const
{
    order = (order % DataCells + DataCells) % DataCells;
    const int perRow = FlowGrid::Columns - 1;
    return model()->index(1 + order / perRow, 1 + order % perRow);
}

// Next and previous run through both rows as one ring, while up and down pick row 1 or row 2
// outright and stop there. Home and End stay in the row unless Ctrl is held, which takes them to
// the first or the last data cell.
QModelIndex FlowGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex at = currentIndex();
    if (!isData(at))
        return dataCell(0);
    const int perRow = FlowGrid::Columns - 1;
    const int order = (at.row() - 1) * perRow + at.column() - 1;
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (action) {
    case MoveNext:
    case MoveRight:
        return dataCell(order + 1);
    case MovePrevious:
    case MoveLeft:
        return dataCell(order - 1);
    case MoveUp:
    case MovePageUp:
        return model()->index(1, at.column());
    case MoveDown:
    case MovePageDown:
        return model()->index(2, at.column());
    case MoveHome:
        return model()->index(ctrl ? 1 : at.row(), 1);
    case MoveEnd:
        return model()->index(ctrl ? 2 : at.row(), perRow);
    }
    return at;
}

void FlowGridView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex at = currentIndex();
    // Shift is left out on purpose, as it takes part in ordinary typing; Ctrl, Alt and Meta
    // combinations go on to the base class.
    const auto plain
        = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const auto may = [this] { return !m_sink || m_sink->mayEnterFlow(); };
    // Without a sink nobody can object, so entry is allowed.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        setCurrentIndex(moveCursor(MoveNext, Qt::NoModifier));
        return;
    case Qt::Key_F2:
        if (isData(at) && may())
            openEntry(Mode::InPlace, m_grid.cell(at.column(), at.row()), false);
        return;
    // No editor is opened: an empty text goes straight to the sink. The view does not write to the
    // grid itself, so without a sink nothing happens.
    case Qt::Key_Delete:
        if (isData(at) && may() && m_sink)
            m_sink->enterFlow(at.column(), at.row(), QString());
        return;
    case Qt::Key_Backspace:
        if (isData(at) && may())
            openEntry(Mode::Replace, QString(), false);
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (plain && !text.isEmpty() && text.at(0).isPrint()) {
        // Typing replaces the value, as in a spreadsheet.
        if (isData(at) && may())
            openEntry(Mode::Replace, text, false);
        return;
    }
    QTableView::keyPressEvent(event);
}

void FlowGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!isData(at)) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    // openEntry() works on the current cell, so the clicked one has to become current first.
    setCurrentIndex(at);
    if (!m_sink || m_sink->mayEnterFlow())
        openEntry(Mode::InPlace, m_grid.cell(at.column(), at.row()), false);
}

// Does nothing on a label or while another cell is open. The order matters: the mode is set before
// the editor can receive keys, and m_editIndex before the text handler that reads it.
void FlowGridView::openEntry(Mode mode, const QString& text, bool selectAll)
{
    const QModelIndex at = currentIndex();
    if (!isData(at) || m_editor)
        return;
    m_mode = mode;
    // AllEditTriggers forces the opening although the constructor switched the edit triggers off.
    // The second test covers an edit() that left no editor behind.
    if (!edit(at, AllEditTriggers, nullptr) || !m_editor)
        return;
    m_editIndex = at;
    if (!m_outsideClick)
        m_outsideClick = new FlowOutsideClick(*this);
    // The filter watches the whole application, so it is installed only while a cell is open;
    // closeEntry() removes it. The object itself is kept for the next entry.
    qApp->installEventFilter(m_outsideClick);
    // Connected before setText() below, so the character that opened the cell already counts as
    // typed.
    m_typing = connect(m_editor, &QLineEdit::textChanged, this, [this](const QString& typed) {
        if (!m_editIndex.isValid())
            return;
        m_grid.setTyped(m_editIndex.column(), m_editIndex.row(), typed);
        emit typing();
    });
    m_editor->setText(text);
    if (selectAll)
        m_editor->selectAll();
    else
        m_editor->end(false);
}

// Shared by all ways of closing. It may be called with no cell open, and then emits nothing.
void FlowGridView::closeEntry()
{
    QLineEdit* editor = m_editor;
    // Cleared before closeEditor(), because closing can take the focus away: editorEvent() then no
    // longer knows the editor, and the entry is not finished a second time.
    m_editor = nullptr;
    m_editIndex = QPersistentModelIndex();
    if (m_outsideClick)
        qApp->removeEventFilter(m_outsideClick);
    if (editor) {
        disconnect(m_typing);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        // The cell shows what the record holds again.
        m_grid.clearTyped();
        // Emitted after clearTyped(), so that listeners compute from the record's value and not
        // from the abandoned text.
        emit typing();
    }
}

void FlowGridView::dropEntry()
{
    closeEntry();
    viewport()->update();
}

// Without a move the action passed is not used, and a text the sink refuses is dropped instead of
// reopening the cell.
void FlowGridView::finishOpenEntry()
{
    if (m_editor)
        finishEntry(MoveNext, false);
}

// Needs an open editor. Both the cell and its text are copied first, since closeEntry() clears the
// one and gives up the other.
void FlowGridView::finishEntry(CursorAction action, bool move)
{
    const QModelIndex at = m_editIndex;
    const QString text = m_editor->text();
    closeEntry();
    if (!at.isValid())
        return;
    // The cell is already closed here, so a message box or a refill from the sink finds no
    // half-finished entry. Without a sink the text counts as taken.
    const bool taken = !m_sink || m_sink->enterFlow(at.column(), at.row(), text);
    viewport()->update();
    if (!taken) {
        // Refused: the text stays in its cell to be put right, unless the operator went
        // elsewhere meanwhile (then what the record holds shows again).
        if (move) {
            setCurrentIndex(at);
            // Reopened with the text selected, so typing replaces it, and in place, so the left
            // and right arrows can move to the mistake.
            openEntry(Mode::InPlace, text, true);
        }
        return;
    }
    if (move)
        setCurrentIndex(moveCursor(action, Qt::NoModifier));
}

// Returns true to swallow the event. An editor that is no longer the open one is left alone.
bool FlowGridView::editorEvent(QLineEdit* editor, QEvent* event)
{
    if (editor != m_editor)
        return false;
    if (event->type() == QEvent::FocusOut) {
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::ActiveWindowFocusReason: // a message box, another window: still typing here
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            return false;
        default:
            // The focus went elsewhere within the window: the entry is finished without moving, so
            // the current cell is not pulled along. False lets the line edit still handle its own
            // loss of focus.
            finishEntry(MoveNext, false);
            return false;
        }
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Tab:
        finishEntry(shift ? MovePrevious : MoveNext, true);
        return true;
    // Qt usually reports Shift+Tab as this key; the Shift test above covers a plain Tab code with
    // Shift held.
    case Qt::Key_Backtab:
        finishEntry(MovePrevious, true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finishEntry(MoveNext, true);
        return true;
    case Qt::Key_Up:
        finishEntry(MoveUp, true);
        return true;
    case Qt::Key_Down:
        finishEntry(MoveDown, true);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Left:
        // Editing in place, the arrows move in the text.
        if (m_mode == Mode::InPlace)
            return false;
        finishEntry(key->key() == Qt::Key_Right ? MoveNext : MovePrevious, true);
        return true;
    // The sink is not told: closing clears the typed text, and the cell shows the grid's value
    // again.
    case Qt::Key_Escape:
        closeEntry();
        viewport()->update();
        return true;
    default:
        return false;
    }
}

} // namespace orvex
