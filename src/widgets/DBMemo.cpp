#include "DBMemo.h"

#include "Table.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace orvex {

DBMemo::DBMemo(Table& table, const QString& field, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_field(table, field)
{
    for (auto signal : {&Table::afterOpen, &Table::afterClose, &Table::afterInsert,
             &Table::afterPost, &Table::afterCancel, &Table::afterDelete, &Table::afterScroll})
        connect(&table, signal, this, &DBMemo::reload);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::operatorChanged);
    reload();
}

void DBMemo::setPopupMenu(QMenu* menu)
{
    m_menu = menu;
}

void DBMemo::reload()
{
    // The events of this memo's own Edit (a held row cancelled, an insert started) would wipe
    // out what the operator has just typed.
    if (m_field.writing())
        return;
    const QString text = m_field.read();
    m_field.lockWhileInactive(*this, !m_field.active());
    m_synced = text;
    // Setting the same text again would move the caret to the start and clear undo.
    if (toPlainText() == text)
        return;
    QScopedValueRollback<bool> loading(m_loading, true);
    setPlainText(text);
}

void DBMemo::operatorChanged()
{
    if (m_loading || m_field.writing())
        return;
    const QString text = toPlainText();
    if (text == m_synced)
        return;
    if (m_field.write(text))
        m_synced = text;
    else
        reload();
}

void DBMemo::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a menu of ours nothing pops up: Qt's own text menu would offer edits that
    // bypass the table.
    event->accept();
    if (!m_menu)
        return;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard)
        at = viewport()->mapToGlobal(cursorRect().center());
    m_menu->popup(at);
}

void DBMemo::mouseReleaseEvent(QMouseEvent* event)
{
    const bool left = event->button() == Qt::LeftButton;
    QPlainTextEdit::mouseReleaseEvent(event);
    if (left)
        emit clicked();
}

void DBMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

} // namespace orvex
