/*
 * Draws the channel curves, the etalon curve and labelled marker points, and decides which part of
 * the axes is in view. Setters only fill graphs, labels and range members, so the caller has to
 * replot after them. The m_zoomed flag links the parts: processRectZoom() sets it after a drag to
 * the right, and while it is set updateRanges() and setBottomMaximum() leave the axes alone.
 * scrollTo() and syncScrollBar() convert between bar position and visible range in opposite
 * directions, both measured against fullBottomRange().
 */
#include "ScopeChart.h"

#include "ChartStyle.h"
#include "FormatFloat.h"
#include "FormattedTicker.h"
#include "PageSettings.h"
#include "TwoPixelGraph.h"

#include <QLabel>
#include <QScrollBar>

#include <cstdlib>

namespace orvex {

namespace {

// Curves are 2 pixels wide, without antialiasing and drawn as two thin polylines
// (TwoPixelGraph): an antialiased 2-pixel polyline takes over 50 ms for six 2500-point curves.
constexpr int CurveWidth = 2;
// Used while the etalon series is empty; a filled one brings its own colour.
const QColor EtalonGrey(128, 128, 128);
// The marks of the marker points show their x value.
const QString MarkFormat = QStringLiteral("#,##0.###");
// The bar works in whole numbers, so the view moves in thousandths of the hidden width, whatever
// the axis unit.
constexpr int ScrollSteps = 1000;
constexpr int ScrollBarHeight = 16;

// An empty series gives an empty vector, which clears the graph it is set on.
QVector<QCPGraphData> graphData(const Series& s)
{
    QVector<QCPGraphData> data(s.count());
    for (int i = 0; i < s.count(); ++i)
        data[i] = QCPGraphData(s.xValue(i), s.yValue(i));
    return data;
}

} // namespace

ScopeChart::ScopeChart(QWidget* parent)
    : QCustomPlot(parent)
    , m_bottomTicker(new FormattedTicker)
    , m_leftTicker(new FormattedTicker)
{
    setObjectName(QStringLiteral("ChartScope"));
    // QCustomPlot's constructor switches group separators off in its own locale; this puts the
    // program's default locale back, which setMarkers() uses for the mark texts.
    setLocale(QLocale());
    setPlottingHint(QCP::phFastPolylines, true);
    setInteractions({}); // no panning, no wheel zoom; zooming goes through the selection rect
    setSelectionRectMode(QCP::srmNone);

    // Pushes the axis rect down to row 1 and leaves row 0 free for the title.
    plotLayout()->insertRow(0);
    m_title = new QCPTextElement(this, QString(), chartFont(13, true));
    m_title->setMinimumSize(0, 18);
    plotLayout()->addElement(0, 0, m_title);

    const QFont tickFont = chartFont(10);
    const QFont labelFont = chartFont(11);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLabelFont(tickFont);
        axis->setLabelFont(labelFont);
        axis->setLabelPadding(2);
        axis->grid()->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    }
    // The axis and the chart share each ticker, so a format or increment set later through the
    // member acts on the axis.
    xAxis->setTicker(m_bottomTicker);
    yAxis->setTicker(m_leftTicker);
    m_bottomTicker->setTickCount(8);
    m_leftTicker->setTickCount(6);

    legend->setVisible(true);
    legend->setFont(chartFont(11));
    legend->setIconSize(18, 8);
    legend->setRowSpacing(-2);
    legend->setBrush(QColor(255, 255, 255, 220));
    // Inset 0 is the legend, the only element QCustomPlot puts there by itself.
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    for (std::size_t c = 0; c < m_channels.size(); ++c) {
        // The graph's constructor registers it with the plot, which then owns it and adds it to
        // the legend; that is why the etalon and the markers are taken out again below.
        QCPGraph* g = new TwoPixelGraph(xAxis, yAxis);
        g->setAntialiased(false);
        m_channels[c] = g;
    }
    m_etalon = new TwoPixelGraph(xAxis, yAxis);
    m_etalon->setName(QStringLiteral("Etalon"));
    m_etalon->setPen(QPen(EtalonGrey, CurveWidth));
    m_etalon->setAntialiased(false);
    m_etalon->removeFromLegend();
    m_markers = addGraph();
    m_markers->setName(QStringLiteral("DataPoints"));
    m_markers->setLineStyle(QCPGraph::lsNone);
    m_markers->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, Qt::white, 7));
    m_markers->removeFromLegend();
    // The etalon lies under the live curves, the markers over them.
    m_etalon->setLayer(QStringLiteral("grid"));

    ChartScrollBar1 = new QScrollBar(Qt::Horizontal, this);
    ChartScrollBar1->setObjectName(QStringLiteral("ChartScrollBar1"));
    ChartScrollBar1->setToolTip(QStringLiteral("Zoom"));
    ChartScrollBar1->hide();
    connect(ChartScrollBar1, &QScrollBar::valueChanged, this, &ScopeChart::scrollTo);
}

void ScopeChart::setChannelCurves(const std::array<Series, 6>& curves)
{
    // Passing true tells QCustomPlot that the x values already ascend, so it skips sorting. Its
    // range lookups and drawing rely on that order, so a series must arrive sorted by x.
    for (std::size_t c = 0; c < curves.size(); ++c) {
        QCPGraph* g = m_channels[c];
        const Series& s = curves[c];
        g->data()->set(graphData(s), true);
        g->setPen(QPen(colourOf(s.colour()), CurveWidth));
        g->setName(s.title());
    }
}

void ScopeChart::setMarkers(const Series& markers)
{
    m_markers->data()->set(graphData(markers), true);
    // A handful of markers at most: rebuilding their marks is cheaper than matching them up.
    for (QCPItemText* mark : m_marks)
        removeItem(mark);
    // removeItem() has deleted the items, so the old pointers must go before new ones are added.
    m_marks.clear();
    for (int i = 0; i < markers.count(); ++i) {
        auto* mark = new QCPItemText(this);
        mark->setClipToAxisRect(true);
        // The mark is anchored in axis coordinates by its bottom centre, so it sits above its
        // point and follows it through zooming and scrolling.
        mark->position->setCoords(markers.xValue(i), markers.yValue(i));
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        mark->setText(FormatFloat(MarkFormat, markers.xValue(i), locale()));
        mark->setFont(chartFont(10));
        mark->setPadding(QMargins(2, 0, 2, 0));
        mark->setBrush(QColor(255, 255, 200));
        mark->setPen(QPen(Qt::gray));
        m_marks.push_back(mark);
    }
}

// The index is not checked: it must lie between 0 and markCount() - 1.
QString ScopeChart::markText(int i) const
{
    return m_marks[std::size_t(i)]->text();
}

void ScopeChart::setEtalon(const Series& etalon)
{
    m_etalon->data()->set(graphData(etalon), true);
    m_etalon->setPen(QPen(etalon.isEmpty() ? EtalonGrey : colourOf(etalon.colour()), CurveWidth));
}

void ScopeChart::setTitles(const QString& scope, const QString& left, const QString& bottom)
{
    m_title->setText(scope);
    yAxis->setLabel(left);
    xAxis->setLabel(bottom);
}

void ScopeChart::applyAxisSettings(const PageSettings& s, int scopeWindow)
{
    // The left automatic flag is taken from every page, while the optional settings below change
    // their member or axis only when present.
    m_leftAutomatic = s.leftAutomatic;
    if (s.leftMinimum)
        m_leftRange.lower = *s.leftMinimum;
    if (s.leftMaximum)
        m_leftRange.upper = *s.leftMaximum;
    if (s.bottomFormat)
        m_bottomTicker->setFormat(*s.bottomFormat);
    if (s.bottomVisible)
        xAxis->setVisible(*s.bottomVisible);
    if (s.bottomAutomatic)
        m_bottomAutomatic = *s.bottomAutomatic;
    if (s.bottomIncrement)
        m_bottomTicker->setDesiredIncrement(*s.bottomIncrement);
    if (s.bottomMinimum)
        m_bottomRange.lower = *s.bottomMinimum;
    if (const auto max = s.bottomMaximum(scopeWindow))
        m_bottomRange.upper = *max;
    // A new page shows its whole data; a zoom does not carry over.
    m_zoomed = false;
    // Must come after the zoom flag is cleared, since updateRanges() returns at once while zoomed.
    updateRanges();
}

// The value is stored even when the axis is automatic or zoomed, so a later resetZoom() can use
// it. With a lower end of 0 and 200 passed during a zoom, the axis stays put now and shows 0 to
// 200 after the reset.
void ScopeChart::setBottomMaximum(double ms)
{
    m_bottomRange.upper = ms;
    if (!m_bottomAutomatic && !m_zoomed)
        xAxis->setRange(m_bottomRange);
}

void ScopeChart::updateRanges()
{
    if (m_zoomed)
        return;
    // Passing true makes the axis fit visible graphs only.
    if (m_leftAutomatic)
        yAxis->rescale(true);
    else
        yAxis->setRange(m_leftRange);
    if (m_bottomAutomatic)
        xAxis->rescale(true);
    else
        xAxis->setRange(m_bottomRange);
}

// The range the scroll bar travels over. For an automatic axis it is the union of the data of all
// graphs, markers and etalon included: curves over 0 to 100 and a marker at 120 give 0 to 120.
// Without any data the current view stands in.
QCPRange ScopeChart::fullBottomRange() const
{
    if (!m_bottomAutomatic)
        return m_bottomRange;
    bool found = false;
    QCPRange all;
    for (int i = 0; i < graphCount(); ++i) {
        bool ok = false;
        const QCPRange r = graph(i)->getKeyRange(ok);
        if (ok) {
            all = found ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
            found = true;
        }
    }
    return found ? all : xAxis->range();
}

void ScopeChart::setZoomAllowed(bool allowed)
{
    m_zoomAllowed = allowed;
    // In zoom mode QCustomPlot draws the rubber band itself and calls processRectZoom() on
    // release. An existing zoom stays as it is.
    setSelectionRectMode(allowed ? QCP::srmZoom : QCP::srmNone);
}

void ScopeChart::resetZoom()
{
    m_zoomed = false;
    ChartScrollBar1->hide();
    updateRanges();
}

void ScopeChart::showScrollBar()
{
    syncScrollBar();
    ChartScrollBar1->show();
    ChartScrollBar1->raise();
}

void ScopeChart::syncScrollBar()
{
    const QCPRange full = fullBottomRange();
    const QCPRange view = xAxis->range();
    const double spare = full.size() - view.size();
    // Without the blocker, setRange() or setValue() could trigger scrollTo(), which would shift
    // the view to the nearest whole step.
    const QSignalBlocker block(ChartScrollBar1);
    // The view covers everything: the bar gets no travel, and the division by spare below is
    // avoided.
    if (spare <= 0) {
        ChartScrollBar1->setRange(0, 0);
        return;
    }
    ChartScrollBar1->setRange(0, ScrollSteps);
    ChartScrollBar1->setPageStep(int(ScrollSteps * view.size() / full.size()) + 1);
    // With full 0 to 1000 and view 250 to 500, spare is 750, the page step 251 and the value 250 /
    // 750 * 1000, cut to 333.
    ChartScrollBar1->setValue(int((view.lower - full.lower) / spare * ScrollSteps));
}

// Keeps the width of the view and moves its lower end. With full 0 to 1000 and width 250, value
// 333 gives 249.75 to 499.75, and value 1000 gives 750 to 1000.
void ScopeChart::scrollTo(int value)
{
    const QCPRange full = fullBottomRange();
    const double width = xAxis->range().size();
    const double lower = full.lower + (full.size() - width) * value / ScrollSteps;
    xAxis->setRange(lower, lower + width);
    replot();
}

void ScopeChart::setCornerLabels(QLabel* lowerLeft, QLabel* lowerRight)
{
    m_lowerLeft = lowerLeft;
    m_lowerRight = lowerRight;
    placeOverlays();
}

// Either label may be null. At a width of 800 the left one spans 4 to 324 and the right one 480 to
// 796, which keeps the middle free for the axis title.
void ScopeChart::placeOverlays()
{
    ChartScrollBar1->setGeometry(0, 0, width(), ScrollBarHeight);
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
    // Kept for processRectZoom(), which compares it with the release position. The signal goes out
    // before the base class starts a rubber band, so a directly connected slot can still switch
    // zooming for this very press.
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
    // Ends the rubber band and so runs processRectZoom(); when released() is emitted, zoomed()
    // already tells the new state.
    QCustomPlot::mouseReleaseEvent(event);
    const auto button = event->button() == Qt::LeftButton ? ScopeInteraction::Button::Left
        : event->button() == Qt::RightButton              ? ScopeInteraction::Button::Right
                                                          : ScopeInteraction::Button::Other;
    emit released(button, at.x(), xv, yv);
}

// Sorts a finished rubber band into three cases: a click or another button changes nothing, a drag
// to the left resets, a drag to the right zooms.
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
    // The base class does the zooming and requests the replot itself.
    m_zoomed = true;
    QCustomPlot::processRectZoom(rect, event);
}

} // namespace orvex
