#pragma once

#include <QString>

#include <cstdint>

namespace orvex {

class MeasurementStore;
struct ScopeTrace;

// One oscillogram sample every 2.6041 µs.
constexpr double ScopeSamplePeriodUs = 2.6041;
// Current samples to amperes: 10 / 1024.
constexpr double ScopeCurrentScale = 0.009765625;

// The smoothing weights: w = exp(-2.6e-6 / 0.031f) rounded to single precision, v = 1 - w
// (exact in single precision, so w + v == 1 and a flat run of samples keeps its value).
constexpr float ScopeFilterW = 0.99991614f;
constexpr float ScopeFilterV = 1.0f - ScopeFilterW;

// The time of sample m in ms.
inline double scopeSampleTime(int m)
{
    return m * ScopeSamplePeriodUs * 0.001;
}

// The opening time in ms shown by a channel's bar. The product goes through single precision
// first so that the figures match those already stored in client records and etalons.
inline double scopeOpeningTime(int sample)
{
    return double(float(sample * ScopeSamplePeriodUs)) * 0.001;
}

// Smooths s[0 ... n-1] in place: for m = 0 ... n-5 the new s[m] is
// trunc(w * s[m+2] + v * s[m+3]) from the old samples; s[n-4 ... n-1] keep their values.
// The curve thus moves two samples towards the start, dropping the packet header words.
void PreconditionScope(std::int16_t* s, int n);

// The last sample of the highest run in 100 ... n-51, stopping once 21 samples in a row fall
// below the running maximum; 0 when no sample there is above 0.
int FindScopePeak(const std::int16_t* s, int n);

// The last position of the lowest sample (at most 4095) in peak ... n-51; peak itself when
// every sample there is above 4095.
int FindScopeDip(const std::int16_t* s, int n, int peak);

// Smooths a channel's whole oscillogram once, into its conditioned samples, and finds the
// sample of its opening dip there (0: no peak). The raw samples stay as they came.
void AnalyseScopeTrace(ScopeTrace& trace);

// Analyses every channel's whole oscillogram that is not analysed yet; answers how many.
int AnalyseNewScopeTraces(MeasurementStore& store);

// Redraws every channel's current curve from its last whole oscillogram and appends, where a
// peak was found, its opening-time bar to BarSeries1 (which the caller clears first), in
// channel order. A channel with no whole oscillogram, or no peak, gets neither.
void AnalyseOscillogram(MeasurementStore& store);

// Draws the raw samples of every channel's last whole oscillogram as pressure curves, with no
// bars. Returns the text for Label1: raw sample 10 of channel 0.
QString PlotPressure(MeasurementStore& store);

} // namespace orvex
