#pragma once

#include "ScopeInteraction.h"
#include "Series.h"

#include <qcustomplot.h>

#include <array>

class QLabel;
class QScrollBar;

namespace orvex {

class FormattedTicker;
struct PageSettings;

// The scope chart `ChartScope`: the six channel curves, the etalon curve `Series8` and the
// marker points `Series7` with their marks. It only draws and turns pixels into axis values;
// what a click or a drag means is decided by ScopeInteraction.
class ScopeChart : public QCustomPlot
{
    Q_OBJECT
public:
    explicit ScopeChart(QWidget* parent = nullptr);

    // Curves replace their graph's data in one go; colours and legend titles follow the series.
    void setChannelCurves(const std::array<Series, 6>& curves);
    void setMarkers(const Series& markers);
    void setEtalon(const Series& etalon);

    void setTitles(const QString& scope, const QString& left, const QString& bottom);
    // A page's axis settings; rows leave what they do not name as it was.
    void applyAxisSettings(const PageSettings& settings, int scopeWindow);
    // The oscillogram header's time window, used while the bottom axis is not automatic.
    void setBottomMaximum(double ms);

    void setZoomAllowed(bool allowed);
    bool zoomAllowed() const { return m_zoomAllowed; }
    bool zoomed() const { return m_zoomed; }
    // The full view: automatic axes cover their data again, the others their set range.
    void resetZoom();
    // Fits the automatic axes to the data, unless the operator zoomed in.
    void updateRanges();

    // `ChartScrollBar1`: scrolls the zoomed view; hidden until a zoom shows it.
    QScrollBar* ChartScrollBar1 = nullptr;
    void showScrollBar();

    // Labels that sit in the lower corners of the chart.
    void setCornerLabels(QLabel* lowerLeft, QLabel* lowerRight);

    QCPTextElement* title() const { return m_title; }
    QCPGraph* channelGraph(int c) const { return m_channels[std::size_t(c)]; }
    QCPGraph* etalonGraph() const { return m_etalon; }
    QCPGraph* markerGraph() const { return m_markers; }
    FormattedTicker* bottomTicker() const { return m_bottomTicker.get(); }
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
    void placeOverlays();
    void syncScrollBar();
    void scrollTo(int value);
    QCPRange fullBottomRange() const;

    QCPTextElement* m_title = nullptr;
    std::array<QCPGraph*, 6> m_channels {};
    QCPGraph* m_etalon = nullptr;
    QCPGraph* m_markers = nullptr;
    std::vector<QCPItemText*> m_marks;
    QSharedPointer<FormattedTicker> m_bottomTicker;
    QSharedPointer<FormattedTicker> m_leftTicker;
    QLabel* m_lowerLeft = nullptr;
    QLabel* m_lowerRight = nullptr;

    bool m_zoomAllowed = false;
    bool m_zoomed = false;
    int m_pressX = 0;
    bool m_leftAutomatic = true;
    QCPRange m_leftRange {0, 1};
    bool m_bottomAutomatic = true;
    QCPRange m_bottomRange {0, 1};
};

} // namespace orvex
