#include "verdict/OpeningDetector.h"

#include "measure/OscillogramAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvex {

namespace {

// Savitzky–Golay, quadratic over 13 samples: weights (375 − 15 i²) / 2145.
constexpr int Half = 6;
constexpr double SmoothNorm = 2145.0;
// The noise is what a moving mean over this many samples leaves: wide enough that a PWM-like
// ripple which passes the smoothing counts as noise, narrow enough for the current's rise.
constexpr int NoiseWidth = 41;
// The switch-on transient: the bar's search skips the same first 100 samples.
constexpr double SwitchOnMs = 100 * ScopeSamplePeriodUs * 0.001;
// The bar's search leaves out the last 50 samples of the oscillogram; a stored curve already
// lacks its last 30.
constexpr int StoredCurveTail = 30;
// Depth against noise, and against ADC steps.
constexpr double NoiseFactor = 3.0;
constexpr double AdcSteps = 3.0;

// Valid for Half ... n-Half-1; the edges keep the raw value.
void smooth(const double* x, int n, std::vector<double>& out)
{
    constexpr auto weights = [] {
        std::array<double, 2 * Half + 1> w {};
        for (int i = -Half; i <= Half; ++i)
            w[std::size_t(i + Half)] = (375.0 - 15.0 * i * i) / SmoothNorm;
        return w;
    }();
    out.assign(x, x + n);
    for (int k = Half; k + Half < n; ++k) {
        const double* p = x + k - Half;
        double v = 0;
        for (std::size_t i = 0; i < weights.size(); ++i)
            v += weights[i] * p[i];
        out[std::size_t(k)] = v;
    }
}

// 1.4826 × the median distance of a sample from the moving mean around it: white noise comes
// out at its own size, a ripple at about its amplitude.
double noiseOf(const double* x, int from, int to)
{
    constexpr int h = NoiseWidth / 2;
    from = std::max(from, h);
    if (to - from < NoiseWidth)
        return 0;
    std::vector<double> r;
    r.reserve(std::size_t(to - from));
    double sum = 0;
    for (int i = from - h; i <= from + h; ++i)
        sum += x[i];
    for (int k = from;; ++k) {
        r.push_back(std::abs(x[k] - sum / NoiseWidth));
        if (k + 1 >= to || k + 1 + h >= to)
            break;
        sum += x[k + 1 + h] - x[k - h];
    }
    auto mid = r.begin() + std::ptrdiff_t(r.size() / 2);
    std::nth_element(r.begin(), mid, r.end());
    return 1.4826 * *mid;
}

// Vertex of the parabola through three points around an extreme at k: offset in samples
// (−0.5 ... 0.5) and the value there.
std::pair<double, double> vertex(const std::vector<double>& y, int k)
{
    const double a = y[std::size_t(k - 1)];
    const double b = y[std::size_t(k)];
    const double c = y[std::size_t(k + 1)];
    const double den = a - 2 * b + c;
    if (den == 0)
        return {0.0, b};
    const double off = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
    return {off, b - 0.25 * (a - c) * off};
}

// The least-squares parabola through the raw samples a ... b around the lowest smoothed sample
// low: its vertex as an offset from low and its value. A flat, quantised bottom of many samples
// thus gets its middle, and the noise is averaged out; nullopt when the fit is not a valley.
std::optional<std::pair<double, double>> bottom(const double* y, int a, int b, int low)
{
    double s[5] = {};
    double r[3] = {};
    for (int i = a; i <= b; ++i) {
        const double u = i - low;
        double p = 1;
        for (int e = 0; e < 5; ++e) {
            if (e < 3)
                r[e] += p * y[i];
            s[e] += p;
            p *= u;
        }
    }
    // Normal equations [s0 s1 s2; s1 s2 s3; s2 s3 s4] c = r, by Cramer's rule.
    const auto det = [](double a11, double a12, double a13, double a21, double a22, double a23,
                         double a31, double a32, double a33) {
        return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31)
            + a13 * (a21 * a32 - a22 * a31);
    };
    const double d = det(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    if (std::abs(d) < 1e-12)
        return std::nullopt;
    const double c0 = det(r[0], s[1], s[2], r[1], s[2], s[3], r[2], s[3], s[4]) / d;
    const double c1 = det(s[0], r[0], s[2], s[1], r[1], s[3], s[2], r[2], s[4]) / d;
    const double c2 = det(s[0], s[1], r[0], s[1], s[2], r[1], s[2], s[3], r[2]) / d;
    if (c2 <= 0)
        return std::nullopt;
    const double u = -c1 / (2 * c2);
    if (u < a - low || u > b - low)
        return std::nullopt;
    return std::pair {u, c0 + c1 * u + c2 * u * u};
}

double timeAt(const double* t, int n, double position)
{
    const int k = std::clamp(int(std::floor(position)), 0, n - 1);
    const double off = position - k;
    return k + 1 < n ? t[k] + off * (t[k + 1] - t[k]) : t[k];
}

} // namespace

OpeningDetection detectOpening(const double* t, const double* current, int n, double adcStep)
{
    OpeningDetection result;
    if (n < 4 * Half + 4)
        return result;
    std::vector<double> s;
    smooth(current, n, s);
    const auto value = [&](int i) { return s[std::size_t(i)]; };
    const int last = n - Half - 1; // the last smoothed sample with a neighbour on each side
    int k = Half + 1;
    while (k < last && t[k] - t[0] < SwitchOnMs)
        ++k;
    result.noise = noiseOf(current, k, last + 1);
    const double needed = std::max(NoiseFactor * result.noise, AdcSteps * adcStep);
    // The rise has to have begun before a fall counts.
    while (k < last && value(k + 1) <= value(k - 1))
        ++k;
    // The first fall (dI/dt from + to −) and the next rise (− to +), each counted only once it
    // has gone the needed depth, so a ripple or the noise on the way never ends the search.
    int top = k;
    for (; k < last; ++k) {
        if (value(k) > value(top))
            top = k;
        else if (value(top) - value(k) >= needed)
            break;
    }
    int low = k;
    bool rose = false;
    for (; k < last; ++k) {
        if (value(k) < value(low)) {
            low = k;
        } else if (value(k) - value(low) >= needed) {
            rose = true;
            break;
        }
    }
    if (!rose)
        return result; // no fall, or still falling at the end of the window: no dip
    result.found = true;
    result.peak = vertex(s, top).second;
    // The bottom: the samples within a quarter of the depth (at least two ADC steps, at most
    // half the depth) of the lowest, between the top and the rise.
    const double depth = result.peak - value(low);
    const double h = std::min(std::max(0.25 * depth, 2 * adcStep), 0.5 * depth);
    int a = low;
    while (a > top + 1 && value(a - 1) <= value(low) + h)
        --a;
    int b = low;
    while (b < k - 1 && value(b + 1) <= value(low) + h)
        ++b;
    if (const auto fit = bottom(current, a, b, low); fit && b - a >= 4) {
        result.openingMs = timeAt(t, n, low + fit->first);
        result.valley = fit->second;
    } else {
        const auto [off, v] = vertex(s, low);
        result.openingMs = timeAt(t, n, low + off);
        result.valley = v;
    }
    return result;
}

std::optional<double> barOpeningMs(const double* t, const double* current, int n)
{
    if (n <= 0)
        return std::nullopt;
    // A stored curve is the oscillogram less its last 30 samples, which the searches never read.
    const int total = n + StoredCurveTail;
    std::vector<std::int16_t> s(static_cast<std::size_t>(total));
    for (int m = 0; m < total; ++m) {
        const double v = std::round(current[std::min(m, n - 1)] / ScopeCurrentScale);
        s[std::size_t(m)] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    int peak = FindScopePeak(s.data(), total);
    if (peak == 0)
        return std::nullopt;
    peak = FindScopeDip(s.data(), total, peak);
    return t[std::min(peak, n - 1)];
}

} // namespace orvex
