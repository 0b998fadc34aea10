/*
 * Reads figures off chart series for display: a curve's value at a time, through the header's
 * template, and the gap between the last two markers as text.
 */
#include "measure/MarkerReadout.h"

#include "measure/FormatFloat.h"

namespace orvex {

std::optional<double> curveValueAt(const Series& curve, double x)
{
    const auto& points = curve.points();
    return curveValueAt(
        points.begin(), points.end(), x, [](const SeriesPoint& p) { return p.x; },
        [](const SeriesPoint& p) { return p.y; });
}

std::optional<double> lastMarkerInterval(const Series& markers)
{
    const int n = markers.count();
    if (n < 2)
        return std::nullopt;
    return markers.xValue(n - 1) - markers.xValue(n - 2);
}

QString deltaTText(double ms, const QLocale& locale)
{
    return QStringLiteral("Δt = %1 ms").arg(FormatFloat(markFormat(), ms, locale));
}

const QString& markFormat()
{
    // Optional decimals only: 0.25 shows two places and 2 shows none.
    static const QString format = QStringLiteral("#,##0.###");
    return format;
}

} // namespace orvex
