#include "RecordPositions.h"

#include "Field.h"
#include "Table.h"

namespace orvex {

RecordPositions::RecordPositions(Table& settings, Table& clients, Table& etalons)
    : m_settings(settings)
    , m_clients(clients)
    , m_etalons(etalons)
{
}

int RecordPositions::restore()
{
    if (!m_settings.isActive())
        return -1;
    if (m_clients.isActive())
        m_clients.setRecNo(m_settings.FieldByName(QStringLiteral("PosKl")).AsInteger());
    if (m_etalons.isActive())
        m_etalons.setRecNo(m_settings.FieldByName(QStringLiteral("PosEt")).AsInteger());
    return m_settings.FieldByName(QStringLiteral("PosQr")).AsInteger();
}

bool RecordPositions::store(int graphChoice)
{
    // A read-only settings table was announced at start and is left alone.
    if (!m_settings.isActive() || !m_settings.readOnlyReason().isEmpty())
        return false;
    m_settings.Edit();
    // The position kept is the record's place in the whole list, not in a search's.
    if (m_clients.isActive() && m_clients.isFiltered())
        m_clients.clearRowFilter(Table::FilterExit::KeepRow);
    if (m_clients.isActive())
        m_settings.FieldByName(QStringLiteral("PosKl")).setAsInteger(m_clients.recNo());
    if (m_etalons.isActive())
        m_settings.FieldByName(QStringLiteral("PosEt")).setAsInteger(m_etalons.recNo());
    m_settings.FieldByName(QStringLiteral("PosQr")).setAsInteger(graphChoice);
    m_settings.Post();
    return true;
}

} // namespace orvex
