/*
 * Ties a column of radio buttons to an integer field, using the button's id (its index) plus
 * m_first as the stored value. Table signals run reload, which turns the field into an id for
 * check; a click runs operatorChose, which writes the field and then reloads. The m_writing flag
 * keeps the table's events during that write from reloading the group halfway.
 */
#include "widgets/DBRadioGroup.h"

#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableErrorSink.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace orvex {

DBRadioGroup::DBRadioGroup(Table& table, const QString& field, const QString& title,
    const QStringList& items, QWidget* parent, int firstValue)
    : QGroupBox(title, parent)
    , m_table(table)
    , m_field(field)
    , m_buttons(new QButtonGroup(this))
    , m_first(firstValue)
{
    auto* column = new QVBoxLayout(this);
    // Narrow groups (95 px) must still show their captions whole.
    column->setContentsMargins(3, 2, 0, 2);
    column->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        column->addWidget(button);
        // The id is the item's index, so reordering the items changes which value each caption
        // stores.
        m_buttons->addButton(button, i);
    }
    column->addStretch();
    m_buttons->setExclusive(true);
    for (auto signal : {&Table::afterOpen, &Table::afterClose, &Table::afterInsert,
             &Table::afterPost, &Table::afterCancel, &Table::afterDelete, &Table::afterScroll})
        connect(&m_table, signal, this, &DBRadioGroup::reload);
    // idClicked comes from the operator (mouse, keys), never from setChecked while loading.
    connect(m_buttons, &QButtonGroup::idClicked, this, &DBRadioGroup::operatorChose);
    reload();
}

int DBRadioGroup::checkedValue() const
{
    // With m_first = 1, the second button (id 1) gives 2, and no checked button gives 0.
    return m_buttons->checkedId() < 0 ? m_first - 1 : m_first + m_buttons->checkedId();
}

void DBRadioGroup::check(int id)
{
    QScopedValueRollback<bool> loading(m_loading, true);
    // An id without a button, such as -1, falls through to clearing the choice.
    if (QAbstractButton* button = m_buttons->button(id)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = m_buttons->checkedButton()) {
        // An exclusive group keeps one button checked; unchecking needs it off for a moment.
        m_buttons->setExclusive(false);
        checked->setChecked(false);
        m_buttons->setExclusive(true);
    }
}

void DBRadioGroup::reload()
{
    // The write's own Edit can fire events while the field still holds the old value; reloading
    // then would undo the operator's click on screen.
    if (m_writing)
        return;
    const bool active = m_table.isActive();
    // A closed table, a null field and a failed read all give -1. With m_first = 1 and three
    // items, a stored 2 gives id 1, while a stored 7 gives id 6, which has no button.
    const int value = active ? reportingErrors(m_table.session().errorSink(), -1,
                          [this] {
                              const Field& f = m_table.FieldByName(m_field);
                              return f.isNull() ? -1 : f.AsInteger() - m_first;
                          })
                             : -1;
    for (QAbstractButton* button : m_buttons->buttons())
        button->setEnabled(active);
    check(value);
}

void DBRadioGroup::operatorChose(int id)
{
    if (m_loading || m_writing)
        return;
    {
        // The inner scope must end before reload below, which returns at once while m_writing is
        // set.
        QScopedValueRollback<bool> writing(m_writing, true);
        reportingErrors(m_table.session().errorSink(), false, [&] {
            m_table.Edit();
            m_table.FieldByName(m_field).setAsInteger(m_first + id);
            return true;
        });
    }
    // Shows what the field holds now: the choice, or the old value when writing failed.
    reload();
}

} // namespace orvex
