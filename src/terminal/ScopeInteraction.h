#pragma once

namespace orvex {

class MeasurementStore;

// The mouse rules of the scope chart, apart from pixels and drawing: a press and release at most
// one pixel apart is a click (a marker with the left button, removing the last marker with the
// right one); a wider left drag zooms to the right and undoes the zoom to the left.
class ScopeInteraction
{
public:
    enum class Button { Left, Right, Other };

    // What the chart must do with its scroll bar and view after a release.
    enum class ZoomAction {
        None,
        // A drag to the right while zooming is allowed: the chart zoomed, show the scroll bar.
        ShowScrollBar,
        // A drag to the left with the scroll bar shown: hide it (the chart undoes the zoom).
        HideScrollBar,
    };

    struct Release
    {
        ZoomAction zoom = ZoomAction::None;
        bool markersChanged = false;
    };

    static bool isClick(int pressX, int releaseX);

    void ChartScopeMouseDown(int x) { ScopeMouseDownX = x; }

    // `x` is the release pixel; (xv, yv) the axis values under it, used only by a left click.
    Release ChartScopeMouseUp(MeasurementStore& store, Button button, int x, double xv, double yv,
        bool scrollBarVisible, bool zoomAllowed);

    // The x pixel of the last press; -1 once a left click has placed its marker.
    int ScopeMouseDownX = 0;
};

// "Сброс графиков" on the terminal tab: empties the live curves, markers and bars and the
// figures behind the current page's bars. Snapshots, the etalon curve and the oscillogram
// header stay.
void ResetTerminalGraphs(MeasurementStore& store);

} // namespace orvex
