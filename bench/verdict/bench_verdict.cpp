/*
 * Times the judging code on fixed synthetic inputs: a whole record, one opening search and one row
 * of flow grades. The curve helpers feed the record builder and the opening search, and inputs are
 * built before each timed loop, so only the judging and small per-pass updates are measured. After
 * its loop each benchmark checks the last result and reports an error if the input did not
 * exercise the intended path.
 */
#include "TraceMaker.h"
#include "verdict/OpeningDetector.h"
#include "verdict/Verdict.h"

#include <benchmark/benchmark.h>

using namespace orvex;
using orvex::test::TraceShape;

namespace {

CurvePoints responseCurve(double slow)
{
    CurvePoints c;
    // The 1e-9 slack keeps the 0.8 end point despite rounding built up by repeated subtraction,
    // giving 25 points. As pulse falls, x rises: with slow = 1.0 it runs from 1.0 to 2.2.
    for (double pulse = 2.0; pulse >= 0.8 - 1e-9; pulse -= 0.05) {
        c.x.push_back(slow * (3.0 - pulse));
        c.y.push_back(pulse);
    }
    return c;
}

CurvePoints gbCurve(double dipMs, int samples)
{
    TraceShape s;
    s.samples = samples;
    s.dipMs = dipMs;
    s.noise = 0.01;
    return s.curve();
}

// Six LPG injectors with every figure, and an etalon with every figure: the longest verdict.
VerdictInput fullRecord()
{
    VerdictInput in;
    in.injector = QStringLiteral("Rail Horizon");
    in.type = InjectorType::Lpg;
    in.norms = Norms::defaults(InjectorType::Lpg);
    for (int k = 0; k < VerdictInjectors; ++k) {
        InjectorFigures& f = in.injectors[std::size_t(k)];
        // Small steps per injector keep the six close to the etalon: rx runs from 2.00 to 2.10
        // around its 2.05.
        f.rx = 2.0 + 0.02 * k;
        f.tx = responseCurve(1.0 + 0.01 * k);
        f.gb = gbCurve(2.0 + 0.01 * k, 2470);
        f.flowBefore = 90 + k;
        f.flowAfter = 100 + (k % 2);
        f.leak = EyeCheck::Good;
        f.spray = EyeCheck::Good;
    }
    EtalonFigures& e = in.etalon.emplace();
    e.nr = 1;
    e.name = in.injector;
    e.type = InjectorType::Lpg;
    e.rx = 2.05;
    e.tx = responseCurve(1.02);
    e.gb = gbCurve(2.02, 2470);
    e.flowNominal = 100;
    in.choice = EtalonChoice::Stored;
    return in;
}

void BM_JudgeRecord(benchmark::State& state)
{
    const VerdictInput in = fullRecord();
    RecordVerdict v;
    for (auto _ : state) {
        v = judgeRecord(in);
        benchmark::DoNotOptimize(v);
    }
    // A grade of normal alone does not show that every figure was worked out, so the opening time
    // and cleaning effect are checked too.
    bool complete = v.count(Grade::Normal) == VerdictInjectors;
    for (const InjectorVerdict& i : v.injectors)
        complete = complete && i.openingMs && i.cleaning != CleaningEffect::None;
    if (!complete)
        state.SkipWithError("the fixture should give six injectors judged «норма» on every figure");
}
BENCHMARK(BM_JudgeRecord)->Unit(benchmark::kMicrosecond);

void BM_DetectOpening(benchmark::State& state)
{
    const CurvePoints c = gbCurve(2.0, 3000);
    OpeningDetection d;
    for (auto _ : state) {
        d = detectOpening(c.x.data(), c.y.data(), int(c.x.size()), ScopeCurrentScale);
        benchmark::DoNotOptimize(d);
    }
    if (!d.found)
        state.SkipWithError("the fixture's dip should be found");
}
BENCHMARK(BM_DetectOpening)->Unit(benchmark::kMicrosecond);

// What the flow grid recomputes for every keystroke in a flow cell.
void BM_FlowRowGrades(benchmark::State& state)
{
    const Norms norms = Norms::defaults(InjectorType::Petrol);
    std::array<std::optional<int>, VerdictInjectors> row {120, 118, 95, 121, 60, 119};
    std::array<Grade, VerdictInjectors> g {};
    int typed = 0;
    for (auto _ : state) {
        // Changes one cell per pass, cycling through the row with values 100 to 129; with six
        // cells, typed = 7 puts 107 in cell 1.
        row[std::size_t(typed % VerdictInjectors)] = 100 + typed % 30;
        ++typed;
        g = flowRowGrades(row, norms);
        benchmark::DoNotOptimize(g);
    }
    if (g[0] == Grade::NotChecked)
        state.SkipWithError("the fixture's row should be judged");
}
BENCHMARK(BM_FlowRowGrades)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
