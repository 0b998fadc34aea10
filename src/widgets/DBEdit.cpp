#include "DBEdit.h"

#include "Table.h"

#include <QScopedValueRollback>

namespace orvex {

DBEdit::DBEdit(Table& table, const QString& field, QWidget* parent)
    : QLineEdit(parent)
    , m_field(table, field)
{
    for (auto signal : {&Table::afterOpen, &Table::afterClose, &Table::afterInsert,
             &Table::afterPost, &Table::afterCancel, &Table::afterDelete, &Table::afterScroll})
        connect(&table, signal, this, &DBEdit::reload);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::operatorEdited);
    reload();
}

void DBEdit::reload()
{
    // The events of this field's own Edit (a held row cancelled, an insert started) must not
    // replace the operator's text.
    if (m_field.writing())
        return;
    bool cut = false;
    const QString text = m_field.read(maxLength(), &cut);
    m_field.lockWhileInactive(*this, !m_field.active() || cut);
    setToolTip(cut ? QStringLiteral("Текст поля длиннее %1 знаков: показано начало, изменить его "
                                    "здесь нельзя")
                         .arg(maxLength())
                   : QString());
    if (this->text() == text)
        return;
    QScopedValueRollback<bool> loading(m_loading, true);
    setText(text);
}

void DBEdit::operatorEdited(const QString& text)
{
    if (m_loading || m_field.writing())
        return;
    if (!m_field.write(text))
        reload();
}

} // namespace orvex
