/*
 * Turns mouse releases on the scope chart into marker edits and zoom requests, and empties the
 * live graphs on a reset. A press only records its pixel; the release compares against it, so
 * ChartScopeMouseDown has to run first. Markers are the points of the store's Series7, changed
 * here directly, while zooming is only reported back for the chart to carry out. Both paths tell
 * the views through markChanged.
 */
#include "terminal/ScopeInteraction.h"

#include "measure/MeasurementStore.h"

#include <algorithm>
#include <cstdlib>

namespace orvex {

namespace {

// The oscillogram samples that a reset zeroes per channel.
constexpr int ScopeResetSamples = ScopeCountModulo;

} // namespace

// Pressed at 100, a release at 101 is still a click and one at 102 is a drag.
bool ScopeInteraction::isClick(int pressX, int releaseX)
{
    return std::abs(pressX - releaseX) <= 1;
}

ScopeInteraction::Release ScopeInteraction::ChartScopeMouseUp(MeasurementStore& store,
    Button button, int x, double xv, double yv, bool scrollBarVisible, bool zoomAllowed)
{
    Release out;
    // Decided before the left branch overwrites ScopeMouseDownX with -1.
    const bool click = isClick(ScopeMouseDownX, x);
    if (button == Button::Left) {
        if (!click) {
            // A left drag with no scroll bar shown, or a right drag where zooming is not allowed,
            // matches neither branch and leaves the action at None.
            if (scrollBarVisible && x < ScopeMouseDownX)
                out.zoom = ZoomAction::HideScrollBar;
            else if (zoomAllowed && x > ScopeMouseDownX)
                out.zoom = ZoomAction::ShowScrollBar;
        } else {
            ScopeMouseDownX = -1;
            // On the cleaning page a left click places no marker, though the press position is
            // still reset.
            if (store.DevicePage != PageCl) {
                store.Series7.add(xv, yv);
                out.markersChanged = true;
            }
        }
    } else if (button == Button::Right) {
        // The emptiness check keeps the index below from becoming -1.
        if (click && !store.Series7.isEmpty()) {
            store.Series7.remove(store.Series7.count() - 1);
            out.markersChanged = true;
        }
    }
    if (out.markersChanged)
        store.markChanged(ChangeSeries);
    return out;
}

void ResetTerminalGraphs(MeasurementStore& store)
{
    store.BarSeries1.clear();
    store.Series7.clear();
    for (Series& s : store.ChannelSeries)
        s.clear();
    // Only the figures of the current page are zeroed; those of the other pages stay as they were.
    switch (store.DevicePage) {
    case PageTx:
        store.LastPulse.fill(0);
        break;
    case PageCl:
        store.CleaningSum.fill(0);
        store.CleaningCount.fill(0);
        break;
    case PageGb:
        for (int c = 0; c < ChannelCount; ++c)
            std::fill_n(store.scopeChannel(c), ScopeResetSamples, std::int16_t(0));
        // The curves must not come back with the next analysis, nor an oscillogram whose first
        // packets were just zeroed be taken as whole.
        for (ScopeTrace& trace : store.ScopeTraces)
            trace = ScopeTrace {};
        store.abandonOscillogram(false);
        break;
    default:
        break;
    }
    // Marked even if everything was already empty, since the bars and curves are cleared on every
    // page.
    store.markChanged(ChangeSeries | ChangeBars);
}

} // namespace orvex
