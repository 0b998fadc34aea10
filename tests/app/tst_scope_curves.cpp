/*
 * Passes channel curves to the scope chart and checks what arrives: the points in each graph, the
 * axis ranges and the rendered pixels. Curves are changed in an array of Series, one per channel,
 * and a change reaches the chart with the next setChannelCurves call; updateRanges then fits the
 * axes. Some tests compare graph data directly, while the pixel tests render with toPixmap and
 * count colours. Nothing is shared between tests: each builds its own chart and curves.
 */
#include "measure/MeasurementStore.h"
#include "terminal/PageSettings.h"
#include "terminal/ui/ScopeChart.h"

#include <QImage>
#include <QTest>

#include <array>
#include <cmath>
#include <functional>
#include <random>

using namespace orvex;

namespace {

using Curves = std::array<Series, ChannelCount>;
using Edit = std::function<void(Curves&)>;

// Ten points a channel at x = 1 ... 10.
Curves tenPoints()
{
    Curves curves;
    for (int c = 0; c < ChannelCount; ++c) {
        curves[c] = Series(Series::Kind::Line, QString::number(c + 1),
            MeasurementStore::DefaultChannelColours[std::size_t(c)]);
        // The value is c + i / 10, so channel index 0 runs from 0.1 to 1.0 and index 5 from 5.1 to
        // 6.0. The range test relies on these ends.
        for (int i = 1; i <= 10; ++i)
            curves[c].add(i, c + i * 0.1);
    }
    return curves;
}

// The graph holds the series' points, in order.
bool graphHolds(const QCPGraph* g, const Series& s, int skipFirst = 0)
{
    // The count includes the points that skipFirst passes over, so a lost first point is still
    // noticed. It also keeps the iterator below inside the graph's data.
    if (g->dataCount() != s.count())
        return false;
    for (int i = skipFirst; i < s.count(); ++i) {
        const QCPGraphData& p = *(g->data()->constBegin() + i);
        // Exact comparison of doubles is meant: the values are handed over, not recalculated.
        if (p.key != s.xValue(i) || p.value != s.yValue(i))
            return false;
    }
    return true;
}

// The pixels that are not the background.
int inkOf(const QImage& image)
{
    int ink = 0;
    // Each differing pixel adds 1. The comparison covers the alpha byte too, so the image must be
    // opaque, as Format_RGB32 makes it.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
}

} // namespace

// Lets a test data row carry a std::function through addColumn and QFETCH. The macro specialises a
// Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Edit)

class ScopeCurvesTest : public QObject
{
    Q_OBJECT

private slots:
    // Plain lines over sorted keys without symbols: what adaptive sampling needs.
    void graphsQualifyForSampling()
    {
        ScopeChart chart;
        for (QCPGraph* g : {chart.channelGraph(0), chart.channelGraph(5), chart.etalonGraph()}) {
            QCOMPARE(g->lineStyle(), QCPGraph::lsLine);
            QVERIFY(g->scatterStyle().isNone());
            QVERIFY(g->adaptiveSampling());
        }
        chart.setChannelCurves(tenPoints());
        const auto& data = *chart.channelGraph(3)->data();
        // With a strict less-than, equal keys pass as sorted; only a key that steps back fails.
        QVERIFY(std::is_sorted(data.constBegin(), data.constEnd(),
            [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; }));
    }

    // After a refresh, a series that only grew gets its new points appended: a mark left on the
    // graph's first point survives. Any other change sets the graph anew from the series.
    void onlyGrowthIsAppended_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("appended");
        QTest::newRow("a cleaning round added") << Edit([](Curves& cs) {
            for (Series& s : cs)
                s.add(11, 5);
        }) << true;
        QTest::newRow("nothing new") << Edit([](Curves&) {}) << true;
        // Twelve points replace ten, so a look at the count alone would take this for growth.
        QTest::newRow("cleared and refilled to more points") << Edit([](Curves& cs) {
            for (Series& s : cs) {
                s.clear();
                for (int i = 1; i <= 12; ++i)
                    s.add(i, -i);
            }
        }) << false;
        // The count rises to 11, but the last point is still the one at x = 10: the new one
        // belongs between 4 and 5, so appending at the end would be wrong.
        QTest::newRow("a point in between") << Edit([](Curves& cs) {
            for (Series& s : cs)
                s.add(4.5, 9);
        }) << false;
        // The series ends with the same ten points the chart was last given, and still the graph
        // must be set anew: assign counts as a change whatever it brings.
        QTest::newRow("a snapshot restored") << Edit([](Curves& cs) {
            const Curves saved = cs;
            for (Series& s : cs)
                s.add(11, 5);
            for (std::size_t c = 0; c < cs.size(); ++c)
                cs[c].assign(saved[c]);
        }) << false;
        // The count is ten again, as before; only the last point differs, now at 10.5 instead of
        // 10.
        QTest::newRow("last point removed, one added") << Edit([](Curves& cs) {
            for (Series& s : cs) {
                s.remove(s.count() - 1);
                s.add(10.5, 3);
            }
        }) << false;
        QTest::newRow("a new analysis") << Edit([](Curves& cs) {
            for (Series& s : cs)
                s.assignPoints({{0, 1, {}, 0}, {1, 2, {}, 0}});
        }) << false;
    }
    void onlyGrowthIsAppended()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, appended);
        ScopeChart chart;
        Curves curves = tenPoints();
        chart.setChannelCurves(curves);
        // Only the value is overwritten, not the key, so the order by x stays intact. No edit
        // produces 999, so finding it later proves that the first point was not rewritten.
        for (int c = 0; c < ChannelCount; ++c)
            chart.channelGraph(c)->data()->begin()->value = 999;
        edit(curves);
        chart.setChannelCurves(curves);
        for (int c = 0; c < ChannelCount; ++c) {
            const QCPGraph* g = chart.channelGraph(c);
            QCOMPARE(g->data()->constBegin()->value == 999, appended);
            // An appended graph still has the 999 in its first point, so that one is left out of
            // the comparison; a graph set anew must match from the first point on.
            QVERIFY(graphHolds(g, curves[c], appended ? 1 : 0));
        }
    }

    // The axes follow the points as they come, without looking at the old ones again.
    void rangesFollowAGrowingCurve()
    {
        ScopeChart chart;
        chart.applyAxisSettings(pageSettings(PageCl, 0), 0);
        Curves curves = tenPoints();
        chart.setChannelCurves(curves);
        chart.updateRanges();
        QCOMPARE(chart.xAxis->range().upper, 10.0);
        // Index 2 supplies the top, 17; index 4 supplies the bottom, -3, and the right end, 31.
        curves[2].add(30, 17);
        curves[4].add(31, -3);
        chart.setChannelCurves(curves);
        chart.updateRanges();
        QCOMPARE(chart.xAxis->range().lower, 1.0);
        QCOMPARE(chart.xAxis->range().upper, 31.0);
        QCOMPARE(chart.yAxis->range().lower, -3.0);
        QCOMPARE(chart.yAxis->range().upper, 17.0);
        // With the extremes gone the ranges must shrink again: x ends at 10, and y at 6.0, the
        // last point of channel index 5 (5 + 10 * 0.1).
        curves[2].clear();
        curves[4].clear();
        chart.setChannelCurves(curves);
        chart.updateRanges();
        QCOMPARE(chart.xAxis->range().upper, 10.0);
        QCOMPARE(chart.yAxis->range().upper, 6.0);
    }

    // An hour of cleaning, many points to a pixel column, drawn from its envelope covers the
    // pixels that drawing every point covers: the same band.
    void aLongCurveLooksAsIfEveryPointWereDrawn_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("noise");
        QTest::newRow("an hour of cleaning") << 14400 << 0.03;
        QTest::newRow("four hours") << 57600 << 0.03;
    }
    void aLongCurveLooksAsIfEveryPointWereDrawn()
    {
        QFETCH(int, points);
        QFETCH(double, noise);
        // The noise is drawn once, from a fixed seed, and both charts below get the same curves,
        // so pixel differences come from the drawing alone.
        std::mt19937 rng(5);
        std::normal_distribution<double> jitter(0.0, 1.0);
        Curves curves;
        for (int c = 0; c < ChannelCount; ++c) {
            curves[c] = Series(Series::Kind::Line, QString::number(c + 1),
                MeasurementStore::DefaultChannelColours[std::size_t(c)]);
            std::vector<SeriesPoint> p(static_cast<std::size_t>(points));
            for (int i = 0; i < points; ++i) {
                // A decay of 0.6 settles over a slow wave with jitter on top. Channels lie only
                // 0.08 apart, so their bands overlap. At 780 pixels wide, 14400 points make at
                // least 18 to a column.
                const double y = 1.6 + 0.08 * c + 0.6 * std::exp(-i / 400.0)
                    + 0.2 * std::sin(i * 0.002) + noise * jitter(rng);
                p[std::size_t(i)] = {double(i + 1), y, {}, 0};
            }
            curves[c].assignPoints(std::move(p));
        }
        QImage shown[2];
        // The flag is also the index: shown[0] holds the picture with every point, shown[1] the
        // sampled one.
        for (bool sampled : {false, true}) {
            ScopeChart chart;
            chart.applyAxisSettings(pageSettings(PageCl, 0), 0);
            chart.legend->setVisible(false);
            chart.setChannelCurves(curves);
            for (int c = 0; c < ChannelCount; ++c)
                chart.channelGraph(c)->setAdaptiveSampling(sampled);
            chart.updateRanges();
            shown[sampled]
                = chart.toPixmap(780, 330).toImage().convertToFormat(QImage::Format_RGB32);
        }
        int differ = 0;
        for (int y = 0; y < shown[0].height(); ++y)
            for (int x = 0; x < shown[0].width(); ++x)
                differ += shown[0].pixel(x, y) != shown[1].pixel(x, y);
        const int ink = inkOf(shown[0]);
        // A floor for the reference picture, so that the relative limits below are not measured
        // against a nearly empty plot.
        QVERIFY(ink > 5000);
        // The amount of ink may differ by less than 2 percent; for 20000 pixels that is fewer than
        // 400. The position check below allows 10 percent.
        QVERIFY2(
            qAbs(inkOf(shown[1]) - ink) < ink / 50, qPrintable(QString::number(inkOf(shown[1]))));
        // The edges of a band may move by a pixel where a block straddles two columns.
        QVERIFY2(differ < ink / 10, qPrintable(QStringLiteral("%1 of %2").arg(differ).arg(ink)));
    }

    // A smooth curve of many points to a column keeps the 2-pixel line of the chart's curves:
    // every column it crosses gently holds two or three of its pixels.
    void aLongSmoothCurveKeepsItsWidth_data()
    {
        QTest::addColumn<double>("slope");
        QTest::newRow("level") << 0.0;
        QTest::newRow("rising") << 0.3;
        QTest::newRow("falling") << -0.3;
    }
    void aLongSmoothCurveKeepsItsWidth()
    {
        QFETCH(double, slope);
        Curves curves;
        // Only this channel gets points, and pure red lets its pixels be told from the rest by
        // exact colour.
        curves[0] = Series(Series::Kind::Line, QStringLiteral("1"), colourNumber(255, 0, 0));
        std::vector<SeriesPoint> p(14400);
        for (int i = 0; i < 14400; ++i)
            p[std::size_t(i)]
                = {double(i), 1 + slope * i / 14400 + 0.05 * std::sin(i * 0.001), {}, 0};
        curves[0].assignPoints(std::move(p));
        ScopeChart chart;
        chart.applyAxisSettings(pageSettings(PageCl, 0), 0);
        chart.legend->setVisible(false);
        chart.setChannelCurves(curves);
        // Ranges set by hand keep the scale equal for all three slopes. Fitted axes would stretch
        // the level curve's small wave over the full height and make it steep.
        chart.yAxis->setRange(0, 2);
        chart.xAxis->setRange(0, 14400);
        const QImage image = chart.toPixmap(780, 330).toImage();
        // Two pixels are trimmed on each side to keep the plot's border out of the count.
        const QRect plot = chart.axisRect()->rect().adjusted(2, 2, -2, -2);
        int columns = 0, twoPixelColumns = 0;
        for (int x = plot.left(); x <= plot.right(); ++x) {
            int red = 0;
            for (int y = plot.top(); y <= plot.bottom(); ++y)
                red += image.pixelColor(x, y) == QColor(255, 0, 0);
            ++columns;
            // One red pixel means the line got too thin, four or more too thick. The 5 percent
            // left over allows for columns where the line steps to another row.
            twoPixelColumns += red >= 2 && red <= 3;
        }
        QVERIFY2(twoPixelColumns > columns * 95 / 100,
            qPrintable(QStringLiteral("%1 of %2").arg(twoPixelColumns).arg(columns)));
    }
};

// The chart is a widget, so the tests need the application object that this macro creates before
// running them.
QTEST_MAIN(ScopeCurvesTest)
#include "tst_scope_curves.moc"
