#pragma once

#include <QLineEdit>

namespace orvex {

class Table;

// A one-line field bound to a field of a table, following the cursor like DBMemo.
class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    DBEdit(Table& table, const QString& field, QWidget* parent = nullptr);
    void reload();

private:
    void operatorEdited(const QString& text);
    void setInactive(bool inactive);

    Table& m_table;
    QString m_field;
    bool m_loading = false;
    // Set while this field writes: the events of Edit (a held row cancelled, an insert started)
    // must not replace the operator's text.
    bool m_writing = false;
    bool m_lockedInactive = false;
    bool m_ownReadOnly = false;
};

} // namespace orvex
