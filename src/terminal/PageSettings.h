#pragma once

#include <QString>

#include <optional>

namespace orvex {

// The titles of the scope chart, its left and bottom axes, and the bar chart.
struct ChartTitles
{
    QString scope;
    QString left;
    QString bottom;
    QString bars;
};

// How the terminal tab's charts are set up for one stand page. The view applies the zoom, then
// the titles, then the axes. Every row puts the range of both axes in a defined state (automatic
// unless it fixes one), so no page shows the range of the page before it. The optional fields,
// the look of the bottom axis, keep what the chart had when left empty: the bottom axis stays
// hidden after page 2 until page 1 or 8 shows it again.
struct PageSettings
{
    ChartTitles titles {};

    // Every page change disallows zooming the scope chart and makes both axes automatic;
    // a row only says where it differs.
    bool zoomAllowed = false;
    bool leftAutomatic = true;
    std::optional<double> leftMinimum {};
    std::optional<double> leftMaximum {};

    // The number format of the bottom axis labels.
    std::optional<QString> bottomFormat {};
    std::optional<bool> bottomVisible {};
    bool bottomAutomatic = true;
    std::optional<double> bottomIncrement {};
    std::optional<double> bottomMinimum {};
    // The oscillogram pages end the bottom axis at the oscillogram's time window.
    bool bottomMaximumFromScopeWindow = false;

    bool clearsLabel1 = false;

    // The bottom axis maximum in ms for a window in tenths of a millisecond, if the row sets it.
    std::optional<double> bottomMaximum(int scopeWindow) const
    {
        if (!bottomMaximumFromScopeWindow)
            return std::nullopt;
        return scopeWindow * 0.1;
    }
};

// The settings of a stand page and sub-page; pages without their own row share an empty one.
const PageSettings& pageSettings(int page, int subPage);

// The titles the terminal tab starts with, before the stand reports a page other than 0.
const ChartTitles& initialChartTitles();

} // namespace orvex
