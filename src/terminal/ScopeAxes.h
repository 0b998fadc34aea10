#pragma once

#include <optional>

namespace orvex {

// An axis range in chart units.
struct AxisSpan
{
    double lower = 0;
    double upper = 0;

    double size() const { return upper - lower; }
    friend bool operator==(const AxisSpan&, const AxisSpan&) = default;
};

// The x and y extent of the points a chart shows, grown point by point so that a curve that only
// grew is not scanned again. Points with a coordinate that is not finite take no part.
class DataBounds
{
public:
    void add(double x, double y);
    void add(const DataBounds& other);
    bool isEmpty() const { return !m_any; }
    // Nothing when empty.
    std::optional<AxisSpan> x() const;
    std::optional<AxisSpan> y() const;

private:
    bool m_any = false;
    double m_xMin = 0, m_xMax = 0, m_yMin = 0, m_yMax = 0;
};

// What an empty automatic axis shows: a page never keeps the range of the page before it.
inline constexpr AxisSpan EmptyAxisSpan {0, 1};

// The range of an automatic axis: exactly the data's extent; a single value is widened around
// it (by 5 % of its size, at least 0.5) so it does not sit on the axis edge; no data gives
// EmptyAxisSpan.
AxisSpan fitAxis(std::optional<AxisSpan> data);

// The range of a fixed axis; one that ends where it starts (an oscillogram window not yet
// reported) shows one unit from its minimum.
AxisSpan fixedAxis(AxisSpan set);

// The scroll bar of a zoomed view over the full data. A unit is 1/ScrollResolution of the full
// span; the page step is the view's width and an arrow step a tenth of it, so the arrows move
// the view by a tenth and a click beside the handle by a whole view.
struct ScrollBarState
{
    // The span the bar runs over.
    AxisSpan full {};
    int maximum = 0;
    int pageStep = 1;
    int singleStep = 1;
    int value = 0;

    friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};
inline constexpr int ScrollResolution = 10000;

// `full` is widened to take in `view` (a zoom may reach past the data).
ScrollBarState scrollBarFor(AxisSpan full, AxisSpan view);
// The view of width `width` with the handle of `bar` at `value`.
AxisSpan scrolledView(const ScrollBarState& bar, double width, int value);

} // namespace orvex
