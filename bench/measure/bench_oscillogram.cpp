#include "measure/MeasurementStore.h"
#include "measure/OscillogramAnalysis.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace orvex;

namespace {

// The longest oscillogram the stand sends.
constexpr int Samples = 2499;

// A current rise with a dip and a settling on every channel, so every channel gets its curve
// and its bar; whole, as the decoder leaves an oscillogram.
void fillChannels(MeasurementStore& store)
{
    for (int c = 0; c < ChannelCount; ++c) {
        ScopeTrace& trace = store.ScopeTraces[std::size_t(c)];
        for (int k = 0; k < Samples; ++k) {
            double v = 3000 * (1 - std::exp(-k / 300.0));
            if (k > 900 + 20 * c)
                v = 1500 + 500 * std::tanh((k - 1200.0 - 20 * c) / 100.0);
            trace.raw[std::size_t(k)] = std::int16_t(v);
        }
        trace.count = Samples;
        trace.analysed = false;
    }
    store.ScopeCount = Samples;
}

// Six channels new at once: each smoothed and searched, six curves and bars drawn.
void BM_AnalyseOscillogram(benchmark::State& state)
{
    auto store = std::make_unique<MeasurementStore>();
    fillChannels(*store);
    for (auto _ : state) {
        state.PauseTiming();
        for (ScopeTrace& t : store->ScopeTraces)
            t.analysed = false;
        store->BarSeries1.clear();
        state.ResumeTiming();
        AnalyseOscillogram(*store);
        benchmark::DoNotOptimize(store->BarSeries1.count());
    }
    if (store->BarSeries1.count() != ChannelCount)
        state.SkipWithError("the fixture should give a bar on every channel");
}
BENCHMARK(BM_AnalyseOscillogram)->Unit(benchmark::kMicrosecond);

// One channel new, as at the stand's pace: one smoothed, six curves and bars redrawn.
void BM_AnalyseOneCompletion(benchmark::State& state)
{
    auto store = std::make_unique<MeasurementStore>();
    fillChannels(*store);
    AnalyseOscillogram(*store);
    for (auto _ : state) {
        state.PauseTiming();
        store->ScopeTraces[2].analysed = false;
        store->BarSeries1.clear();
        state.ResumeTiming();
        AnalyseOscillogram(*store);
        benchmark::DoNotOptimize(store->BarSeries1.count());
    }
}
BENCHMARK(BM_AnalyseOneCompletion)->Unit(benchmark::kMicrosecond);

void BM_PlotPressure(benchmark::State& state)
{
    auto store = std::make_unique<MeasurementStore>();
    fillChannels(*store);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlotPressure(*store));
}
BENCHMARK(BM_PlotPressure)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
