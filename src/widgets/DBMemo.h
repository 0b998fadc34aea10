#pragma once

#include "widgets/FieldText.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>

namespace orvex {

class Table;

// A memo bound to a text field: it shows the current record's value (after open, scroll,
// insert, cancel and post), and each change the operator types puts the table into edit state
// (Table::Edit, always called first) and writes the whole text into the field. The operator's
// right-click menu is settable and can change at any time.
class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    DBMemo(Table& table, const QString& field, QWidget* parent = nullptr);

    void setPopupMenu(QMenu* menu);
    // The longest text the field takes (typed or pasted) and shows; a longer stored text is
    // shown cut and read-only.
    void setMaxLength(qsizetype chars) { m_maxLength = chars; }
    qsizetype maxLength() const { return m_maxLength; }
    QMenu* popupMenu() const { return m_menu; }
    // Reads the field again (what the table events do).
    void reload();

signals:
    // A left click released in the memo, and a double click, after Qt handled them.
    void clicked();
    void doubleClicked();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void operatorChanged();
    QString tooLongText() const;

    FieldText m_field;
    QPointer<QMenu> m_menu;
    bool m_loading = false;
    qsizetype m_maxLength = 64 * 1024;
    QString m_refusedAt {QChar(0xFFFF)}; // the text when a too long one was last refused
    // The text last read from or written to the field: document changes that leave it as it
    // is (formatting, undo to the same text) are no edit of the record.
    QString m_synced;
};

} // namespace orvex
