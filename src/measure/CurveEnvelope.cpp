/*
 * Thins a curve for drawing by keeping a pyramid of block extremes. append stores a value and
 * merges pairs of finished blocks, level by level, through combine; select picks the level that
 * suits a block size and lists the point indices to draw. Levels hold only finished blocks, so the
 * points after the last whole block are listed one by one.
 */
#include "measure/CurveEnvelope.h"

#include <algorithm>
#include <cmath>

namespace orvex {

void CurveEnvelope::clear()
{
    m_y.clear();
    m_levels.clear();
}

CurveEnvelope::Extremes CurveEnvelope::extremes(int level, int block) const
{
    if (level == 0) {
        const bool finite = std::isfinite(m_y[std::size_t(block)]);
        return finite ? Extremes {block, block} : Extremes {};
    }
    return m_levels[std::size_t(level - 1)][std::size_t(block)];
}

CurveEnvelope::Extremes CurveEnvelope::combine(Extremes a, Extremes b) const
{
    if (a.low < 0)
        return b;
    if (b.low < 0)
        return a;
    auto y = [this](int i) { return m_y[std::size_t(i)]; };
    // Strict comparisons keep the earlier point on a tie, since a is the left block.
    return {y(b.low) < y(a.low) ? b.low : a.low, y(b.high) > y(a.high) ? b.high : a.high};
}

void CurveEnvelope::append(double y)
{
    m_y.push_back(y);
    // Each block this point completes, from pairs of points up.
    const std::size_t n = m_y.size();
    // With n = 8 this closes block 3 of the pairs, block 1 of the fours and block 0 of the eights.
    // Lower levels must go first, because each merge reads the level below.
    for (int level = 1; n % (std::size_t(1) << level) == 0; ++level) {
        if (m_levels.size() < std::size_t(level))
            m_levels.emplace_back();
        const int block = int(n >> level) - 1;
        m_levels[std::size_t(level - 1)].push_back(
            combine(extremes(level - 1, 2 * block), extremes(level - 1, 2 * block + 1)));
    }
}

int CurveEnvelope::blockSizeFor(double pointsPerColumn)
{
    int size = 1;
    // The cap keeps size * 2 within int for huge or infinite input.
    while (size * 2 <= pointsPerColumn && size < (1 << 29))
        size *= 2;
    return size;
}

void CurveEnvelope::select(int first, int last, int blockSize, std::vector<int>& out) const
{
    first = std::max(first, 0);
    last = std::min(last, count());
    int level = 0;
    while ((2 << level) <= blockSize && std::size_t(level) < m_levels.size())
        ++level;
    // For [3, 13) and blocks of 4: point 3 alone, blocks 4 to 7 and 8 to 11, then point 12.
    const int size = 1 << level;
    int i = first;
    for (; i < last && i % size != 0; ++i)
        out.push_back(i);
    for (; i + size <= last; i += size) {
        const Extremes e = extremes(level, i / size);
        if (e.low < 0)
            out.push_back(i);
        else if (e.low == e.high)
            out.push_back(e.low);
        else {
            out.push_back(std::min(e.low, e.high));
            out.push_back(std::max(e.low, e.high));
        }
    }
    for (; i < last; ++i)
        out.push_back(i);
}

} // namespace orvex
