#pragma once

#include "measure/MeasurementStore.h"

namespace orvex {

// Calls visitor(name, value) for every field of every group of the store, each by its member
// name, group by group: the stand's status, the per-channel figures, the oscillogram state, the
// live curves, the link's counters and the page snapshots. One list of the fields for everything
// that writes, compares or shows the whole state, so a new field cannot be missed by one of them.
template <typename Visitor> void visitStoreFields(const MeasurementStore& s, Visitor&& visitor)
{
    const StandStatus& status = s.status();
    visitor("LcdLines", status.LcdLines);
    visitor("DevicePage", status.DevicePage);
    visitor("DeviceSubPage", status.DeviceSubPage);
    visitor("DeviceBusy", status.DeviceBusy);
    visitor("KeypadLayout", status.KeypadLayout);
    visitor("FirmwareMinor", status.FirmwareMinor);
    visitor("FirmwareGate", status.FirmwareGate);

    const ChannelFigures& figures = s.figures();
    visitor("ChannelResistance", figures.ChannelResistance);
    visitor("LastPulse", figures.LastPulse);
    visitor("CleaningSum", figures.CleaningSum);
    visitor("CleaningCount", figures.CleaningCount);
    visitor("CurrentChannel", figures.CurrentChannel);

    const ScopeState& scope = s.scope();
    visitor("ScopeCount", scope.ScopeCount);
    visitor("ScopeWindow", scope.ScopeWindow);
    visitor("ScopeSeq", scope.ScopeSeq);
    visitor("ScopeExpectedPackets", scope.ScopeExpectedPackets);
    visitor("ScopeComplete", scope.ScopeComplete);
    visitor("ScopeAxisMax", scope.ScopeAxisMax);
    visitor("ScopeInProgress", scope.ScopeInProgress);
    visitor("ScopeTraces", scope.ScopeTraces);
    visitor("ScopeBuffer", scope.ScopeBuffer);

    const LiveCurves& curves = s.curves();
    visitor("ChannelSeries", curves.ChannelSeries);
    visitor("Series7", curves.Series7);
    visitor("Series8", curves.Series8);
    visitor("BarSeries1", curves.BarSeries1);

    const LinkCounters& counters = s.counters();
    visitor("DroppedReports", counters.DroppedReports);
    visitor("CompletedOscillograms", counters.CompletedOscillograms);
    visitor("AnalysedOscillograms", counters.AnalysedOscillograms);
    visitor("BrokenOscillograms", counters.BrokenOscillograms);
    visitor("StrayScopePackets", counters.StrayScopePackets);

    visitor("Snapshots", s.snapshots().Snapshots);
}

} // namespace orvex
