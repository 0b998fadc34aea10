// The terminal tab's drawing, offscreen: a full replot of the scope chart (six 2500-point
// curves in 2-pixel lines, the etalon curve) and the bar chart, and a refresh tick that takes
// new curves from the store and draws them.
// BM_LiveMarksTick/page:P: a refresh tick whose figures changed on page P (1 Tx: six response
// curves; 8 LPG: six whole oscillograms), against an etalon: the live verdict judged and its
// marks set under the bars; with shown:0 the same tick without them (another tab shown): the
// difference is what the marks add to a tick (target: under 0.5 ms). The fixture is checked: six
// judged marks.

#include "device/DeviceSession.h"
#include "device/HidTransport.h"
#include "device/Keypad.h"
#include "device/PollTimer.h"
#include "measure/EtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "measure/OscillogramAnalysis.h"
#include "terminal/LiveTerminal.h"
#include "terminal/LiveVerdict.h"
#include "terminal/ui/ScopeChart.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/BarChart.h"

#include <QApplication>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace orvex;

namespace {

constexpr int Points = 2500;

class NoDevices : public HidTransport
{
public:
    QList<HidDeviceInfo> devices() const override { return {}; }
    std::unique_ptr<HidDevice> open(int) override { return nullptr; }
};

class ManualTimer : public PollTimer
{
public:
    void restart() override { }
};

class Etalon : public EtalonCurveSource
{
public:
    EtalonKind kind() const override { return m_kind; }
    void selectKind(EtalonKind kind) override { m_kind = kind; }
    const Series& FastLineSeriesEtalon() const override { return curve; }
    QString etalonName() const override { return QStringLiteral("Эталон: bench"); }
    Series curve {Series::Kind::Line, QStringLiteral("Etalon"), colourNumber(90, 90, 90)};

private:
    EtalonKind m_kind = EtalonKind::Gb;
};

double current(int m, int c)
{
    const double t = scopeSampleTime(m);
    return 4.2 * (1 - std::exp(-t * 2.5))
        - (t > 1.1 + 0.1 * c ? 0.4 * std::exp(-(t - 1.2) * 8) : 0);
}

// The terminal tab on the LPG page with six full oscillogram curves, their bars and an etalon.
struct Terminal
{
    Terminal()
    {
        tab.resize(787, 550);
        tab.show();
        for (int m = 0; m < Points; ++m)
            etalon.curve.add(scopeSampleTime(m), current(m, 2) - 0.1);
        store->DevicePage = 8;
        store->ScopeWindow = 70;
        live.refresh();
        fill(0);
        live.refresh();
    }
    void fill(double shift)
    {
        for (int c = 0; c < ChannelCount; ++c) {
            std::vector<SeriesPoint> points(Points);
            for (int m = 0; m < Points; ++m)
                points[std::size_t(m)] = {scopeSampleTime(m), current(m, c) + shift, {},
                    store->ChannelSeries[c].colour()};
            store->ChannelSeries[c].assignPoints(std::move(points));
        }
        store->BarSeries1.clear();
        for (int c = 0; c < ChannelCount; ++c)
            store->BarSeries1.addBar(
                1.2 + 0.1 * c + shift, QString::number(c + 1), store->ChannelSeries[c].colour());
        store->markChanged(ChangeSeries | ChangeBars);
    }

    Etalon etalon;
    LiveTerminal live {etalon};
    MeasurementStore* store = &live.store();
    NoDevices transport;
    ManualTimer timer;
    DeviceSession session {transport, *store, timer, nullptr};
    KeypadActions keypad {session, *store};
    TerminalTab tab {live, keypad};
};

void BM_FullReplot(benchmark::State& state)
{
    Terminal t;
    for (auto _ : state) {
        t.tab.ChartScope->replot(QCustomPlot::rpImmediateRefresh);
        t.tab.Chart1->replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_FullReplot)->Unit(benchmark::kMillisecond);

// New curves and bars in the store: the tick converts them and replots both charts.
void BM_RefreshTickWithNewCurves(benchmark::State& state)
{
    Terminal t;
    double shift = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.fill(shift = shift == 0 ? 0.01 : 0);
        state.ResumeTiming();
        t.live.refresh();
    }
}
BENCHMARK(BM_RefreshTickWithNewCurves)->Unit(benchmark::kMillisecond);

// Nothing new since the last tick.
void BM_IdleTick(benchmark::State& state)
{
    Terminal t;
    for (auto _ : state)
        t.live.refresh();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

// The stand's figures of a page and an etalon of the same: what the live marks judge.
struct MarksTerminal : Terminal
{
    explicit MarksTerminal(int page)
    {
        EtalonFigures e;
        e.nr = 1;
        e.name = QStringLiteral("bench");
        e.type = page == PageGb ? InjectorType::Lpg : InjectorType::Petrol;
        e.rx = 14;
        for (int c = 0; c < ChannelCount; ++c) {
            ScopeTrace& t = store->ScopeTraces[std::size_t(c)];
            t.count = Points;
            for (int m = 0; m < Points; ++m)
                t.raw[std::size_t(m)]
                    = std::int16_t(std::lround(current(m, c) / ScopeCurrentScale));
            AnalyseScopeTrace(t);
        }
        for (int m = 0; m < Points - 30; ++m) {
            e.gb.x.push_back(scopeSampleTime(m));
            e.gb.y.push_back(current(m, 2));
        }
        for (int i = 0; i < 30; ++i) {
            const double reaction = 0.4 + 2.6 * i / 29;
            e.tx.x.push_back(reaction);
            e.tx.y.push_back(1.0 + 2.2 * std::exp(-(reaction - 0.4) / 0.7));
        }
        store->DevicePage = page;
        live.refresh();
        if (page == PageTx)
            for (int c = 0; c < ChannelCount; ++c) {
                store->ChannelSeries[c].clear();
                for (int i = 0; i < 30; ++i)
                    store->ChannelSeries[c].add(
                        e.tx.x[std::size_t(i)], e.tx.y[std::size_t(i)] * (1 + 0.04 * c));
            }
        live.setVerdictBasis(e, Norms::defaults(e.type));
        store->markChanged(ChangeSeries | ChangeBars);
        live.refresh();
    }
    bool judged() const
    {
        return tab.Chart1->channelMarkCount() == ChannelCount
            && std::none_of(live.verdict().marks().begin(), live.verdict().marks().end(),
                [](const LiveMark& m) { return m.grade == Grade::NotChecked; });
    }
};

// shown:1 the terminal tab is shown and the tick judges; shown:0 the same tick while another
// tab is shown, which judges nothing: the difference is what the marks add.
void BM_LiveMarksTick(benchmark::State& state)
{
    MarksTerminal t(int(state.range(0)));
    if (!t.judged()) {
        state.SkipWithError("the fixture's six channels were not judged");
        return;
    }
    const bool shown = state.range(1) != 0;
    t.live.setTerminalShown(shown);
    for (auto _ : state) {
        // The figures changed: the tick judges them and sets the marks.
        t.store->markChanged(ChangeBars);
        t.live.refresh();
    }
}
BENCHMARK(BM_LiveMarksTick)
    ->ArgNames({"page", "shown"})
    ->ArgsProduct({{PageTx, PageGb}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
