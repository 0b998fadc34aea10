#pragma once

#include "measure/CurveEnvelope.h"

#include <qcustomplot.h>

#include <vector>

namespace orvex {

// A graph whose 2-pixel line is drawn as two 1-pixel polylines one pixel apart: it looks the
// same as a 2-pixel pen, and stays on the raster engine's fast path for thin lines (six
// 2500-point curves: about 1.5 ms a replot instead of 4.5 ms), which keeps a replot short enough
// not to hold up the reports waiting behind it.
//
// A curve with many points to a pixel column is drawn from its envelope (CurveEnvelope) as
// spans of columns: the pixels of QCustomPlot's adaptive sampling, without visiting every point
// of a curve that only grows (an hour of cleaning) at every replot, and with one short vertical
// line per column instead of a zigzag polyline across the band.
class TwoPixelGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

    // The data were replaced rather than added to at the end; the envelope starts over.
    void dataReplaced() { m_envelope.clear(); }

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
    void getOptimizedLineData(QVector<QCPGraphData>* lineData,
        const QCPGraphDataContainer::const_iterator& begin,
        const QCPGraphDataContainer::const_iterator& end) const override;

private:
    // Brings the envelope up to the data's points added since the last look.
    void syncEnvelope() const;
    void drawColumns(QCPPainter* painter, const QVector<QPointF>& lines) const;

    mutable CurveEnvelope m_envelope;
    mutable QCPGraphData m_lastEnveloped;
    mutable std::vector<int> m_selected;
    mutable std::vector<QRect> m_spans;
    mutable std::vector<QLineF> m_steps;
    // The envelope draws a curve with blocks of at least this many points to a pixel column.
    static constexpr int ColumnsFromBlock = 4;
    // The lines being drawn came from the envelope: spans of pixel columns.
    mutable bool m_asColumns = false;
};

} // namespace orvex
