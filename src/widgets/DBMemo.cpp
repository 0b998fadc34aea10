#include "DBMemo.h"

#include "Field.h"
#include "Table.h"
#include "TableErrorSink.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace orvex {

DBMemo::DBMemo(Table& table, const QString& field, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_table(table)
    , m_field(field)
{
    for (auto signal : {&Table::afterOpen, &Table::afterClose, &Table::afterInsert,
             &Table::afterPost, &Table::afterCancel, &Table::afterDelete, &Table::afterScroll})
        connect(&m_table, signal, this, &DBMemo::reload);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::operatorChanged);
    reload();
}

void DBMemo::setPopupMenu(QMenu* menu)
{
    m_menu = menu;
}

void DBMemo::setInactive(bool inactive)
{
    if (inactive == m_lockedInactive)
        return;
    if (inactive) {
        m_ownReadOnly = isReadOnly();
        setReadOnly(true);
    } else {
        setReadOnly(m_ownReadOnly);
    }
    m_lockedInactive = inactive;
}

void DBMemo::reload()
{
    if (m_writing)
        return;
    const bool active = m_table.isActive();
    const QString text = active
        ? reportingErrors(QString(), [this] { return m_table.FieldByName(m_field).AsString(); })
        : QString();
    setInactive(!active);
    m_synced = text;
    // Setting the same text again would move the caret to the start and clear undo.
    if (toPlainText() == text)
        return;
    QScopedValueRollback<bool> loading(m_loading, true);
    setPlainText(text);
}

void DBMemo::operatorChanged()
{
    if (m_loading || m_writing)
        return;
    const QString text = toPlainText();
    if (text == m_synced)
        return;
    bool written = false;
    {
        QScopedValueRollback<bool> writing(m_writing, true);
        // Edit comes first even on a row already in edit: it drops a held command's values.
        written = reportingErrors(false, [&] {
            m_table.Edit();
            m_table.FieldByName(m_field).setAsString(text);
            return true;
        });
    }
    if (written)
        m_synced = text;
    if (!written)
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
