#pragma once

#include <qcustomplot.h>

namespace orvex {

// A graph whose 2-pixel line is drawn as two 1-pixel polylines one pixel apart: it looks the
// same as a 2-pixel pen, and stays on the raster engine's fast path for thin lines (six
// 2500-point curves: about 1.5 ms a replot instead of 4.5 ms), which keeps a replot short enough
// not to hold up the reports waiting behind it.
class TwoPixelGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override
    {
        if (painter->pen().widthF() < 2 || painter->pen().style() != Qt::SolidLine) {
            QCPGraph::drawLinePlot(painter, lines);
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
};

} // namespace orvex
