#include "base/BaseCapabilities.h"

#include "store/BaseLocation.h"

namespace orvex {

BaseCapabilities::BaseCapabilities(const QString& location)
    : m_location(location)
{
    // The one place above the table layer that tells the two apart.
    if (BaseLocation::isServer(location))
        m_sharedByStations = true;
    else
        m_tableFolder = location;
}

QString BaseCapabilities::shown() const
{
    return BaseLocation::shown(m_location);
}

} // namespace orvex
