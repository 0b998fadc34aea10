// How the pen of six 2500-point curves decides the replot time of a QCustomPlot, offscreen: the
// figures behind the scope chart's choice of pen.

#include "terminal/ui/TwoPixelGraph.h"

#include <QApplication>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// Times full replots of one plot under five drawing variants; the benchmark argument picks width,
// antialiasing, plotting hint or graph class, while the curve data stays the same.
constexpr int Curves = 6;
constexpr int Points = 2500;

enum Pen { Aa1, Aa2, Plain2, Plain2Fast, Double1 };

void fill(QCPGraph* g, int c)
{
    QVector<QCPGraphData> data(Points);
    for (int m = 0; m < Points; ++m) {
        const double t = m * 2.6041e-3;
        data[m] = {t, (1 - std::exp(-t * (3 + c))) * 4 + 0.3 * std::sin(t * 40 + c)};
    }
    // True promises keys already ascending, which holds because t grows with m; QCustomPlot then
    // skips its sort.
    g->data()->set(data, true);
}

void BM_ScopePens(benchmark::State& state)
{
    const auto pen = Pen(state.range(0));
    QCustomPlot plot;
    plot.resize(787, 340);
    plot.show();
    if (pen == Plain2Fast)
        plot.setPlottingHint(QCP::phFastPolylines, true);
    for (int c = 0; c < Curves; ++c) {
        // Either way the plot owns the graph, since the QCPGraph constructor registers it through
        // its axes.
        QCPGraph* g
            = pen == Double1 ? new orvex::TwoPixelGraph(plot.xAxis, plot.yAxis) : plot.addGraph();
        g->setPen(QPen(QColor::fromHsv(c * 50, 255, 200), pen == Aa1 ? 1 : 2));
        g->setAntialiased(pen == Aa1 || pen == Aa2);
        fill(g, c);
    }
    plot.rescaleAxes();
    // An immediate refresh repaints inside the timed iteration; a queued one would leave the
    // painting outside it.
    for (auto _ : state)
        plot.replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_ScopePens)
    ->ArgName("pen")
    ->Arg(Aa1)
    ->Arg(Aa2)
    ->Arg(Plain2)
    ->Arg(Plain2Fast)
    ->Arg(Double1)
    ->Unit(benchmark::kMillisecond);

} // namespace
