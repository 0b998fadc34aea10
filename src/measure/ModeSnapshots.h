#pragma once

#include "measure/Series.h"

#include <QDateTime>

#include <array>
#include <optional>

namespace orvex {

// Per stand page, copies of the live chart set as it was at the page's last save.
class ModeSnapshots
{
public:
    static constexpr int PageCount = 128;

    struct Entry
    {
        std::array<std::optional<Series>, 6> lines;
        std::optional<Series> points;
        std::optional<Series> bars;
        // When the line copies last changed: the curves of this page were measured then. A save
        // that finds the same curves (the stand came back and left again) keeps the time.
        QDateTime linesChangedAt;
        bool operator==(const Entry&) const = default;
    };

    static bool validPage(int page) { return page >= 0 && page < PageCount; }

    // A page outside 0 ... 127 has no entry: entry() reads as empty, mutableEntry() is null.
    const Entry& entry(int page) const;
    Entry* mutableEntry(int page);

    // The line copy of a page and channel, or nullptr when there is none.
    const Series* line(int page, int channel) const;

    bool operator==(const ModeSnapshots&) const = default;

private:
    std::array<Entry, PageCount> m_entries;
};

} // namespace orvex
