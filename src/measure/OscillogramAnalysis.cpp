#include "measure/OscillogramAnalysis.h"

#include "measure/MeasurementStore.h"

#include <algorithm>
#include <vector>

namespace orvex {

namespace {

// The peak search skips the switch-on transient at the start; the searches and the curves stop
// this many samples before the end of the oscillogram.
constexpr int SearchStart = 100;
constexpr int SearchTail = 50;
constexpr int CurveTail = 30;
// More than this many samples in a row below the running maximum end the peak search.
constexpr int PeakRunLimit = 20;
constexpr int DipCeiling = 4095;

// Builds the curve of samples 0 ... n-31 in one allocation.
void assignCurve(Series& series, const std::int16_t* s, int n, double yScale)
{
    std::vector<SeriesPoint> points;
    const int count = n - CurveTail;
    if (count > 0) {
        points.resize(std::size_t(count));
        const ColourNumber colour = series.colour();
        for (int m = 0; m < count; ++m) {
            SeriesPoint& p = points[std::size_t(m)];
            p.x = scopeSampleTime(m);
            p.y = s[m] * yScale;
            p.colour = colour;
        }
    }
    series.assignPoints(std::move(points));
}

} // namespace

void PreconditionScope(std::int16_t* s, int n)
{
    // Each new s[m] reads only s[m+2] and s[m+3], which an ascending pass has not yet
    // overwritten, so no copy of the old samples is needed. The two products are summed in
    // double precision and rounded once, which keeps a flat run at exactly its value.
    for (int m = 0; m + 4 < n; ++m) {
        const double sum = double(ScopeFilterW) * (s[m + 2] / 1024.0)
            + double(ScopeFilterV) * (s[m + 3] / 1024.0);
        const float t = float(sum);
        s[m] = std::int16_t(t * 1024.0f); // truncation toward zero
    }
}

int FindScopePeak(const std::int16_t* s, int n)
{
    int max = -1;
    int peak = 0;
    int run = 0;
    for (int k = SearchStart; k < n - SearchTail; ++k) {
        if (s[k] < max) {
            ++run;
        } else {
            max = s[k];
            if (max > 0)
                peak = k;
            run = 0;
        }
        if (run > PeakRunLimit)
            break;
    }
    return peak;
}

int FindScopeDip(const std::int16_t* s, int n, int peak)
{
    int min = DipCeiling;
    int dip = peak;
    for (int m = peak; m < n - SearchTail; ++m) {
        if (s[m] <= min) {
            min = s[m];
            dip = m;
        }
    }
    return dip;
}

void AnalyseScopeTrace(ScopeTrace& trace)
{
    const int n = std::clamp(trace.count, 0, int(trace.raw.size()));
    std::copy_n(trace.raw.begin(), n, trace.conditioned.begin());
    std::int16_t* s = trace.conditioned.data();
    PreconditionScope(s, n);
    int peak = FindScopePeak(s, n);
    if (peak != 0)
        peak = FindScopeDip(s, n, peak);
    trace.opening = peak;
    trace.analysed = true;
}

int AnalyseNewScopeTraces(MeasurementStore& store)
{
    int analysed = 0;
    for (ScopeTrace& trace : store.ScopeTraces) {
        if (trace.count == 0 || trace.analysed)
            continue;
        AnalyseScopeTrace(trace);
        ++analysed;
    }
    store.AnalysedOscillograms += std::uint64_t(analysed);
    return analysed;
}

void AnalyseOscillogram(MeasurementStore& store)
{
    AnalyseNewScopeTraces(store);
    for (int c = 0; c < ChannelCount; ++c) {
        const ScopeTrace& trace = store.ScopeTraces[std::size_t(c)];
        Series& series = store.ChannelSeries[std::size_t(c)];
        if (trace.count == 0 || trace.opening == 0) {
            series.clear();
            continue;
        }
        assignCurve(series, trace.conditioned.data(), trace.count, ScopeCurrentScale);
        store.BarSeries1.addBar(
            scopeOpeningTime(trace.opening), QString::number(c + 1), series.colour());
    }
    store.markChanged(ChangeSeries | ChangeBars);
}

QString PlotPressure(MeasurementStore& store)
{
    AnalyseNewScopeTraces(store);
    for (int c = 0; c < ChannelCount; ++c) {
        const ScopeTrace& trace = store.ScopeTraces[std::size_t(c)];
        assignCurve(store.ChannelSeries[std::size_t(c)], trace.raw.data(), trace.count, 1.0);
    }
    store.markChanged(ChangeSeries);
    return QString::number(store.ScopeTraces[0].raw[10]);
}

} // namespace orvex
