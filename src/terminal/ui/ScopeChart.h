#pragma once

#include "measure/Series.h"
#include "terminal/ScopeAxes.h"
#include "terminal/ScopeInteraction.h"

#include <qcustomplot.h>

#include <array>
#include <cstdint>

class QLabel;
class QScrollBar;

namespace orvex {

class FormattedTicker;
class MarkerOverlay;
class TwoPixelGraph;
struct PageSettings;

// The scope chart `ChartScope`: the six channel curves, the etalon curve `Series8` and the
// marker points `Series7` with their marks, lines and the curves' values at them. It only draws
// and turns pixels into axis values; what a click or a drag means is decided by
// ScopeInteraction.
class ScopeChart : public QCustomPlot
{
    Q_OBJECT
public:
    explicit ScopeChart(QWidget* parent = nullptr);

    // A curve that only grew since the last call gets just its new points; any other change
    // replaces its graph's data in one go. Colours and legend titles follow the series.
    void setChannelCurves(const std::array<Series, 6>& curves);
    void setMarkers(const Series& markers);
    void setEtalon(const Series& etalon);
    // The etalon's tolerance band: a light area between two curves under the etalon's line,
    // in no legend; empty curves take it away.
    void setEtalonBand(const std::vector<double>& lowerX, const std::vector<double>& lowerY,
        const std::vector<double>& upperX, const std::vector<double>& upperY);

    void setTitles(const QString& scope, const QString& left, const QString& bottom);
    // A page's axis settings: both ranges as the page defines them, the look of the bottom axis
    // as far as the row names it; any zoom ends.
    void applyAxisSettings(const PageSettings& settings, int scopeWindow);
    // The oscillogram header's time window, used while the bottom axis is not automatic; none
    // (not beyond the minimum) changes nothing.
    void setBottomMaximum(double ms);

    void setZoomAllowed(bool allowed);
    bool zoomAllowed() const { return m_zoomAllowed; }
    bool zoomed() const { return m_zoomed; }
    // The full view: automatic axes cover their data again, the others their set range.
    void resetZoom();
    // Fits the automatic axes to the data, unless the operator zoomed in; while zoomed, the
    // scroll bar follows the data that keeps coming.
    void updateRanges();

    // `ChartScrollBar1`: scrolls the zoomed view; hidden until a zoom shows it.
    QScrollBar* ChartScrollBar1 = nullptr;
    void showScrollBar();

    // Labels that sit in the lower corners of the chart.
    void setCornerLabels(QLabel* lowerLeft, QLabel* lowerRight);

    QCPTextElement* title() const { return m_title; }
    QCPGraph* channelGraph(int c) const;
    QCPGraph* etalonGraph() const;
    QCPGraph* bandLowerGraph() const { return m_bandLower; }
    QCPGraph* bandUpperGraph() const { return m_bandUpper; }
    QCPGraph* markerGraph() const { return m_markers; }
    FormattedTicker* bottomTicker() const { return m_bottomTicker.get(); }
    MarkerOverlay* markerOverlay() const { return m_overlay; }
    int markCount() const { return int(m_marks.size()); }
    QString markText(int i) const;

signals:
    void pressed(int x);
    // The release pixel and the axis values under it.
    void released(ScopeInteraction::Button button, int x, double xv, double yv);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void processRectZoom(QRect rect, QMouseEvent* event) override;

private:
    // What a graph holds of its series, so the next call can tell growth from change.
    struct Drawn
    {
        std::uint64_t generation = 0;
        int count = 0;
        DataBounds bounds;
    };

    void placeOverlays();
    void syncScrollBar();
    void scrollTo(int value);
    void updateReadouts();
    void setZoomedLook(bool zoomed);
    DataBounds allBounds() const;
    AxisSpan fullBottomRange() const;

    QCPTextElement* m_title = nullptr;
    QMargins m_titleMargins;
    std::array<TwoPixelGraph*, 6> m_channels {};
    std::array<Drawn, 6> m_drawn {};
    TwoPixelGraph* m_etalon = nullptr;
    DataBounds m_etalonBounds;
    QCPGraph* m_bandLower = nullptr;
    QCPGraph* m_bandUpper = nullptr;
    DataBounds m_bandBounds;
    QCPGraph* m_markers = nullptr;
    DataBounds m_markerBounds;
    std::vector<QCPItemText*> m_marks;
    MarkerOverlay* m_overlay = nullptr;
    QString m_deltaText;
    QSharedPointer<FormattedTicker> m_bottomTicker;
    QSharedPointer<FormattedTicker> m_zoomTicker;
    QSharedPointer<FormattedTicker> m_leftTicker;
    QLabel* m_lowerLeft = nullptr;
    QLabel* m_lowerRight = nullptr;

    bool m_zoomAllowed = false;
    bool m_zoomed = false;
    int m_pressX = 0;
    bool m_leftAutomatic = true;
    AxisSpan m_leftRange {0, 1};
    bool m_bottomAutomatic = true;
    AxisSpan m_bottomRange {0, 1};
    bool m_bottomShown = true;
    ScrollBarState m_scroll;
};

} // namespace orvex
