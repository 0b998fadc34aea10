#pragma once

#include "FieldText.h"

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
    QMenu* popupMenu() const { return m_menu; }
    // Reads the field again (what the table events do).
    void reload();

signals:
    // A left click released in the memo, and a double click, after Qt handled them.
    void clicked();
    void doubleClicked();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void operatorChanged();

    FieldText m_field;
    QPointer<QMenu> m_menu;
    bool m_loading = false;
    // The text last read from or written to the field: document changes that leave it as it
    // is (formatting, undo to the same text) are no edit of the record.
    QString m_synced;
};

} // namespace orvex
