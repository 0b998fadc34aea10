#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace orvex {

// A colour number: red + 256 * green + 65536 * blue, as the settings row stores it.
using ColourNumber = std::uint32_t;

constexpr ColourNumber colourNumber(int r, int g, int b)
{
    return ColourNumber(r) | (ColourNumber(g) << 8) | (ColourNumber(b) << 16);
}

struct SeriesPoint
{
    double x = 0;
    double y = 0;
    QString label;
    ColourNumber colour = 0;
};

// One chart series. Line and point series keep their points in ascending x (a new point goes
// after the points of equal x); bar series keep them in the order added.
class Series
{
public:
    enum class Kind { Line, Points, Bars };

    explicit Series(Kind kind = Kind::Line, QString title = {}, ColourNumber colour = 0)
        : m_kind(kind)
        , m_title(std::move(title))
        , m_colour(colour)
    {
    }
    // A copy has a history of its own: it never shares a generation with its original.
    Series(const Series& other);
    Series(Series&& other) noexcept;
    Series& operator=(const Series& other);
    Series& operator=(Series&& other) noexcept;

    Kind kind() const { return m_kind; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    ColourNumber colour() const { return m_colour; }
    void setColour(ColourNumber colour) { m_colour = colour; }

    int count() const { return int(m_points.size()); }
    bool isEmpty() const { return m_points.empty(); }
    const SeriesPoint& at(int i) const { return m_points[std::size_t(i)]; }
    double xValue(int i) const { return m_points[std::size_t(i)].x; }
    double yValue(int i) const { return m_points[std::size_t(i)].y; }
    const std::vector<SeriesPoint>& points() const { return m_points; }

    // Lets a view that drew the first n points take only the new ones: the generation stays
    // while points are added after the last one, and takes a value that no series ever had
    // after any other change (clear, removal, a point added in between, assignment, a copy).
    // So equal generations and count >= n mean the first n points are still the ones drawn.
    std::uint64_t generation() const { return m_generation; }

    void clear();
    // Adds (x, y) with an empty label and the series' colour.
    void add(double x, double y);
    // Adds a bar (or any point) with its own label and colour.
    void addBar(double value, const QString& label, ColourNumber colour);
    void remove(int index);
    // Replaces all points in one go: x must already be ascending for line and point series.
    void assignPoints(std::vector<SeriesPoint> points);

    // Copies points, labels, colours, title and colour; the kind stays.
    void assign(const Series& other);

    friend bool operator==(const Series& a, const Series& b);

private:
    void insertOrdered(SeriesPoint p);
    void rewritten();

    Kind m_kind;
    QString m_title;
    ColourNumber m_colour;
    std::vector<SeriesPoint> m_points;
    std::uint64_t m_generation = nextGeneration();

    static std::uint64_t nextGeneration();
};

inline bool operator==(const SeriesPoint& a, const SeriesPoint& b)
{
    return a.x == b.x && a.y == b.y && a.label == b.label && a.colour == b.colour;
}

} // namespace orvex
