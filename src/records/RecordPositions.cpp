#include "records/RecordPositions.h"

#include "base/BaseCapabilities.h"
#include "store/Field.h"
#include "store/Table.h"

#include <QSettings>
#include <QStandardPaths>

namespace orvex {

RecordPositions::RecordPositions(
    Table& settings, Table& clients, Table& etalons, QString stationFile)
    : m_settings(settings)
    , m_clients(clients)
    , m_etalons(etalons)
    , m_stationFile(std::move(stationFile))
{
}

QString RecordPositions::defaultStationFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/orvex-terminal/station-positions.ini");
}

bool RecordPositions::perStation() const
{
    return BaseCapabilities(m_settings.databaseName()).sharedByStations();
}

QString RecordPositions::stationGroup() const
{
    // One group per base, named without its password; a URI is no key QSettings can nest.
    return QString::fromLatin1(BaseCapabilities(m_settings.databaseName())
                                   .shown()
                                   .toUtf8()
                                   .toBase64(QByteArray::Base64UrlEncoding));
}

int RecordPositions::restore()
{
    if (!m_settings.isActive())
        return -1;
    if (perStation()) {
        QSettings station(m_stationFile, QSettings::IniFormat);
        station.beginGroup(stationGroup());
        // A record another station deleted since leaves the cursor on the first row.
        if (m_clients.isActive())
            m_clients.locate(station.value(QStringLiteral("PosKl")).toLongLong());
        if (m_etalons.isActive())
            m_etalons.locate(station.value(QStringLiteral("PosEt")).toLongLong());
        return station.value(QStringLiteral("PosQr"), 0).toInt();
    }
    if (m_clients.isActive())
        m_clients.setRecNo(m_settings.FieldByName(QStringLiteral("PosKl")).AsInteger());
    if (m_etalons.isActive())
        m_etalons.setRecNo(m_settings.FieldByName(QStringLiteral("PosEt")).AsInteger());
    return m_settings.FieldByName(QStringLiteral("PosQr")).AsInteger();
}

bool RecordPositions::store(int graphChoice)
{
    if (!m_settings.isActive())
        return false;
    // The station's own file is written whatever the role may do on the server.
    if (perStation()) {
        QSettings station(m_stationFile, QSettings::IniFormat);
        station.beginGroup(stationGroup());
        if (m_clients.isActive())
            station.setValue(QStringLiteral("PosKl"), m_clients.rowId());
        if (m_etalons.isActive())
            station.setValue(QStringLiteral("PosEt"), m_etalons.rowId());
        station.setValue(QStringLiteral("PosQr"), graphChoice);
        station.endGroup();
        station.sync();
        return station.status() == QSettings::NoError;
    }
    // A read-only settings table was announced at start and is left alone.
    if (!m_settings.readOnlyReason().isEmpty())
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
