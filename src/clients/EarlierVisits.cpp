/*
 * Picks the Russian plural of "визит" for a count and builds the caption from it.
 */
#include "clients/EarlierVisits.h"

#include <cstdlib>

namespace orvex::EarlierVisits {

QString visitWord(int count)
{
    // The last two digits decide first: 111 gives 11 and "визитов", while 121 gives 21 and falls
    // through to "визит".
    const int n = std::abs(count) % 100;
    if (n >= 11 && n <= 14)
        return QStringLiteral("визитов");
    switch (n % 10) {
    case 1:
        return QStringLiteral("визит");
    case 2:
    case 3:
    case 4:
        return QStringLiteral("визита");
    default:
        return QStringLiteral("визитов");
    }
}

QString caption(int count)
{
    if (count <= 0)
        return {};
    return QStringLiteral("Ранее: %1 %2").arg(count).arg(visitWord(count));
}

} // namespace orvex::EarlierVisits
