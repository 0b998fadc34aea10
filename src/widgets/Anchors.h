#pragma once

#include <QRect>

#include <vector>

class QWidget;

namespace orvex {

// How one pair of edges of a control follows its parent when the parent grows beyond the size
// the control was placed for: each edge moves by its share of the growth, 0 staying with the
// left (top) side, 1 moving with the right (bottom) side.
struct Span
{
    double start = 0;
    double end = 0;
};

// The spans anchors name: a control that stays, one that stretches with its parent, one that
// moves with the right or bottom side keeping its size.
inline constexpr Span Stay {0, 0};
inline constexpr Span Stretch {0, 1};
inline constexpr Span Move {1, 1};

struct Follow
{
    Span x;
    Span y;
};

// Where a control placed at `design` stands once its parent has grown by `growth` (never
// negative: below its design size a parent shows the design as it is).
QRect followGrowth(const QRect& design, const Follow& follow, QSize growth);

// The controls of a fixed layout with their design places and rules: each tab says once which
// controls stretch, which stay and which move, and lays them all out for a growth in one call.
class AnchoredPlaces
{
public:
    // The widget's geometry now is its design place.
    void add(QWidget* widget, const Follow& follow);
    // A new design place for a widget already added; it stands there at the current growth.
    void setDesign(QWidget* widget, const QRect& design);
    void setGrowth(QSize growth);
    QSize growth() const { return m_growth; }
    // The design place of an added widget; an empty rect for any other.
    QRect design(const QWidget* widget) const;

private:
    struct Place
    {
        QWidget* widget;
        QRect design;
        Follow follow;
    };
    void apply(const Place& place) const;

    std::vector<Place> m_places;
    QSize m_growth {0, 0};
};

} // namespace orvex
