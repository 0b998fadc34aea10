/*
 * Paints the markers over the scope chart: a dashed line each, a dot per reading, a box listing
 * the readings, and the interval between the last two markers. setMarkers only stores the data;
 * draw converts it from axis to pixel coordinates on each paint, so the overlay follows zooming
 * and scrolling. Boxes are placed in marker order, each avoiding the legend and the boxes before
 * it. The interval is painted last and lies on top.
 */
#include "terminal/ui/MarkerOverlay.h"

#include "widgets/ChartStyle.h"

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

const QColor LineColour(60, 60, 60);
const QColor BoxFill(255, 255, 255, 235);
const QColor BoxFrame(150, 150, 150);
constexpr int Pad = 3;
constexpr int Swatch = 8;
constexpr int Gap = 4;
constexpr double LegibleContrast = 4.5;

// Undoes the gamma curve of each component before weighting it. The weights add up to 1, so black
// gives 0 and white gives 1.
double luminance(const QColor& c)
{
    auto lin
        = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

} // namespace

MarkerOverlay::MarkerOverlay(QCustomPlot* plot)
    : QCPAbstractItem(plot)
{
}

// Replaces the whole set and does not repaint; the change shows at the plot's next replot.
void MarkerOverlay::setMarkers(std::vector<Marker> markers, QString deltaText)
{
    m_markers = std::move(markers);
    m_delta = std::move(deltaText);
}

// The order of the arguments does not matter, as the lighter colour goes on top. Black against
// white gives 1.05 / 0.05 = 21, and the 0.05 also keeps black from dividing by zero.
double MarkerOverlay::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Darkens by a tenth per step until the text is legible on white, scaling the components alike to
// keep the hue. White itself needs 8 steps, ending near 0.43 per component; the cap of 40 bounds
// the loop.
QColor MarkerOverlay::textColour(const QColor& channel)
{
    QColor c = channel;
    for (int i = 0; i < 40 && contrast(c, Qt::white) < LegibleContrast; ++i)
        c = QColor::fromRgbF(c.redF() * 0.9f, c.greenF() * 0.9f, c.blueF() * 0.9f);
    return c;
}

void MarkerOverlay::draw(QCPPainter* painter)
{
    QCPAxisRect* axes = clipAxisRect();
    if (!axes || m_markers.empty())
        return;
    QCPAxis* keyAxis = axes->axis(QCPAxis::atBottom);
    QCPAxis* valueAxis = axes->axis(QCPAxis::atLeft);
    const QRect area = axes->rect();

    // drawDelta measures its text with the font left on the painter here.
    const QFont font = chartFont(11, true);
    const QFontMetrics metrics(font);
    painter->setFont(font);

    // The legend and the boxes already placed are not to be covered.
    std::vector<QRect> taken;
    if (parentPlot()->legend && parentPlot()->legend->visible())
        taken.push_back(parentPlot()->legend->outerRect().adjusted(-Gap, -Gap, Gap, Gap));

    for (const Marker& m : m_markers) {
        const double px = keyAxis->coordToPixel(m.x);
        if (px < area.left() || px > area.right())
            continue;
        painter->setAntialiasing(false);
        painter->setPen(QPen(LineColour, 1, Qt::DashLine));
        painter->drawLine(QLineF(px, area.top(), px, area.bottom()));

        painter->setAntialiasing(true);
        for (const Reading& r : m.readings) {
            // A reading above or below the visible range loses its dot but keeps its line in the
            // box.
            const double py = valueAxis->coordToPixel(r.value);
            if (py < area.top() || py > area.bottom())
                continue;
            painter->setPen(QPen(QColor(30, 30, 30), 1));
            painter->setBrush(r.colour);
            painter->drawEllipse(QPointF(px, py), 3.5, 3.5);
        }
        if (m.readings.empty())
            continue;

        int textWidth = 0;
        for (const Reading& r : m.readings)
            textWidth = std::max(textWidth, metrics.horizontalAdvance(r.text));
        const int lineHeight = metrics.height();
        // With two readings and a line height of 14 the box is 3 + 28 + 3 = 34 high and 18 wider
        // than the longest text.
        const QSize size(
            Pad + Swatch + Gap + textWidth + Pad, Pad + lineHeight * int(m.readings.size()) + Pad);
        // Beside the line at the top, to its right unless that runs off the chart; moved down
        // past whatever it would cover.
        int left = int(px) + Gap;
        if (left + size.width() > area.right())
            left = int(px) - Gap - size.width();
        QRect box(QPoint(left, area.top() + Gap), size);
        // Each move may land on a rectangle already passed, so the scan repeats until nothing is
        // hit. It ends because every move goes downwards and the loop stops at the bottom of the
        // chart; in a crowded chart the box stays where it last landed.
        for (bool moved = true; moved && box.bottom() < area.bottom();) {
            moved = false;
            for (const QRect& t : taken)
                if (t.intersects(box)) {
                    box.moveTop(t.bottom() + 1);
                    moved = true;
                }
        }
        taken.push_back(box.adjusted(-1, -1, 1, 1));

        painter->setAntialiasing(false);
        painter->setPen(BoxFrame);
        painter->setBrush(BoxFill);
        painter->drawRect(box);
        int y = box.top() + Pad;
        for (const Reading& r : m.readings) {
            const QRect swatch(box.left() + Pad, y + (lineHeight - Swatch) / 2, Swatch, Swatch);
            painter->setPen(QColor(30, 30, 30));
            painter->setBrush(r.colour);
            painter->drawRect(swatch);
            // The swatch keeps the exact channel colour for matching with the curve; only the text
            // is darkened.
            painter->setPen(textColour(r.colour));
            // QRect::right() is the last pixel inside the rectangle, hence the extra 1 to leave a
            // full Gap.
            painter->drawText(QRect(swatch.right() + Gap + 1, y, textWidth, lineHeight),
                Qt::AlignLeft | Qt::AlignVCenter, r.text);
            y += lineHeight;
        }
    }
    drawDelta(painter, area);
}

// A double arrow between the last two markers near the bottom, the interval written over it.
void MarkerOverlay::drawDelta(QCPPainter* painter, const QRect& area) const
{
    if (m_delta.isEmpty() || m_markers.size() < 2)
        return;
    QCPAxis* keyAxis = clipAxisRect()->axis(QCPAxis::atBottom);
    // The last two in list order, which may lie either way round on the axis; min and max below
    // sort them.
    const double a = keyAxis->coordToPixel(m_markers[m_markers.size() - 2].x);
    const double b = keyAxis->coordToPixel(m_markers.back().x);
    // A marker scrolled out of view has its end of the arrow held at the chart's edge, while the
    // text still gives the interval as it was passed in.
    const double from = std::clamp(std::min(a, b), double(area.left()), double(area.right()));
    const double to = std::clamp(std::max(a, b), double(area.left()), double(area.right()));
    const QFontMetrics metrics(painter->font());
    const double y = area.bottom() - 10;

    painter->setAntialiasing(true);
    painter->setPen(QPen(LineColour, 1));
    painter->drawLine(QLineF(from, y, to, y));
    // The two heads are 6 pixels long each, so in a shorter span they would overlap and only the
    // line is drawn.
    if (to - from >= 12) {
        painter->setBrush(LineColour);
        // The direction points from the tip into the span, putting the base of each head on the
        // inner side.
        for (const auto& [tip, dir] : {std::pair {from, 1.0}, std::pair {to, -1.0}}) {
            const QPointF head[3] = {{tip, y}, {tip + 6 * dir, y - 3}, {tip + 6 * dir, y + 3}};
            painter->drawPolygon(head, 3);
        }
    }
    const int w = metrics.horizontalAdvance(m_delta) + 2 * Pad;
    const int h = metrics.height() + 2;
    int left = int((from + to) / 2) - w / 2;
    // std::clamp needs its upper bound no lower than its lower one; the inner max ensures that
    // when the text is wider than the chart, and the box then starts at the left edge.
    left = std::clamp(left, area.left() + 1, std::max(area.left() + 1, area.right() - w - 1));
    const QRect box(left, int(y) - 4 - h, w, h);
    painter->setAntialiasing(false);
    painter->setPen(BoxFrame);
    painter->setBrush(BoxFill);
    painter->drawRect(box);
    painter->setPen(QColor(20, 20, 20));
    painter->drawText(box, Qt::AlignCenter, m_delta);
}

} // namespace orvex
