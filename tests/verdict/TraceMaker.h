#pragma once

#include "measure/OscillogramAnalysis.h"
#include "verdict/VerdictInput.h"

#include <cmath>
#include <random>

namespace orvex::test {

// An LPG injector's current as the stand stores it: a rise towards a saturation current, with
// the armature's dip (a bell of the given depth and width at dipMs), quantised to ADC steps.
struct TraceShape
{
    int samples = 3000;
    double saturation = 3.0; // A
    double rise = 1.5; // ms, the coil's time constant
    double dipMs = 2.0; // 0: no dip (a stuck armature)
    double dipDepth = 0.3; // A
    double dipWidth = 0.15; // ms
    double noise = 0; // A, Gaussian, a fixed seed
    double ripple = 0; // A, a PWM-like square-ish ripple over the whole trace
    double ripplePeriod = 0.05; // ms
    double fallFromMs = 0; // > 0: the current falls to zero from here to the end
    unsigned seed = 7;

    double clean(double t) const
    {
        double i = saturation * (1 - std::exp(-t / rise));
        if (dipMs > 0)
            i -= dipDepth * std::exp(-0.5 * std::pow((t - dipMs) / dipWidth, 2));
        if (fallFromMs > 0 && t > fallFromMs)
            i *= std::exp(-(t - fallFromMs) / 0.05);
        return i;
    }

    // Where the noiseless current has its dip: the lowest point near dipMs.
    double trueOpening() const
    {
        double best = dipMs;
        double lowest = 1e9;
        for (double t = dipMs - 3 * dipWidth; t <= dipMs + 3 * dipWidth; t += 1e-5)
            if (clean(t) < lowest) {
                lowest = clean(t);
                best = t;
            }
        return best;
    }

    CurvePoints curve() const
    {
        std::mt19937 gen(seed);
        std::normal_distribution<double> gauss(0, 1);
        CurvePoints c;
        c.x.reserve(std::size_t(samples));
        c.y.reserve(std::size_t(samples));
        for (int m = 0; m < samples; ++m) {
            const double t = scopeSampleTime(m);
            double i = clean(t) + noise * gauss(gen);
            if (ripple > 0)
                i += ripple * std::tanh(4 * std::sin(2 * M_PI * t / ripplePeriod));
            c.x.push_back(t);
            c.y.push_back(std::round(i / ScopeCurrentScale) * ScopeCurrentScale);
        }
        return c;
    }
};

} // namespace orvex::test
