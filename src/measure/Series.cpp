/*
 * Stores a chart series' points together with a generation number that tells views whether what
 * they drew still holds. Additions go through insertOrdered(), which keeps the generation when it
 * appends; the other changes to the points end in rewritten(), which draws a fresh number from one
 * process-wide counter.
 */
#include "measure/Series.h"

#include <algorithm>
#include <atomic>

namespace orvex {

std::uint64_t Series::nextGeneration()
{
    // Process-wide, so a series replaced by another object never meets a generation a view
    // remembers from the old one.
    static std::atomic<std::uint64_t> last {0};
    // Counts before returning, so the first number is 1; the atomic keeps two threads from drawing
    // the same one.
    return ++last;
}

void Series::rewritten()
{
    m_generation = nextGeneration();
}

// m_generation is left out of the list, so its default initializer draws a new number.
Series::Series(const Series& other)
    : m_kind(other.m_kind)
    , m_title(other.m_title)
    , m_colour(other.m_colour)
    , m_points(other.m_points)
{
}

Series::Series(Series&& other) noexcept
    : m_kind(other.m_kind)
    , m_title(std::move(other.m_title))
    , m_colour(other.m_colour)
    , m_points(std::move(other.m_points))
{
    // The source lost its points, so a view of it must redraw too.
    other.rewritten();
}

Series& Series::operator=(const Series& other)
{
    if (this != &other) {
        m_kind = other.m_kind;
        m_title = other.m_title;
        m_colour = other.m_colour;
        m_points = other.m_points;
        rewritten();
    }
    return *this;
}

Series& Series::operator=(Series&& other) noexcept
{
    if (this != &other) {
        m_kind = other.m_kind;
        m_title = std::move(other.m_title);
        m_colour = other.m_colour;
        m_points = std::move(other.m_points);
        rewritten();
        other.rewritten();
    }
    return *this;
}

void Series::insertOrdered(SeriesPoint p)
{
    if (m_kind == Kind::Bars || m_points.empty() || m_points.back().x <= p.x) {
        m_points.push_back(std::move(p));
        return;
    }
    rewritten();
    // Finds the first point with a greater x: adding 2 to 1, 2, 2, 3 inserts just before the 3.
    auto at = std::upper_bound(m_points.begin(), m_points.end(), p.x,
        [](double x, const SeriesPoint& q) { return x < q.x; });
    m_points.insert(at, std::move(p));
}

void Series::add(double x, double y)
{
    insertOrdered(SeriesPoint {x, y, QString(), m_colour});
}

void Series::addBar(double value, const QString& label, ColourNumber colour)
{
    // A bar's x is its position; the value is its height.
    insertOrdered(SeriesPoint {double(m_points.size()), value, label, colour});
}

void Series::remove(int index)
{
    if (index >= 0 && index < count()) {
        m_points.erase(m_points.begin() + index);
        rewritten();
    }
}

void Series::clear()
{
    m_points.clear();
    rewritten();
}

void Series::assignPoints(std::vector<SeriesPoint> points)
{
    m_points = std::move(points);
    rewritten();
}

void Series::assign(const Series& other)
{
    if (this == &other)
        return;
    m_points = other.m_points;
    m_title = other.m_title;
    m_colour = other.m_colour;
    rewritten();
}

// The generation is not compared: two series with the same content are equal whatever their
// histories.
bool operator==(const Series& a, const Series& b)
{
    return a.m_kind == b.m_kind && a.m_title == b.m_title && a.m_colour == b.m_colour
        && a.m_points == b.m_points;
}

} // namespace orvex
