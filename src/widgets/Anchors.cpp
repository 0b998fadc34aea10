/*
 * Lays out controls by moving each edge of a design rectangle by its share of the parent's growth.
 * AnchoredPlaces keeps the design rectangles and computes from them rather than from the last
 * geometry, so rounding does not build up over repeated resizes.
 */
#include "widgets/Anchors.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

// Edges, not sizes, are moved: two controls that share a boundary at the same share keep it
// shared, whatever the rounding.
int shifted(int edge, double share, int growth)
{
    return edge + int(std::lround(share * growth));
}

} // namespace

QRect followGrowth(const QRect& design, const Follow& follow, QSize growth)
{
    const int gx = std::max(0, growth.width());
    const int gy = std::max(0, growth.height());
    const int left = shifted(design.x(), follow.x.start, gx);
    const int right = shifted(design.x() + design.width(), follow.x.end, gx);
    const int top = shifted(design.y(), follow.y.start, gy);
    const int bottom = shifted(design.y() + design.height(), follow.y.end, gy);
    // Stretch with x 100, width 50 and growth 30 gives edges 100 and 180, so the width becomes 80;
    // Move gives 130 and 180 and keeps 50.
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

void AnchoredPlaces::add(QWidget* widget, const Follow& follow)
{
    // The widget must stand at its design place when added, since the current growth is applied to
    // it at once.
    m_places.push_back({widget, widget->geometry(), follow});
    apply(m_places.back());
}

void AnchoredPlaces::setDesign(QWidget* widget, const QRect& design)
{
    for (Place& p : m_places)
        if (p.widget == widget) {
            p.design = design;
            apply(p);
        }
}

QRect AnchoredPlaces::design(const QWidget* widget) const
{
    for (const Place& p : m_places)
        if (p.widget == widget)
            return p.design;
    return {};
}

void AnchoredPlaces::setGrowth(QSize growth)
{
    m_growth = growth.expandedTo({0, 0});
    for (const Place& p : m_places)
        apply(p);
}

void AnchoredPlaces::apply(const Place& place) const
{
    const QRect r = followGrowth(place.design, place.follow, m_growth);
    if (place.widget->geometry() != r)
        place.widget->setGeometry(r);
}

} // namespace orvex
