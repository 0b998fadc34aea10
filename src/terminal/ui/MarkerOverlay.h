#pragma once

#include <QColor>
#include <QString>
#include <qcustomplot.h>

#include <vector>

namespace orvex {

// What the marker points add over the curves: a thin vertical line at each marker, a dot where
// each curve crosses it and a box with those values in the channels' colours, and Δt between
// the last two markers. One item draws them all, so the boxes can be kept from covering each
// other and the legend.
class MarkerOverlay : public QCPAbstractItem
{
    Q_OBJECT
public:
    struct Reading
    {
        int channel = 0; // 0 ... 5
        QColor colour;
        double value = 0;
        QString text; // "1: 2,134"
    };
    struct Marker
    {
        double x = 0;
        std::vector<Reading> readings;
    };

    explicit MarkerOverlay(QCustomPlot* plot);

    // `deltaText` empty: fewer than two markers.
    void setMarkers(std::vector<Marker> markers, QString deltaText);
    const std::vector<Marker>& markers() const { return m_markers; }
    const QString& deltaText() const { return m_delta; }

    // A channel's colour for text on the boxes' white: kept if it reads well there, otherwise
    // darkened in the same hue until it does (the yellow and teal channels would not).
    static QColor textColour(const QColor& channel);
    // The contrast ratio between two colours, 1 ... 21, as readability guidelines measure it.
    static double contrast(const QColor& a, const QColor& b);

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override;

private:
    void drawDelta(QCPPainter* painter, const QRect& area) const;

    std::vector<Marker> m_markers;
    QString m_delta;
};

} // namespace orvex
