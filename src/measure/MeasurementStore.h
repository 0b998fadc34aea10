#pragma once

#include "measure/ModeSnapshots.h"
#include "measure/ScopeTrace.h"
#include "measure/Series.h"
#include "measure/StandPages.h"

#include <QString>

#include <array>
#include <cstdint>

namespace orvex {

// What changed since a view last looked; views poll and clear it once per refresh tick, so the
// repaint rate never follows the report rate.
enum StoreChange : unsigned {
    ChangeNone = 0,
    ChangeLcd = 1u << 0,
    ChangeStatus = 1u << 1, // page, sub-page, busy, keypad layout, firmware
    ChangeSeries = 1u << 2, // channel curves or marker points
    ChangeBars = 1u << 3,
    ChangeScope = 1u << 4, // oscillogram samples or header
    ChangeScopeAxis = 1u << 5, // the scope chart's bottom axis maximum
    ChangeEtalon = 1u << 6,
};

// The store's state, in groups that compare as values: a test or a replay can tell exactly
// what a report changed.

// The live chart set.
struct LiveCurves
{
    LiveCurves();
    std::array<Series, ChannelCount> ChannelSeries;
    Series Series7; // "DataPoints"
    Series Series8; // "Etalon"
    Series BarSeries1;
    bool operator==(const LiveCurves&) const = default;
};

// Per-channel figures.
struct ChannelFigures
{
    std::array<float, ChannelCount> ChannelResistance {};
    std::array<float, ChannelCount> LastPulse {};
    std::array<float, ChannelCount> CleaningSum {};
    std::array<std::int32_t, ChannelCount> CleaningCount {};
    int CurrentChannel = 0;
    bool operator==(const ChannelFigures&) const = default;
};

// The oscillogram being received and each channel's last whole one.
struct ScopeState
{
    // Channel c occupies samples 5000*c ... 5000*c + 4999.
    std::array<std::int16_t, ChannelCount * ScopeSamplesPerChannel> ScopeBuffer {};
    int ScopeCount = 0;
    int ScopeWindow = 0; // tenths of a millisecond
    std::int16_t ScopeSeq = 0;
    std::int16_t ScopeExpectedPackets = 0;
    // A whole oscillogram arrived and is not analysed yet. Only the analysis clears it: a header
    // that follows at once must not cancel a completion.
    bool ScopeComplete = false;
    // Which packets of the oscillogram in progress came. Packets count only after a header, and
    // an oscillogram completes only when every packet from its header to its last one came.
    ScopeAssembly ScopeInProgress;
    // Each channel's last whole oscillogram; the curves and bars are made from these alone, so an
    // oscillogram in progress or a broken one never replaces them.
    std::array<ScopeTrace, ChannelCount> ScopeTraces;
    // The scope chart's bottom axis maximum in ms, as the last oscillogram header asked for it.
    double ScopeAxisMax = 0;
    bool operator==(const ScopeState&) const = default;
};

// The stand's display and status.
struct StandStatus
{
    std::array<QString, 2> LcdLines; // [1] upper, [0] lower
    int DevicePage = 0;
    int DeviceSubPage = 0;
    int DeviceBusy = 0;
    std::uint8_t KeypadLayout = 6;
    int FirmwareMinor = -1; // -1 until a lower display line reported it
    // Set when the firmware gate tripped; no report is decoded afterwards.
    QString FirmwareGate;
    bool operator==(const StandStatus&) const = default;
};

// What the link counted: the service engineer's figures.
struct LinkCounters
{
    std::uint64_t CompletedOscillograms = 0;
    std::uint64_t AnalysedOscillograms = 0;
    // Oscillograms that ended with a packet missing, or were cut off by the next header or by
    // losing the stand.
    std::uint64_t BrokenOscillograms = 0;
    // Packets that came with no header since the stand was checked out or since the last
    // oscillogram ended: their channel and length are unknown, so they are ignored.
    std::uint64_t StrayScopePackets = 0;
    // Reports too short for their kind, or naming a channel outside 0 ... 5.
    std::uint64_t DroppedReports = 0;
    bool operator==(const LinkCounters&) const = default;
};

// The copies of the live chart set per stand page.
struct PageSnapshots
{
    ModeSnapshots Snapshots;
    bool operator==(const PageSnapshots&) const = default;
};

// Told when the store goes from unchanged to changed: the view schedules its refresh, so an idle
// terminal does not wake up to find nothing new.
class StoreChangeObserver
{
public:
    virtual ~StoreChangeObserver() = default;
    virtual void storeChanged() = 0;
};

// Everything the live measurement has produced since start-up. Fixed-size arrays, allocated once;
// only snapshots allocate. GUI thread only. The groups' fields are the store's own
// (store.DevicePage), and each group is also a value of its own (store.status()).
class MeasurementStore : public LiveCurves,
                         public ChannelFigures,
                         public ScopeState,
                         public StandStatus,
                         public LinkCounters,
                         public PageSnapshots
{
public:
    explicit MeasurementStore(StoreChangeObserver* observer = nullptr);

    LiveCurves& curves() { return *this; }
    const LiveCurves& curves() const { return *this; }
    ChannelFigures& figures() { return *this; }
    const ChannelFigures& figures() const { return *this; }
    ScopeState& scope() { return *this; }
    const ScopeState& scope() const { return *this; }
    StandStatus& status() { return *this; }
    const StandStatus& status() const { return *this; }
    LinkCounters& counters() { return *this; }
    const LinkCounters& counters() const { return *this; }
    PageSnapshots& snapshots() { return *this; }
    const PageSnapshots& snapshots() const { return *this; }

    // The same state: every group equal. What changed since a view looked is not state.
    bool operator==(const MeasurementStore& other) const
    {
        return curves() == other.curves() && figures() == other.figures()
            && scope() == other.scope() && status() == other.status()
            && counters() == other.counters() && snapshots() == other.snapshots();
    }

    std::int16_t* scopeChannel(int c) { return ScopeBuffer.data() + c * ScopeSamplesPerChannel; }
    const std::int16_t* scopeChannel(int c) const
    {
        return ScopeBuffer.data() + c * ScopeSamplesPerChannel;
    }

    void SaveModeSnapshot() { saveModeSnapshotOf(DevicePage); }
    // The live chart set into the snapshot of `page` (the page it belongs to, when the stand
    // has already moved on).
    void saveModeSnapshotOf(int page);
    void RestoreModeSnapshot();
    // Whether the line copies of a snapshot hold exactly the live curves.
    static bool sameLines(const std::array<std::optional<Series>, ChannelCount>& copies,
        const std::array<Series, ChannelCount>& live);

    // The oscillogram in progress can no longer complete (the stand was checked in, the graphs
    // were reset); `broken` counts it as a broken oscillogram.
    void abandonOscillogram(bool broken);

    void markChanged(unsigned what)
    {
        if (m_changes == ChangeNone && what != ChangeNone && m_observer)
            m_observer->storeChanged();
        m_changes |= what;
    }
    unsigned changes() const { return m_changes; }
    unsigned takeChanges()
    {
        unsigned c = m_changes;
        m_changes = ChangeNone;
        return c;
    }

    // The base colours of the curves, until the settings row provides its own.
    static const std::array<ColourNumber, ChannelCount> DefaultChannelColours;

private:
    StoreChangeObserver* m_observer;
    unsigned m_changes = ChangeNone;
};

} // namespace orvex
