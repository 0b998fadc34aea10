#include "widgets/DBMemo.h"

#include "store/Session.h"
#include "store/Table.h"
#include "store/TableErrorSink.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <utility>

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
    bool cut = false;
    QString text = m_field.read(m_maxLength, &cut);
    // A damaged record may hold far more than anyone can read; laying it all out would take
    // seconds and gigabytes. The beginning is shown, marked, and not written back.
    // Only its beginning: the memo shows a few lines, and laying out a long unbroken run costs
    // far more than its length.
    if (cut)
        text = text.left(4096)
            + QStringLiteral("\n…текст сокращён: в записи больше %1 знаков, показано начало; "
                             "изменить его здесь нельзя")
                  .arg(m_maxLength);
    m_field.lockWhileInactive(*this, !m_field.active() || cut);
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
    if (text.size() > m_maxLength) {
        // Said once for a full field, not at every further key.
        if (std::exchange(m_refusedAt, m_synced) != m_synced)
            m_field.table().session().reportError(tooLongText());
        // The field keeps what it had; what was typed past the limit goes.
        QScopedValueRollback<bool> loading(m_loading, true);
        setPlainText(m_synced);
        moveCursor(QTextCursor::End);
        return;
    }
    if (m_field.write(text))
        m_synced = text;
    else
        reload();
}

QString DBMemo::tooLongText() const
{
    return QStringLiteral("Текст длиннее %1 знаков не сохраняется: лишнее не принято.")
        .arg(m_maxLength);
}

void DBMemo::insertFromMimeData(const QMimeData* source)
{
    // Refused before Qt lays the pasted text out: a clipboard may hold hundreds of megabytes.
    const qsizetype after = toPlainText().size() - textCursor().selectedText().size()
        + (source->hasText() ? source->text().size() : 0);
    if (after > m_maxLength) {
        m_field.table().session().reportError(tooLongText());
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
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
