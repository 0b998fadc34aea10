#include "terminal/ui/TwoPixelGraph.h"

#include <algorithm>
#include <cmath>

namespace orvex {

void TwoPixelGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    if (painter->pen().widthF() < 2 || painter->pen().style() != Qt::SolidLine) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    if (m_asColumns) {
        drawColumns(painter, lines);
        return;
    }
    QPen pen = painter->pen();
    pen.setWidth(0);
    painter->setPen(pen);
    painter->drawPolyline(lines.constData(), int(lines.size()));
    painter->translate(1, 1);
    painter->drawPolyline(lines.constData(), int(lines.size()));
    painter->translate(-1, -1);
}

// Several points to a pixel column: a 1-pixel line covers, in each column, the span from where
// it enters to where it leaves and its lowest and highest point in between. Filling that span, and
// its copy one pixel right and down, paints the pixels of the two polylines at a fraction of the
// cost; a step wider than a column is drawn as a line.
void TwoPixelGraph::drawColumns(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    m_spans.clear();
    m_steps.clear();
    bool open = false; // a column is being gathered
    double column = 0, low = 0, high = 0;
    // The span of a 1-pixel line in the column and its copy one pixel right and down, as one
    // rectangle two pixels wide and one taller (a pixel more at two corners, which no one sees):
    // a fill costs by the rows it covers, so one two-wide fill costs half of two one-wide ones.
    auto flush = [&] {
        if (!open)
            return;
        // Far outside the chart a span is clipped anyway; the bound keeps it in an int.
        auto px = [](double v) { return int(std::clamp(std::floor(v), -1e6, 1e6)); };
        const int x = px(column), top = px(low), bottom = px(high);
        m_spans.push_back(QRect(x, top, 2, bottom - top + 2));
        open = false;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QPointF& p = lines[i];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            flush(); // a gap in the curve
            continue;
        }
        const double at = std::floor(p.x());
        if (!open) {
            open = true;
            column = at;
            low = high = p.y();
        } else if (at == column) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        } else if (at > column + 1) {
            flush();
            m_steps.push_back(QLineF(lines[i - 1], p));
            m_steps.push_back(QLineF(lines[i - 1], p).translated(1, 1));
            open = true;
            column = at;
            low = high = p.y();
        } else {
            // The step crosses into the next column where x reaches it: each column takes its
            // own part of the step.
            const QPointF& q = lines[i - 1];
            const double cross
                = p.x() > q.x() ? q.y() + (p.y() - q.y()) * (at - q.x()) / (p.x() - q.x()) : p.y();
            low = std::min(low, cross);
            high = std::max(high, cross);
            flush();
            open = true;
            column = at;
            low = std::min(cross, p.y());
            high = std::max(cross, p.y());
        }
    }
    flush();
    QPen pen = painter->pen();
    pen.setWidth(0);
    if (!m_steps.empty()) {
        painter->setPen(pen);
        painter->drawLines(m_steps.data(), int(m_steps.size()));
    }
    // One fill per span: the raster engine's quickest path (quicker than drawing the spans as
    // lines, or as a batch of rectangles).
    const QColor colour = pen.color();
    for (const QRect& span : m_spans)
        painter->fillRect(span, colour);
}

void TwoPixelGraph::syncEnvelope() const
{
    const QCPGraphDataContainer& data = *mDataContainer;
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    const int enveloped = m_envelope.count();
    if (enveloped > data.size())
        m_envelope.clear();
    else if (enveloped > 0) {
        // Data set without dataReplaced(): a last point that moved means another curve.
        const QCPGraphData& p = *(data.constBegin() + (enveloped - 1));
        if (!same(p.key, m_lastEnveloped.key) || !same(p.value, m_lastEnveloped.value))
            m_envelope.clear();
    }
    for (auto it = data.constBegin() + m_envelope.count(); it != data.constEnd(); ++it)
        m_envelope.append(it->value);
    if (!data.isEmpty())
        m_lastEnveloped = *(data.constEnd() - 1);
}

void TwoPixelGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData,
    const QCPGraphDataContainer::const_iterator& begin,
    const QCPGraphDataContainer::const_iterator& end) const
{
    m_asColumns = false;
    if (!lineData)
        return;
    const int n = int(end - begin);
    QCPAxis* keyAxis = mKeyAxis.data();
    if (!mAdaptiveSampling || !keyAxis || n < 2) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    const double columns
        = std::abs(keyAxis->coordToPixel(begin->key) - keyAxis->coordToPixel((end - 1)->key));
    const int block = CurveEnvelope::blockSizeFor(n / std::max(columns, 1.0));
    // Up to a few points to a column QCustomPlot's own sampling is as quick (it visits every
    // point, but there are few) and its polylines suit smooth curves such as the oscillograms.
    if (block < ColumnsFromBlock) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    syncEnvelope();
    m_asColumns = true;
    const auto origin = mDataContainer->constBegin();
    const int first = int(begin - origin);
    m_selected.clear();
    m_envelope.select(first, first + n, block, m_selected);
    lineData->resize(qsizetype(m_selected.size()));
    for (std::size_t i = 0; i < m_selected.size(); ++i)
        (*lineData)[qsizetype(i)] = *(origin + m_selected[i]);
}

} // namespace orvex
