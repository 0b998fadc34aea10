#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTableView>

namespace orvex {

class FlowGrid;
class FlowOutsideClick;

// Who takes what the operator enters into the flow grid (the client tab).
class FlowEntrySink
{
public:
    virtual ~FlowEntrySink() = default;
    // Whether a cell may be edited now; says why not to the operator when not.
    virtual bool mayEnterFlow() = 0;
    // The operator finished entering `text` into data cell (column, row). False refuses it
    // (the operator has been told why): the cell stays open with that text to be corrected.
    virtual bool enterFlow(int column, int row, const QString& text) = 0;
};

// StringGrid1: the flow grid on screen, a view over the FlowGrid model, typed into like a
// spreadsheet. Typing into a cell replaces its value, F2 or a double click edits the value in
// place; Enter, Tab and → finish the cell and go to the next data cell, Shift+Tab and ← to the
// previous one, «до» 1…6 then «после» 1…6 around, ↑ ↓ to the other row; Esc puts back what the
// cell showed; Delete empties a cell. A cell is handed to the sink when it is finished, not at
// every key; at every key the model learns what is typed (FlowGrid::setTyped) and `typing`
// tells of it, so the marks and the verdict follow the value as it is typed. The labels are
// never current.
class FlowGridView : public QTableView
{
    Q_OBJECT
public:
    explicit FlowGridView(FlowGrid& grid, QWidget* parent = nullptr);

    void setSink(FlowEntrySink* sink) { m_sink = sink; }
    // The current cell's colour: sky blue while the record may be changed, grey when not. The
    // owner says so whenever the record or its rules change.
    void setEditable(bool editable);
    bool editable() const { return m_editable; }
    // The model changed under the view (after a fill, a check): repaint every cell. An open
    // cell keeps what is typed into it.
    void refresh();
    FlowGrid& grid() const { return m_grid; }
    // The cell being typed into, or null.
    QLineEdit* cellEditor() const { return m_editor; }
    // Closes an open cell without handing it on (its record is no longer current).
    void dropEntry();
    // Hands an open cell on as leaving it would (the window closes, the record is read).
    void finishOpenEntry();

signals:
    // What is typed into the open cell changed, or the cell closed (the model's typed text is
    // then cleared): the marks are to be computed again.
    void typing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    friend class FlowCellDelegate;
    enum class Mode { Replace, InPlace };
    // Opens the current cell with `text`; Replace: arrows leave the cell, InPlace: ← → move in
    // the text.
    void openEntry(Mode mode, const QString& text, bool selectAll);
    // A key or the focus leaving the open cell; true when it was taken.
    bool editorEvent(QLineEdit* editor, QEvent* event);
    // Hands the open cell to the sink, then moves as `action` says when it was taken.
    void finishEntry(CursorAction action, bool move);
    void closeEntry();
    QModelIndex dataCell(int order) const;

    FlowGrid& m_grid;
    FlowEntrySink* m_sink = nullptr;
    bool m_editable = false;
    QPointer<QLineEdit> m_editor;
    QPersistentModelIndex m_editIndex;
    Mode m_mode = Mode::Replace;
    QObject* m_outsideClick = nullptr;
    QMetaObject::Connection m_typing; // the open cell's text to the model
};

} // namespace orvex
