/*
 * Reads and writes one field by name for a text control, looking the field up anew on each call.
 * Failures go to the session's error sink, and the caller gets an empty text or false.
 */
#include "widgets/FieldText.h"

#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableErrorSink.h"

#include <QScopedValueRollback>

namespace orvex {

FieldText::FieldText(Table& table, QString field)
    : m_table(table)
    , m_field(std::move(field))
{
}

bool FieldText::active() const
{
    return m_table.isActive();
}

QString FieldText::read(qsizetype maxChars, bool* cut) const
{
    *cut = false;
    if (!m_table.isActive())
        return {};
    return reportingErrors(m_table.session().errorSink(), QString(),
        [&] { return m_table.FieldByName(m_field).shownText(maxChars, cut); });
}

bool FieldText::write(const QString& text)
{
    // The flag is restored on every way out, so a refused write cannot leave the control deaf to
    // later table events.
    QScopedValueRollback<bool> writing(m_writing, true);
    return reportingErrors(m_table.session().errorSink(), false, [&] {
        m_table.Edit();
        m_table.FieldByName(m_field).setAsString(text);
        return true;
    });
}

} // namespace orvex
