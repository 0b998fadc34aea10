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
// (ScopeCurrentScale for the stand's traces). The trace is smoothed (Savitzky–Golay, quadratic,
// 13 samples); after the switch-on transient (the bar's first 100 samples) and once the current
// rises, the first fall and the next rise count only when each goes at least 3 × the noise and
// 3 ADC steps, so a ripple or the noise on the way never ends the search; the valley is the
// vertex of a least-squares parabola through the bottom's samples. The noise is the spread of
// the samples around a moving mean of 41 (a PWM-like ripple that passes the smoothing counts
// as noise). A current still falling at the end of the window is no dip.
OpeningDetection detectOpening(const double* t, const double* current, int n, double adcStep);

// The bar's method (FindScopePeak, then FindScopeDip's global minimum) run on a stored curve
// (the oscillogram less its last 30 samples, converted back to ADC samples), for the
// «неуверенно» check: the time of the bar the terminal showed; nullopt when it finds no peak.
std::optional<double> barOpeningMs(const double* t, const double* current, int n);

} // namespace orvex
