#pragma once

#include "measure/Series.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvex {

// The value of a curve at time x, read between its two points around x by a straight line (the
// chart draws the curve that way, so the value lies on the line the operator sees); at a point's
// own x, that point's y (the last of several with the same x). Nothing outside the curve's x
// span, for an empty curve, or where the value is not a finite number.
// [first, last) is sorted by ascending x; xOf and yOf read a point.
template <class It, class X, class Y>
std::optional<double> curveValueAt(It first, It last, double x, X xOf, Y yOf)
{
    if (first == last || !std::isfinite(x))
        return std::nullopt;
    const It after = std::upper_bound(
        first, last, x, [&](double v, const auto& p) { return v < double(xOf(p)); });
    if (after == first)
        return std::nullopt;
    const It at = std::prev(after);
    double y = 0;
    if (double(xOf(*at)) == x) {
        y = yOf(*at);
    } else {
        if (after == last)
            return std::nullopt;
        const double x0 = xOf(*at), x1 = xOf(*after);
        const double y0 = yOf(*at), y1 = yOf(*after);
        y = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
    if (!std::isfinite(y))
        return std::nullopt;
    return y;
}

std::optional<double> curveValueAt(const Series& curve, double x);

// The time between the last two marker points (those of greatest x), when there are two.
std::optional<double> lastMarkerInterval(const Series& markers);

// "Δt = 0,245 ms": the interval in the number format of the marks.
QString deltaTText(double ms, const QLocale& locale = QLocale());

// The number format of the marks and of the values read at a marker.
const QString& markFormat();

} // namespace orvex
