#include "DBEdit.h"

#include "Field.h"
#include "Table.h"
#include "TableErrorSink.h"

#include <QScopedValueRollback>

namespace orvex {

DBEdit::DBEdit(Table& table, const QString& field, QWidget* parent)
    : QLineEdit(parent)
    , m_table(table)
    , m_field(field)
{
    for (auto signal : {&Table::afterOpen, &Table::afterClose, &Table::afterInsert,
             &Table::afterPost, &Table::afterCancel, &Table::afterDelete, &Table::afterScroll})
        connect(&m_table, signal, this, &DBEdit::reload);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::operatorEdited);
    reload();
}

void DBEdit::setInactive(bool inactive)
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

void DBEdit::reload()
{
    if (m_writing)
        return;
    const bool active = m_table.isActive();
    const QString text = active
        ? reportingErrors(QString(), [this] { return m_table.FieldByName(m_field).AsString(); })
        : QString();
    setInactive(!active);
    if (this->text() == text)
        return;
    QScopedValueRollback<bool> loading(m_loading, true);
    setText(text);
}

void DBEdit::operatorEdited(const QString& text)
{
    if (m_loading || m_writing)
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
    if (!written)
        reload();
}

} // namespace orvex
