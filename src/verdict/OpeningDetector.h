#pragma once

#include <optional>

namespace orvex {

// Where an LPG injector's armature moves: the dip of the current after its rise, found on a
// smoothed copy of the trace. Beside the bar's own search, for the verdict only.
struct OpeningDetection
{
    bool found = false; // false: «движение якоря не обнаружено»
    double openingMs = 0; // the valley, placed between samples
    double peak = 0; // current at the top before the dip (A)
    double valley = 0; // current at the valley (A)
    double depth() const { return peak - valley; }
    double noise = 0; // the trace's noise (A), what the depth was held against
};

// t in ms and current in A, n samples at an even step; adcStep is one ADC step in A
// (ScopeCurrentScale for the stand's traces).
OpeningDetection detectOpening(const double* t, const double* current, int n, double adcStep);

// The bar's method (the global-minimum search) run on a stored curve, for the «неуверенно»
// check; nullopt when it finds no peak.
std::optional<double> barOpeningMs(const double* t, const double* current, int n);

} // namespace orvex
