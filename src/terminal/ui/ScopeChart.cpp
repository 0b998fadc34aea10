#include "terminal/ui/ScopeChart.h"

#include "measure/FormatFloat.h"
#include "measure/MarkerReadout.h"
#include "terminal/PageSettings.h"
#include "terminal/ui/MarkerOverlay.h"
#include "terminal/ui/ScopeScrollBar.h"
#include "terminal/ui/TwoPixelGraph.h"
#include "widgets/ChartStyle.h"
#include "widgets/FormattedTicker.h"

#include <QLabel>

#include <cstdlib>

namespace orvex {

namespace {

// Curves are 2 pixels wide, without antialiasing and drawn as two thin polylines
// (TwoPixelGraph): an antialiased 2-pixel polyline takes over 50 ms for six 2500-point curves.
constexpr int CurveWidth = 2;
const QColor EtalonGrey(128, 128, 128);
// The etalon's tolerance band: light enough that every curve stays readable over it.
const QColor BandFill(100, 140, 210, 60);
// The scroll bar sits between the title and the plot, clear of both and of the top label of
// the left axis, which reaches above the plot by half its height.
constexpr int ScrollBarHeight = 16;
constexpr int ScrollBarGap = 3;
constexpr int TopLabelRoom = 6;
// A drag flatter than this zooms the time only: a value range a few pixels high is unreadable.
constexpr int MinZoomHeight = 10;

QVector<QCPGraphData> graphData(const Series& s)
{
    QVector<QCPGraphData> data(s.count());
    for (int i = 0; i < s.count(); ++i)
        data[i] = QCPGraphData(s.xValue(i), s.yValue(i));
    return data;
}

DataBounds boundsOf(const Series& s)
{
    DataBounds b;
    for (const SeriesPoint& p : s.points())
        b.add(p.x, p.y);
    return b;
}

} // namespace

ScopeChart::ScopeChart(QWidget* parent)
    : QCustomPlot(parent)
    , m_bottomTicker(new FormattedTicker)
    , m_zoomTicker(new FormattedTicker)
    , m_leftTicker(new FormattedTicker)
{
    setObjectName(QStringLiteral("ChartScope"));
    setLocale(QLocale());
    setPlottingHint(QCP::phFastPolylines, true);
    setInteractions({}); // no panning, no wheel zoom; zooming goes through the selection rect
    setSelectionRectMode(QCP::srmNone);

    plotLayout()->insertRow(0);
    m_title = new QCPTextElement(this, QString(), chartFont(13, true));
    m_title->setMinimumSize(0, 18);
    m_titleMargins = m_title->margins();
    plotLayout()->addElement(0, 0, m_title);

    const QFont tickFont = chartFont(10);
    const QFont labelFont = chartFont(11);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLabelFont(tickFont);
        axis->setLabelFont(labelFont);
        axis->setLabelPadding(2);
        axis->grid()->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    }
    xAxis->setTicker(m_bottomTicker);
    yAxis->setTicker(m_leftTicker);
    m_bottomTicker->setTickCount(8);
    m_zoomTicker->setTickCount(8);
    m_leftTicker->setTickCount(6);

    legend->setVisible(true);
    legend->setFont(chartFont(11));
    legend->setIconSize(18, 8);
    legend->setRowSpacing(-2);
    legend->setBrush(QColor(255, 255, 255, 220));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    // Plain lines over sorted keys, no scatter symbols: what QCustomPlot's adaptive sampling
    // needs to draw a long curve in as many segments as it has pixels, not points.
    for (std::size_t c = 0; c < m_channels.size(); ++c) {
        auto* g = new TwoPixelGraph(xAxis, yAxis);
        g->setAntialiased(false);
        g->setLineStyle(QCPGraph::lsLine);
        g->setScatterStyle(QCPScatterStyle::ssNone);
        g->setAdaptiveSampling(true);
        m_channels[c] = g;
    }
    m_etalon = new TwoPixelGraph(xAxis, yAxis);
    m_etalon->setName(QStringLiteral("Etalon"));
    m_etalon->setPen(QPen(EtalonGrey, CurveWidth));
    m_etalon->setAntialiased(false);
    m_etalon->setAdaptiveSampling(true);
    m_etalon->removeFromLegend();
    // Over the curves, under the marker circles and their marks.
    m_overlay = new MarkerOverlay(this);
    m_markers = addGraph();
    m_markers->setName(QStringLiteral("DataPoints"));
    m_markers->setLineStyle(QCPGraph::lsNone);
    m_markers->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, Qt::white, 7));
    m_markers->removeFromLegend();
    // The etalon's band under the etalon, filled between its two edges; the etalon lies under
    // the live curves, the markers over them. The grid layer draws its children in this order.
    m_bandLower = addGraph();
    m_bandUpper = addGraph();
    for (QCPGraph* g : {m_bandLower, m_bandUpper}) {
        g->setPen(Qt::NoPen);
        g->setLineStyle(QCPGraph::lsLine);
        g->setAntialiased(false);
        g->setAntialiasedFill(false);
        g->removeFromLegend();
        g->setLayer(QStringLiteral("grid"));
        g->setSelectable(QCP::stNone);
    }
    m_bandLower->setName(QStringLiteral("EtalonBandLower"));
    m_bandUpper->setName(QStringLiteral("EtalonBandUpper"));
    m_bandUpper->setBrush(BandFill);
    m_bandUpper->setChannelFillGraph(m_bandLower);
    m_etalon->setLayer(QStringLiteral("grid"));

    auto* bar = new ScopeScrollBar(this);
    ChartScrollBar1 = bar;
    ChartScrollBar1->setObjectName(QStringLiteral("ChartScrollBar1"));
    ChartScrollBar1->setToolTip(QStringLiteral("Zoom"));
    ChartScrollBar1->hide();
    connect(ChartScrollBar1, &QScrollBar::valueChanged, this, &ScopeChart::scrollTo);
    connect(this, &QCustomPlot::afterLayout, this, &ScopeChart::placeOverlays);
}

void ScopeChart::setChannelCurves(const std::array<Series, 6>& curves)
{
    for (std::size_t c = 0; c < curves.size(); ++c) {
        TwoPixelGraph* g = m_channels[c];
        const Series& s = curves[c];
        Drawn& d = m_drawn[c];
        if (s.generation() == d.generation && s.count() >= d.count) {
            // Only grown: the new points go after the last one, as the series keeps them.
            for (int i = d.count; i < s.count(); ++i) {
                g->data()->add(QCPGraphData(s.xValue(i), s.yValue(i)));
                d.bounds.add(s.xValue(i), s.yValue(i));
            }
        } else {
            g->data()->set(graphData(s), true);
            g->dataReplaced();
            d.bounds = boundsOf(s);
        }
        d.generation = s.generation();
        d.count = s.count();
        const QPen pen(colourOf(s.colour()), CurveWidth);
        if (g->pen() != pen)
            g->setPen(pen);
        if (g->name() != s.title())
            g->setName(s.title());
    }
    updateReadouts();
}

void ScopeChart::setMarkers(const Series& markers)
{
    m_markers->data()->set(graphData(markers), true);
    m_markerBounds = boundsOf(markers);
    // A handful of markers at most: rebuilding their marks is cheaper than matching them up.
    for (QCPItemText* mark : m_marks)
        removeItem(mark);
    m_marks.clear();
    for (int i = 0; i < markers.count(); ++i) {
        auto* mark = new QCPItemText(this);
        mark->setClipToAxisRect(true);
        mark->position->setCoords(markers.xValue(i), markers.yValue(i));
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        mark->setText(FormatFloat(markFormat(), markers.xValue(i), locale()));
        mark->setFont(chartFont(10));
        mark->setPadding(QMargins(2, 0, 2, 0));
        mark->setBrush(QColor(255, 255, 200));
        mark->setPen(QPen(Qt::gray));
        m_marks.push_back(mark);
    }
    const std::optional<double> dt = lastMarkerInterval(markers);
    m_deltaText = dt ? deltaTText(*dt, locale()) : QString();
    updateReadouts();
}

// The curves' values at each marker, read from the graphs: the values of the lines as drawn.
void ScopeChart::updateReadouts()
{
    std::vector<MarkerOverlay::Marker> list;
    for (auto it = m_markers->data()->constBegin(); it != m_markers->data()->constEnd(); ++it) {
        MarkerOverlay::Marker m {it->key, {}};
        for (std::size_t c = 0; c < m_channels.size(); ++c) {
            const auto& data = *m_channels[c]->data();
            const std::optional<double> v = curveValueAt(
                data.constBegin(), data.constEnd(), it->key,
                [](const QCPGraphData& p) { return p.key; },
                [](const QCPGraphData& p) { return p.value; });
            if (!v)
                continue;
            m.readings.push_back({int(c), m_channels[c]->pen().color(), *v,
                QStringLiteral("%1: %2").arg(c + 1).arg(FormatFloat(markFormat(), *v, locale()))});
        }
        list.push_back(std::move(m));
    }
    m_overlay->setMarkers(std::move(list), m_deltaText);
}

QCPGraph* ScopeChart::channelGraph(int c) const
{
    return m_channels[std::size_t(c)];
}

QCPGraph* ScopeChart::etalonGraph() const
{
    return m_etalon;
}

QString ScopeChart::markText(int i) const
{
    return m_marks[std::size_t(i)]->text();
}

void ScopeChart::setEtalon(const Series& etalon)
{
    m_etalon->data()->set(graphData(etalon), true);
    m_etalon->dataReplaced();
    m_etalonBounds = boundsOf(etalon);
    m_etalon->setPen(QPen(etalon.isEmpty() ? EtalonGrey : colourOf(etalon.colour()), CurveWidth));
}

void ScopeChart::setEtalonBand(const std::vector<double>& lowerX, const std::vector<double>& lowerY,
    const std::vector<double>& upperX, const std::vector<double>& upperY)
{
    m_bandBounds = {};
    const auto fill
        = [this](QCPGraph* g, const std::vector<double>& x, const std::vector<double>& y) {
              QVector<QCPGraphData> data(qsizetype(std::min(x.size(), y.size())));
              for (qsizetype i = 0; i < data.size(); ++i) {
                  data[i] = QCPGraphData(x[std::size_t(i)], y[std::size_t(i)]);
                  m_bandBounds.add(data[i].key, data[i].value);
              }
              g->data()->set(data, false);
          };
    fill(m_bandLower, lowerX, lowerY);
    fill(m_bandUpper, upperX, upperY);
}

void ScopeChart::setTitles(const QString& scope, const QString& left, const QString& bottom)
{
    m_title->setText(scope);
    yAxis->setLabel(left);
    xAxis->setLabel(bottom);
}

void ScopeChart::applyAxisSettings(const PageSettings& s, int scopeWindow)
{
    m_leftAutomatic = s.leftAutomatic;
    if (s.leftMinimum)
        m_leftRange.lower = *s.leftMinimum;
    if (s.leftMaximum)
        m_leftRange.upper = *s.leftMaximum;
    if (s.bottomFormat)
        m_bottomTicker->setFormat(*s.bottomFormat);
    if (s.bottomVisible)
        m_bottomShown = *s.bottomVisible;
    m_bottomAutomatic = s.bottomAutomatic;
    if (s.bottomIncrement)
        m_bottomTicker->setDesiredIncrement(*s.bottomIncrement);
    if (s.bottomMinimum)
        m_bottomRange.lower = *s.bottomMinimum;
    if (const auto max = s.bottomMaximum(scopeWindow))
        m_bottomRange.upper = *max;
    // A new page shows its whole data; a zoom does not carry over.
    resetZoom();
}

void ScopeChart::setBottomMaximum(double ms)
{
    // A header without a window leaves the window the page set.
    if (!(ms > m_bottomRange.lower))
        return;
    m_bottomRange.upper = ms;
    if (!m_bottomAutomatic && !m_zoomed) {
        const AxisSpan r = fixedAxis(m_bottomRange);
        xAxis->setRange(r.lower, r.upper);
    }
}

DataBounds ScopeChart::allBounds() const
{
    DataBounds all = m_etalonBounds;
    all.add(m_bandBounds);
    all.add(m_markerBounds);
    for (const Drawn& d : m_drawn)
        all.add(d.bounds);
    return all;
}

void ScopeChart::updateRanges()
{
    if (m_zoomed) {
        syncScrollBar();
        return;
    }
    // From the bounds kept as the data came: no pass over the curves per refresh.
    const DataBounds all = allBounds();
    const AxisSpan left = m_leftAutomatic ? fitAxis(all.y()) : fixedAxis(m_leftRange);
    const AxisSpan bottom = m_bottomAutomatic ? fitAxis(all.x()) : fixedAxis(m_bottomRange);
    yAxis->setRange(left.lower, left.upper);
    xAxis->setRange(bottom.lower, bottom.upper);
}

AxisSpan ScopeChart::fullBottomRange() const
{
    return m_bottomAutomatic ? fitAxis(allBounds().x()) : fixedAxis(m_bottomRange);
}

void ScopeChart::setZoomAllowed(bool allowed)
{
    m_zoomAllowed = allowed;
    setSelectionRectMode(allowed ? QCP::srmZoom : QCP::srmNone);
}

// While zoomed the bottom axis shows where the view is, even on a page that hides it; its
// labels then use the marks' format, whatever format an earlier page left on the axis.
void ScopeChart::setZoomedLook(bool zoomed)
{
    const bool forZoom = zoomed && !m_bottomShown;
    xAxis->setTicker(forZoom ? m_zoomTicker : m_bottomTicker);
    xAxis->setVisible(m_bottomShown || zoomed);
}

void ScopeChart::resetZoom()
{
    m_zoomed = false;
    ChartScrollBar1->hide();
    m_title->setMargins(m_titleMargins);
    setZoomedLook(false);
    updateRanges();
}

void ScopeChart::showScrollBar()
{
    // The title keeps its place; the plot moves down to make room for the bar above it.
    QMargins m = m_titleMargins;
    m.setBottom(m.bottom() + ScrollBarHeight + ScrollBarGap);
    m_title->setMargins(m);
    syncScrollBar();
    ChartScrollBar1->show();
    ChartScrollBar1->raise();
    placeOverlays();
    replot(rpQueuedReplot);
}

void ScopeChart::syncScrollBar()
{
    m_scroll = scrollBarFor(fullBottomRange(), {xAxis->range().lower, xAxis->range().upper});
    const QSignalBlocker block(ChartScrollBar1);
    ChartScrollBar1->setRange(0, m_scroll.maximum);
    ChartScrollBar1->setPageStep(m_scroll.pageStep);
    ChartScrollBar1->setSingleStep(m_scroll.singleStep);
    ChartScrollBar1->setValue(m_scroll.value);
}

void ScopeChart::scrollTo(int value)
{
    const AxisSpan view = scrolledView(m_scroll, xAxis->range().size(), value);
    xAxis->setRange(view.lower, view.upper);
    replot(rpQueuedReplot);
}

void ScopeChart::setCornerLabels(QLabel* lowerLeft, QLabel* lowerRight)
{
    m_lowerLeft = lowerLeft;
    m_lowerRight = lowerRight;
    placeOverlays();
}

void ScopeChart::placeOverlays()
{
    const QRect plot = axisRect()->rect();
    const int barTop = plot.top() - TopLabelRoom - ScrollBarHeight;
    ChartScrollBar1->setGeometry(plot.left(), barTop, plot.width(), ScrollBarHeight);
    const int h = 18;
    if (m_lowerLeft)
        m_lowerLeft->setGeometry(4, height() - h - 1, width() / 2 - 80, h);
    if (m_lowerRight)
        m_lowerRight->setGeometry(width() / 2 + 80, height() - h - 1, width() / 2 - 84, h);
}

void ScopeChart::resizeEvent(QResizeEvent* event)
{
    QCustomPlot::resizeEvent(event);
    placeOverlays();
}

void ScopeChart::mousePressEvent(QMouseEvent* event)
{
    m_pressX = event->position().toPoint().x();
    emit pressed(m_pressX);
    QCustomPlot::mousePressEvent(event);
}

void ScopeChart::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The values under the pointer before a zoom changes the axes.
    const double xv = xAxis->pixelToCoord(at.x());
    const double yv = yAxis->pixelToCoord(at.y());
    QCustomPlot::mouseReleaseEvent(event);
    const auto button = event->button() == Qt::LeftButton ? ScopeInteraction::Button::Left
        : event->button() == Qt::RightButton              ? ScopeInteraction::Button::Right
                                                          : ScopeInteraction::Button::Other;
    emit released(button, at.x(), xv, yv);
}

void ScopeChart::processRectZoom(QRect rect, QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (event->button() != Qt::LeftButton || ScopeInteraction::isClick(m_pressX, x)) {
        replot(); // takes the rubber band away
        return;
    }
    if (x < m_pressX) {
        // A drag to the left asks for the whole curves back.
        resetZoom();
        replot();
        return;
    }
    const QRect r = rect.normalized();
    const double x0 = xAxis->pixelToCoord(r.left()), x1 = xAxis->pixelToCoord(r.right());
    xAxis->setRange(std::min(x0, x1), std::max(x0, x1));
    if (r.bottom() - r.top() >= MinZoomHeight) {
        const double y0 = yAxis->pixelToCoord(r.bottom()), y1 = yAxis->pixelToCoord(r.top());
        yAxis->setRange(std::min(y0, y1), std::max(y0, y1));
    }
    m_zoomed = true;
    setZoomedLook(true);
    syncScrollBar();
    replot(rpQueuedReplot);
}

} // namespace orvex
