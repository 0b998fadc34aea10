#pragma once

#include <vector>

namespace orvex {

// The lowest and highest point of every block of 2, 4, 8, ... consecutive points of a curve,
// kept up to date as points are added at its end. A view that has many points to a pixel
// column draws each block's two extremes instead of all its points: the same band of pixels,
// at a cost that follows the chart's width rather than the curve's length.
class CurveEnvelope
{
public:
    void clear();
    // The next point's value; the curve's keys stay with the curve.
    void append(double y);
    int count() const { return int(m_y.size()); }

    // The largest block size (a power of two, at least 1) that keeps a block within a pixel
    // column when a column holds `pointsPerColumn` points on average.
    static int blockSizeFor(double pointsPerColumn);

    // Appends to `out`, ascending, the indices in [first, last) that draw the curve with blocks
    // of `blockSize` points: the points before the first whole block and after the last one
    // as they are, and of each whole block its lowest and highest point in their order (one
    // when it is the same point). A block without a finite value gives its first point.
    void select(int first, int last, int blockSize, std::vector<int>& out) const;

private:
    // The index of a block's lowest and highest finite point; -1 when it has none.
    struct Extremes
    {
        int low = -1;
        int high = -1;
    };
    Extremes combine(Extremes a, Extremes b) const;
    Extremes extremes(int level, int block) const;

    std::vector<double> m_y;
    // m_levels[k - 1]: the blocks of 2^k points.
    std::vector<std::vector<Extremes>> m_levels;
};

} // namespace orvex
