#include "measure/FormatFloat.h"
#include "measure/MeasurementStore.h"
#include "terminal/PageSettings.h"
#include "terminal/ui/MarkerOverlay.h"
#include "terminal/ui/ScopeChart.h"

#include <QImage>
#include <QTest>

#include <array>

using namespace orvex;

namespace {

using Curves = std::array<Series, ChannelCount>;

// Channel 1 over x = 0 ... 4, channel 2 over 2 ... 3 only, channel 3 a single point at 1, the
// others without curves.
Curves curves()
{
    Curves cs;
    for (int c = 0; c < ChannelCount; ++c)
        cs[c] = Series(Series::Kind::Line, QString::number(c + 1),
            MeasurementStore::DefaultChannelColours[std::size_t(c)]);
    cs[0].add(0, 1);
    cs[0].add(4, 3);
    cs[1].add(2, 2);
    cs[1].add(3, 4);
    cs[2].add(1, 1.5);
    return cs;
}

Series markersAt(std::initializer_list<double> xs)
{
    Series m(Series::Kind::Points, QStringLiteral("DataPoints"));
    for (double x : xs)
        m.add(x, 2);
    return m;
}

QString mark(double v)
{
    return FormatFloat(QStringLiteral("#,##0.###"), v, QLocale());
}

} // namespace

class ScopeMarkersTest : public QObject
{
    Q_OBJECT

private slots:
    // Each marker lists, in channel order, the channels whose curve spans its time, with the
    // value read on the curve as drawn.
    void readingsAtEachMarker()
    {
        ScopeChart chart;
        chart.setChannelCurves(curves());
        chart.setMarkers(markersAt({1, 2.5, 5}));
        const auto& ms = chart.markerOverlay()->markers();
        QCOMPARE(int(ms.size()), 3);

        // x = 1: channel 1 between its points, channel 3 on its only point.
        QCOMPARE(int(ms[0].readings.size()), 2);
        QCOMPARE(ms[0].readings[0].channel, 0);
        QCOMPARE(ms[0].readings[0].value, 1.5);
        QCOMPARE(ms[0].readings[0].text, QStringLiteral("1: ") + mark(1.5));
        QCOMPARE(ms[0].readings[1].channel, 2);
        QCOMPARE(ms[0].readings[1].value, 1.5);
        QCOMPARE(ms[0].readings[1].colour, QColor(0, 0, 255));
        // x = 2.5: channels 1 and 2.
        QCOMPARE(int(ms[1].readings.size()), 2);
        QCOMPARE(ms[1].readings[0].value, 2.25);
        QCOMPARE(ms[1].readings[1].channel, 1);
        QCOMPARE(ms[1].readings[1].value, 3.0);
        QCOMPARE(ms[1].readings[1].colour, QColor(0, 128, 0));
        // x = 5: past every curve.
        QVERIFY(ms[2].readings.empty());
        // The marks keep showing the time alone.
        QCOMPARE(chart.markText(1), mark(2.5));
    }

    // New points of a curve change what a marker reads, without the markers changing.
    void readingsFollowTheCurves()
    {
        ScopeChart chart;
        Curves cs = curves();
        chart.setChannelCurves(cs);
        chart.setMarkers(markersAt({5}));
        QVERIFY(chart.markerOverlay()->markers()[0].readings.empty());
        cs[0].add(6, 5);
        chart.setChannelCurves(cs);
        QCOMPARE(chart.markerOverlay()->markers()[0].readings[0].value, 4.0);
    }

    void intervalOfTheLastTwoMarkers()
    {
        ScopeChart chart;
        chart.setChannelCurves(curves());
        chart.setMarkers(markersAt({1.25}));
        QVERIFY(chart.markerOverlay()->deltaText().isEmpty());
        chart.setMarkers(markersAt({1.25, 3.5, 1.5}));
        QCOMPARE(chart.markerOverlay()->deltaText(), QStringLiteral("Δt = %1 ms").arg(mark(2)));
        chart.setMarkers(markersAt({}));
        QVERIFY(chart.markerOverlay()->deltaText().isEmpty());
        QVERIFY(chart.markerOverlay()->markers().empty());
    }

    // Every channel colour, darkened where it would not read on the boxes' white, keeps its
    // hue; the dark ones stay as they are.
    void readingsLegibleInTheChannelsColours()
    {
        for (ColourNumber n : MeasurementStore::DefaultChannelColours) {
            const QColor c(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
            const QColor t = MarkerOverlay::textColour(c);
            QVERIFY2(MarkerOverlay::contrast(t, Qt::white) >= 4.5, qPrintable(c.name()));
            QVERIFY(qAbs(t.hsvHue() - c.hsvHue()) <= 2 || c.hsvHue() < 0);
        }
        QCOMPARE(MarkerOverlay::textColour(QColor(0, 0, 255)), QColor(0, 0, 255));
        QCOMPARE(MarkerOverlay::textColour(QColor(0, 128, 0)), QColor(0, 128, 0));
        QVERIFY(MarkerOverlay::textColour(QColor(255, 255, 0)).red() < 160);
    }

    // A marker is drawn as a thin line across the plot at its time, with a dot where each curve
    // crosses it.
    void aMarkerDrawsALineAndDots()
    {
        ScopeChart chart;
        chart.legend->setVisible(false);
        chart.applyAxisSettings(pageSettings(PageTx, 0), 0);
        chart.setChannelCurves(curves());
        chart.setMarkers(markersAt({0.5, 3.5}));
        chart.updateRanges();
        const QImage image = chart.toPixmap(780, 330).toImage();
        const QRect plot = chart.axisRect()->rect();
        const int x = int(chart.xAxis->coordToPixel(0.5));
        int dark = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            dark += qGray(image.pixel(x, y)) < 100;
        QVERIFY2(dark > plot.height() / 4, qPrintable(QString::number(dark))); // dashed
        // Channel 1's dot on its curve: a red disc in a dark ring, which reaches beside the
        // marker's line.
        const QPoint dot(x, int(chart.yAxis->coordToPixel(1.25)));
        int red = 0, ring = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const QColor p = image.pixelColor(dot + QPoint(dx, dy));
                red += p == QColor(255, 0, 0);
                ring += qAbs(dx) >= 2 && p.red() < 90 && p.green() < 90 && p.blue() < 90;
            }
        QVERIFY(red > 12);
        QVERIFY2(ring >= 2, qPrintable(QString::number(ring)));
    }
};

QTEST_MAIN(ScopeMarkersTest)
#include "tst_scope_markers.moc"
