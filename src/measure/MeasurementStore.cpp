/*
 * Holds the live measurement state and moves the chart set in and out of per-page snapshots.
 * Saving copies the channel lines, marker points and bars into a page's entry; restoring replaces
 * the live ones with that entry and marks them changed so that views redraw. The etalon curve
 * takes no part in either.
 */
#include "measure/MeasurementStore.h"

namespace orvex {

// The base colours: red, dark green, blue, yellow, teal, grey.
const std::array<ColourNumber, ChannelCount> MeasurementStore::DefaultChannelColours = {
    colourNumber(255, 0, 0),
    colourNumber(0, 128, 0),
    colourNumber(0, 0, 255),
    colourNumber(255, 255, 0),
    colourNumber(0, 191, 191),
    colourNumber(128, 128, 128),
};

LiveCurves::LiveCurves()
    : Series7(Series::Kind::Points, QStringLiteral("DataPoints"), colourNumber(0, 0, 0))
    , Series8(Series::Kind::Line, QStringLiteral("Etalon"), colourNumber(128, 128, 128))
    , BarSeries1(Series::Kind::Bars, QString(), colourNumber(255, 0, 0))
{
    // The legend titles of the six curves, spaces included.
    static const char* const titles[ChannelCount] = {"1     ", "2   ", "3   ", "4", "5", "6"};
    for (int c = 0; c < ChannelCount; ++c)
        ChannelSeries[std::size_t(c)] = Series(Series::Kind::Line, QString::fromLatin1(titles[c]),
            MeasurementStore::DefaultChannelColours[std::size_t(c)]);
}

MeasurementStore::MeasurementStore(StoreChangeObserver* observer)
    : m_observer(observer)
{
}

bool MeasurementStore::sameLines(const std::array<std::optional<Series>, ChannelCount>& copies,
    const std::array<Series, ChannelCount>& live)
{
    for (std::size_t c = 0; c < ChannelCount; ++c) {
        const bool copied = copies[c].has_value();
        // A curve without points must have no copy at all, which is how saving stores it. Only
        // points are compared, not titles or colours.
        if (copied != !live[c].isEmpty() || (copied && copies[c]->points() != live[c].points()))
            return false;
    }
    return true;
}

void MeasurementStore::saveModeSnapshotOf(int page)
{
    ModeSnapshots::Entry* e = Snapshots.mutableEntry(page);
    if (!e)
        return;
    auto save = [](std::optional<Series>& copy, const Series& live) {
        copy.reset();
        if (!live.isEmpty())
            copy = live;
    };
    // Must run before the copies below are overwritten, or the lines would always look unchanged.
    // New marker points or bars alone do not move the time.
    if (!sameLines(e->lines, ChannelSeries))
        e->linesChangedAt = QDateTime::currentDateTime();
    for (int c = 0; c < ChannelCount; ++c)
        save(e->lines[std::size_t(c)], ChannelSeries[std::size_t(c)]);
    save(e->points, Series7);
    save(e->bars, BarSeries1);
}

void MeasurementStore::RestoreModeSnapshot()
{
    if (!ModeSnapshots::validPage(DevicePage))
        return;
    const ModeSnapshots::Entry& e = Snapshots.entry(DevicePage);
    for (int c = 0; c < ChannelCount; ++c) {
        Series& live = ChannelSeries[std::size_t(c)];
        // Cleared first, so a curve without a copy ends up empty instead of keeping the previous
        // page's points.
        live.clear();
        if (const auto& copy = e.lines[std::size_t(c)])
            live.assign(*copy);
    }
    Series7.clear();
    if (e.points)
        Series7.assign(*e.points);
    BarSeries1.clear();
    if (e.bars)
        BarSeries1.assign(*e.bars);
    markChanged(ChangeSeries | ChangeBars);
}

void MeasurementStore::abandonOscillogram(bool broken)
{
    // An oscillogram that is not open, or has ScopeCount at 0, is not counted as broken.
    if (ScopeInProgress.open && broken && ScopeCount != 0)
        ++BrokenOscillograms;
    // Only the packet bookkeeping is reset; ScopeComplete and the channels' last whole traces stay
    // as they are.
    ScopeInProgress = {};
}

} // namespace orvex
