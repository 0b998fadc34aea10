/*
 * Computes axis ranges and scroll bar positions without touching a widget. DataBounds gathers the
 * extent of the points, and fitAxis or fixedAxis turns an extent into a range that is never of
 * zero width. For a zoomed chart, scrollBarFor converts the full span and the view into integer
 * bar units, and scrolledView goes back from a handle position to a range.
 */
#include "terminal/ScopeAxes.h"

#include <algorithm>
#include <cmath>

namespace orvex {

void DataBounds::add(double x, double y)
{
    // A NaN taken as the first point would stay for good, since every later comparison with it is
    // false; an infinity would stretch the axis without end.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // The first point sets both ends. Growing from the initial zeros instead would report a curve
    // over 5 to 7 as 0 to 7.
    if (!m_any) {
        m_xMin = m_xMax = x;
        m_yMin = m_yMax = y;
        m_any = true;
        return;
    }
    m_xMin = std::min(m_xMin, x);
    m_xMax = std::max(m_xMax, x);
    m_yMin = std::min(m_yMin, y);
    m_yMax = std::max(m_yMax, y);
}

void DataBounds::add(const DataBounds& other)
{
    // The zeros in an empty extent are not data and would pull the origin in.
    if (!other.m_any)
        return;
    add(other.m_xMin, other.m_yMin);
    add(other.m_xMax, other.m_yMax);
}

std::optional<AxisSpan> DataBounds::x() const
{
    if (!m_any)
        return std::nullopt;
    return AxisSpan {m_xMin, m_xMax};
}

std::optional<AxisSpan> DataBounds::y() const
{
    if (!m_any)
        return std::nullopt;
    return AxisSpan {m_yMin, m_yMax};
}

AxisSpan fitAxis(std::optional<AxisSpan> data)
{
    if (!data)
        return EmptyAxisSpan;
    if (data->upper > data->lower)
        return *data;
    const double centre = data->lower;
    // A flat curve at 100 gets 95 to 105; one at 2 gets 1.5 to 2.5, where the 0.5 minimum takes
    // over.
    const double half = std::max(std::abs(centre) * 0.05, 0.5);
    return {centre - half, centre + half};
}

AxisSpan fixedAxis(AxisSpan set)
{
    if (set.upper > set.lower)
        return set;
    return {set.lower, set.lower + 1};
}

ScrollBarState scrollBarFor(AxisSpan full, AxisSpan view)
{
    full.lower = std::min(full.lower, view.lower);
    full.upper = std::max(full.upper, view.upper);
    ScrollBarState s;
    s.full = full;
    // Written as negations so that a NaN size is caught too. The maximum then stays 0, which
    // scrolledView takes as nothing to scroll.
    if (!(full.size() > 0) || !(view.size() > 0))
        return s;
    // Full 0 to 100 with view 20 to 45 makes a unit 0.01: maximum 7500, page step 2500, single
    // step 250, value 2000.
    const double unit = full.size() / ScrollResolution;
    s.maximum = std::max(0, int(std::lround((full.size() - view.size()) / unit)));
    s.pageStep = std::max(1, int(std::lround(view.size() / unit)));
    s.singleStep = std::max(1, int(std::lround(view.size() / unit / 10)));
    s.value = std::clamp(int(std::lround((view.lower - full.lower) / unit)), 0, s.maximum);
    return s;
}

AxisSpan scrolledView(const ScrollBarState& bar, double width, int value)
{
    const AxisSpan& full = bar.full;
    if (bar.maximum <= 0)
        return {full.lower, full.lower + width};
    // Spread over what the handle can travel, so the ends land exactly on the data's ends.
    const double lower
        = full.lower + (full.size() - width) * std::clamp(value, 0, bar.maximum) / bar.maximum;
    return {lower, lower + width};
}

} // namespace orvex
