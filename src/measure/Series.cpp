#include "Series.h"

#include <algorithm>

namespace orvex {

void Series::insertOrdered(SeriesPoint p)
{
    if (m_kind == Kind::Bars || m_points.empty() || m_points.back().x <= p.x) {
        m_points.push_back(std::move(p));
        return;
    }
    auto at = std::upper_bound(m_points.begin(), m_points.end(), p.x,
        [](double x, const SeriesPoint& q) { return x < q.x; });
    m_points.insert(at, std::move(p));
}

void Series::add(double x, double y)
{
    insertOrdered(SeriesPoint { x, y, QString(), m_colour });
}

void Series::addBar(double value, const QString& label, ColourNumber colour)
{
    // A bar's x is its position; the value is its height.
    insertOrdered(SeriesPoint { double(m_points.size()), value, label, colour });
}

void Series::remove(int index)
{
    if (index >= 0 && index < count())
        m_points.erase(m_points.begin() + index);
}

void Series::assign(const Series& other)
{
    if (this == &other)
        return;
    m_points = other.m_points;
    m_title = other.m_title;
    m_colour = other.m_colour;
}

bool operator==(const Series& a, const Series& b)
{
    return a.m_kind == b.m_kind && a.m_title == b.m_title && a.m_colour == b.m_colour
        && a.m_points == b.m_points;
}

} // namespace orvex
