/*
 * Turns one record's figures into grades, reasons and chart marks for six injectors. judgeRecord
 * hands an empty verdict to a Judge, whose run settles the etalon, the injector type and the
 * usable flows, lets one step per group of figures write its findings, then folds each injector's
 * figures into one grade. The steps here hold a figure against fixed limits, the etalon or the
 * median of the set, as far as each exists, so a missing etalon or a small set drops a comparison
 * and not the verdict.
 */
#include "verdict/Verdict.h"

#include "measure/OscillogramAnalysis.h"
#include "verdict/OpeningDetector.h"
#include "verdict/VerdictRules_p.h"
#include "verdict/VerdictText.h"

#include <cmath>
#include <utility>

namespace orvex {

namespace verdict_rules {

namespace {

// One response-time curve as reaction time against pulse time, ordered by pulse time.
struct ResponseCurve
{
    std::vector<std::pair<double, double>> byPulse; // (pulse, reaction)
    double bar = 0; // the last pulse time measured: the minimum opening pulse

    explicit ResponseCurve(const CurvePoints& c)
    {
        const std::size_t n = std::min(c.x.size(), c.y.size());
        byPulse.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            byPulse.emplace_back(c.y[i], c.x[i]);
        // Equal pulses keep the order they were measured in, so reactionAt, which lands on the
        // first of them, gives the reaction measured first.
        std::stable_sort(byPulse.begin(), byPulse.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        // Read from the stored order, not the sorted one: the last point measured need not have
        // the largest or the smallest pulse.
        if (n > 0)
            bar = c.y[n - 1];
    }
    bool empty() const { return byPulse.empty(); }
    double lo() const { return byPulse.front().first; }
    double hi() const { return byPulse.back().first; }
    // The reaction time at a pulse time inside the curve, interpolated.
    std::optional<double> reactionAt(double pulse) const
    {
        // No extrapolation: a pulse outside the measured range gives nullopt, and the caller
        // leaves that point out of its average.
        if (empty() || pulse < lo() || pulse > hi())
            return std::nullopt;
        auto it = std::lower_bound(byPulse.begin(), byPulse.end(), pulse,
            [](const auto& p, double v) { return p.first < v; });
        // Past this test the neighbours lie strictly on either side of the pulse, so x1 − x0 below
        // cannot be 0, even with repeated pulses in the curve.
        if (it == byPulse.begin() || it->first == pulse)
            return it->second;
        const auto& [x1, y1] = *it;
        const auto& [x0, y0] = *(it - 1);
        // With points (2.0, 1.0) and (3.0, 1.4), a pulse of 2.5 gives 1.0 + 0.4 × 0.5 ÷ 1.0 = 1.2.
        return y0 + (y1 - y0) * (pulse - x0) / (x1 - x0);
    }
};

} // namespace

// The order matters: hasFigures reads the rows that takeFlows fills, resistance reads present and
// the type that chooseEtalon settles, and the last loop needs each figure finished.
void Judge::run()
{
    chooseEtalon();
    takeFlows();
    for (int k = 0; k < VerdictInjectors; ++k)
        present[k] = hasFigures(k);
    resistance();
    response();
    opening();
    flow();
    eye();
    for (int k = 0; k < VerdictInjectors; ++k) {
        InjectorVerdict& v = out.injectors[std::size_t(k)];
        for (FigureVerdict& f : v.figures) {
            v.grade = worse(v.grade, f.grade);
            // A mark set earlier stays: flow marks some cleaning effects without giving them a
            // grade.
            if (f.grade == Grade::NotChecked && f.mark.isEmpty())
                f.mark = QStringLiteral("нет данных");
        }
        if (!present[k])
            v.grade = Grade::NotChecked;
    }
}

// Flows are tested in the cleaned rows and not in the input, so a position whose only entry is a
// stored 0 counts as empty.
bool Judge::hasFigures(int k) const
{
    const InjectorFigures& f = figs(k);
    return f.rx || !f.tx.empty() || !f.gb.empty() || rows[0][std::size_t(k)]
        || rows[1][std::size_t(k)] || f.leak != EyeCheck::NotChecked
        || f.spray != EyeCheck::NotChecked;
}

// The type is set before the early returns, because resistance picks its limits by it even without
// an etalon. The etalon is taken up only after both tests, so later steps need no more than a null
// check. A client of unknown type passes the second test on type and then borrows the etalon's.
void Judge::chooseEtalon()
{
    type = in.type;
    if (in.choice == EtalonChoice::None || !in.etalon) {
        out.notes << QStringLiteral("эталон не выбран");
        return;
    }
    const EtalonFigures& e = *in.etalon;
    if (etalonOfAnotherType(in.injector, in.type, e)) {
        out.notes << QStringLiteral("эталон другого типа");
        return;
    }
    et = &e;
    if (type == InjectorType::Unknown)
        type = e.type;
}

void Judge::resistance()
{
    std::vector<double> readings;
    for (int k = 0; k < VerdictInjectors; ++k)
        if (figs(k).rx)
            readings.push_back(*figs(k).rx);
    const bool etalonRx = et && et->rx && *et->rx > 0;
    const bool petrol = type == InjectorType::Petrol;
    // Petrol injectors come with high or low coil resistance, each with its own limits. The
    // etalon's reading decides which kind this is; without one the set's median does, so a single
    // faulty coil is unlikely to switch the limits for the whole set. With neither, high is
    // assumed.
    bool highImpedance = true;
    if (petrol && etalonRx)
        highImpedance = *et->rx > PetrolImpedanceCut;
    else if (petrol && !readings.empty())
        highImpedance = medianOf(readings) > PetrolImpedanceCut;
    const bool low = petrol && !highImpedance;
    const double wMin = n[low ? NormKey::RxLowMin : NormKey::RxMin];
    const double wMax = n[low ? NormKey::RxLowMax : NormKey::RxMax];
    // An upper limit of 0, or one below the lower limit, turns the fixed window off; the
    // comparisons with the etalon and the median still run.
    const bool window = wMax > 0 && wMax >= wMin;
    const bool median = int(readings.size()) >= MedianMinimum;
    const double med = median ? medianOf(readings) : 0;
    for (int k = 0; k < VerdictInjectors; ++k) {
        FigureVerdict& f = fig(k, Figure::Resistance);
        if (!figs(k).rx) {
            // The stand keeps no reading of an open coil; a set never measured says nothing.
            if (present[k] && !readings.empty()) {
                judge(
                    f, Grade::Replace, QStringLiteral("обрыв обмотки: сопротивление не измерено"));
                f.mark = QStringLiteral("обрыв");
            }
            continue;
        }
        const double r = *figs(k).rx;
        if (window) {
            const QString at = QStringLiteral("сопротивление %1 Ом при норме %2")
                                   .arg(decimalText(r), windowText(wMin, wMax, Ohm));
            if (r > wMax) {
                judge(f, Grade::Replace, QStringLiteral("обрыв обмотки: ") + at);
                f.mark = QStringLiteral("обрыв");
            } else if (r < wMin) {
                judge(f, Grade::Replace, QStringLiteral("возможно замыкание витков: ") + at);
                f.mark = QStringLiteral("КЗ");
            } else {
                judge(f, Grade::Normal);
            }
        }
        if (etalonRx) {
            const double e = *et->rx;
            // Signed, so that the wording can tell higher from lower, while the grade uses the
            // size: 12.6 Ω against 12 Ω is +5 %.
            const double d = (r - e) / e * 100;
            judge(f, steps(std::abs(d), n[NormKey::RxEtalonNormal], n[NormKey::RxEtalonAttention]),
                QStringLiteral("сопротивление %1 эталона (%2 Ом против %3 Ом)")
                    .arg(by(d, QStringLiteral("выше"), QStringLiteral("ниже")), decimalText(r),
                        decimalText(e)));
        }
        if (median && med > 0) {
            const double d = (r - med) / med * 100;
            judge(f, std::abs(d) > n[NormKey::RxSetMedian] ? Grade::Attention : Grade::Normal,
                QStringLiteral("сопротивление %1, чем у остальных (%2 Ом при медиане %3 Ом)")
                    .arg(by(d, QStringLiteral("выше"), QStringLiteral("ниже")), decimalText(r),
                        decimalText(med)));
        }
        // Marks from the window check say more than a bare number, so the reading is shown only
        // where neither of them was set.
        if (f.mark.isEmpty() && f.grade != Grade::Normal && f.grade != Grade::NotChecked)
            f.mark = decimalText(r) + QStringLiteral(" Ом");
    }
    // One carmaker's rule for a high-impedance set: max − min within a few ohms.
    const double spreadLimit = n[NormKey::RxSetSpread];
    // Blames one injector for the spread, the one farthest from the median. Readings of 12.0,
    // 12.1, 12.2 and 15.0 spread over 3.0 Ω around a median of 12.15, so the last one is named.
    // Distance starts at −1 so that the first reading is taken even when it equals the median; on
    // a tie the lower position stays.
    if (petrol && highImpedance && median && spreadLimit > 0) {
        const auto [lo, hi] = std::minmax_element(readings.begin(), readings.end());
        const double spread = *hi - *lo;
        if (spread > spreadLimit) {
            int farthest = -1;
            double distance = -1;
            for (int k = 0; k < VerdictInjectors; ++k)
                if (figs(k).rx && std::abs(*figs(k).rx - med) > distance) {
                    distance = std::abs(*figs(k).rx - med);
                    farthest = k;
                }
            judge(fig(farthest, Figure::Resistance), Grade::Attention,
                QStringLiteral("разброс сопротивлений в наборе %1 Ом при норме не более %2 Ом, "
                               "эта дальше всех от остальных")
                    .arg(decimalText(spread), decimalText(spreadLimit)));
        }
    }
}

// Positions without a curve are left out of curves, so owner[i] leads from curve i back to its
// injector. Both lists must grow together.
void Judge::response()
{
    std::vector<ResponseCurve> curves;
    std::vector<int> owner;
    for (int k = 0; k < VerdictInjectors; ++k)
        if (!figs(k).tx.empty()) {
            curves.emplace_back(figs(k).tx);
            owner.push_back(k);
        }
    if (curves.empty())
        return;
    const double normal = n[NormKey::TxEtalonNormal];
    const double attention = n[NormKey::TxEtalonAttention];
    if (et && !et->tx.empty()) {
        const ResponseCurve e(et->tx);
        for (std::size_t i = 0; i < curves.size(); ++i) {
            FigureVerdict& f = fig(owner[i], Figure::Response);
            double sumAbs = 0;
            double sum = 0;
            int count = 0;
            // Compares at the etalon's own pulse times, interpolating the injector's curve there.
            // Points it does not reach, or where the etalon's reaction is not positive, are
            // skipped, and the averages divide by the points used.
            for (const auto& [pulse, reaction] : e.byPulse) {
                const auto x = curves[i].reactionAt(pulse);
                if (!x || reaction <= 0)
                    continue;
                const double d = (*x - reaction) / reaction;
                sumAbs += std::abs(d);
                sum += d;
                ++count;
            }
            // The grade comes from the mean size of the deviations, the wording from their signed
            // mean. Deviations of +10 % and −10 % grade as 10 % off, although their signed mean is
            // 0: a curve of the wrong shape is not excused by averaging out.
            if (count > 0) {
                const double d = sum / count * 100;
                judge(f, steps(sumAbs / count * 100, normal, attention),
                    QStringLiteral("открывается %1 эталона")
                        .arg(by(d, QStringLiteral("медленнее"), QStringLiteral("быстрее"))));
            }
            if (e.bar > 0) {
                const double b = curves[i].bar;
                const double d = (b - e.bar) / e.bar * 100;
                judge(f, steps(std::abs(d), normal, attention),
                    QStringLiteral("минимальный импульс %1 ms %2 эталона (%3 ms)")
                        .arg(decimalText(b, 3),
                            by(d, QStringLiteral("больше"), QStringLiteral("меньше")),
                            decimalText(e.bar, 3)));
            }
        }
    }
    if (int(curves.size()) < MedianMinimum)
        return;
    const double setNormal = n[NormKey::TxSetNormal];
    const double setAttention = n[NormKey::TxSetAttention];
    // The set's median curve on the pulse times every curve covers.
    double lo = curves.front().lo();
    double hi = curves.front().hi();
    for (const ResponseCurve& c : curves) {
        lo = std::max(lo, c.lo());
        hi = std::min(hi, c.hi());
    }
    // Curves with no common stretch of pulses skip this comparison, but their minimum pulses are
    // still compared below.
    if (hi > lo) {
        std::vector<std::vector<double>> at(curves.size());
        std::vector<double> med(CurveGrid);
        std::vector<double> column(curves.size());
        for (int g = 0; g < CurveGrid; ++g) {
            const double pulse = lo + (hi - lo) * g / (CurveGrid - 1);
            for (std::size_t i = 0; i < curves.size(); ++i) {
                column[i] = curves[i].reactionAt(pulse).value_or(0);
                // Kept per injector because the deviations can be worked out only once the median
                // of the whole column is known.
                at[i].push_back(column[i]);
            }
            med[std::size_t(g)] = medianOf(column);
        }
        for (std::size_t i = 0; i < curves.size(); ++i) {
            double sumAbs = 0;
            double sum = 0;
            int count = 0;
            for (int g = 0; g < CurveGrid; ++g) {
                if (med[std::size_t(g)] <= 0)
                    continue;
                const double d
                    = (at[i][std::size_t(g)] - med[std::size_t(g)]) / med[std::size_t(g)];
                sumAbs += std::abs(d);
                sum += d;
                ++count;
            }
            if (count > 0)
                judge(fig(owner[i], Figure::Response),
                    steps(sumAbs / count * 100, setNormal, setAttention),
                    QStringLiteral("открывается %1 остальных")
                        .arg(by(sum / count * 100, QStringLiteral("медленнее"),
                            QStringLiteral("быстрее"))));
        }
    }
    // Minimum pulses of 1.8, 2.0, 2.0 and 2.3 ms have a median of 2.0, which puts the last one 15
    // % above the others.
    std::vector<double> bars;
    for (const ResponseCurve& c : curves)
        bars.push_back(c.bar);
    const double barMedian = medianOf(bars);
    if (barMedian > 0)
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const double d = (curves[i].bar - barMedian) / barMedian * 100;
            judge(fig(owner[i], Figure::Response), steps(std::abs(d), setNormal, setAttention),
                QStringLiteral("минимальный импульс %1, чем у остальных")
                    .arg(by(d, QStringLiteral("больше"), QStringLiteral("меньше"))));
        }
}

// Finds each armature movement once and keeps it by position; the later loops skip entries whose
// found is false, which covers both a missing curve and a coil current without a dip. Only found
// times enter openings, so a stuck injector does not shift the set's median.
void Judge::opening()
{
    std::array<OpeningDetection, VerdictInjectors> found {};
    std::vector<double> openings;
    const double minDifference = n[NormKey::GbMinDifference];
    for (int k = 0; k < VerdictInjectors; ++k) {
        const CurvePoints& gb = figs(k).gb;
        if (gb.empty())
            continue;
        const int count = int(std::min(gb.x.size(), gb.y.size()));
        InjectorVerdict& v = out.injectors[std::size_t(k)];
        FigureVerdict& f = fig(k, Figure::Opening);
        found[std::size_t(k)] = detectOpening(gb.x.data(), gb.y.data(), count, ScopeCurrentScale);
        const OpeningDetection& d = found[std::size_t(k)];
        if (!d.found) {
            judge(f, Grade::Replace,
                QStringLiteral("якорь не движется: движение якоря не обнаружено"));
            f.mark = QStringLiteral("не движется");
            continue;
        }
        v.openingMs = d.openingMs;
        openings.push_back(d.openingMs);
        const auto bar = barOpeningMs(gb.x.data(), gb.y.data(), count);
        // A disagreement is written straight to the reasons and leaves the grade alone; the
        // comparisons below go on with the time from detectOpening.
        if (bar && std::abs(*bar - d.openingMs) > n[NormKey::GbDisagreement]) {
            v.openingUnsure = true;
            f.reasons << QStringLiteral("неуверенно: %1 ms по провалу тока, %2 ms по минимуму")
                             .arg(decimalText(d.openingMs), decimalText(*bar));
        }
    }
    if (et && !et->gb.empty()) {
        const int count = int(std::min(et->gb.x.size(), et->gb.y.size()));
        const OpeningDetection e
            = detectOpening(et->gb.x.data(), et->gb.y.data(), count, ScopeCurrentScale);
        if (e.found && e.openingMs > 0)
            for (int k = 0; k < VerdictInjectors; ++k) {
                const OpeningDetection& d = found[std::size_t(k)];
                if (!d.found)
                    continue;
                const double diff = d.openingMs - e.openingMs;
                const double percent = diff / e.openingMs * 100;
                // A difference within the minimum is normal whatever its percentage, since on
                // short times a tiny shift is a large share. With a minimum of 0.1 ms, 1.08
                // against 1.00 ms passes although it is 8 % off.
                const Grade g = std::abs(diff) <= minDifference
                    ? Grade::Normal
                    : steps(std::abs(percent), n[NormKey::GbEtalonNormal],
                        n[NormKey::GbEtalonAttention]);
                judge(fig(k, Figure::Opening), g,
                    QStringLiteral("открывается %1 эталона (%2 ms против %3 ms)")
                        .arg(by(percent, QStringLiteral("медленнее"), QStringLiteral("быстрее")),
                            decimalText(d.openingMs), decimalText(e.openingMs)));
                const double share = n[NormKey::GbDepthShare] / 100;
                // The share is a percentage: at 50, an etalon dip of 0.8 A asks for at least 0.4 A
                // here. Depth is judged only against an etalon, so without one the figure stays
                // unjudged.
                judge(fig(k, Figure::Depth),
                    d.depth() < share * e.depth() ? Grade::Attention : Grade::Normal,
                    QStringLiteral("вялое срабатывание: провал тока %1 А против %2 А у эталона")
                        .arg(decimalText(d.depth()), decimalText(e.depth())));
            }
    }
    if (int(openings.size()) < MedianMinimum)
        return;
    const double med = medianOf(openings);
    if (med <= 0)
        return;
    for (int k = 0; k < VerdictInjectors; ++k) {
        const OpeningDetection& d = found[std::size_t(k)];
        if (!d.found)
            continue;
        const double diff = d.openingMs - med;
        const double percent = diff / med * 100;
        // Both limits must be passed, in ms and in percent, and the result is never worse than
        // Attention: the set may differ from the etalon as a whole, so its median is the weaker
        // reference.
        const bool off
            = std::abs(diff) > minDifference && std::abs(percent) > n[NormKey::GbSetMedian];
        judge(fig(k, Figure::Opening), off ? Grade::Attention : Grade::Normal,
            QStringLiteral("открывается %1 остальных")
                .arg(by(percent, QStringLiteral("позже"), QStringLiteral("раньше"))));
    }
}

} // namespace verdict_rules

bool etalonOfAnotherType(const QString& injector, InjectorType type, const EtalonFigures& etalon)
{
    // One known mismatch, of type or of name, is enough. Names are compared without outer spaces
    // and letter case, so « abc 1» matches «ABC 1», while a difference in inner spacing makes
    // another injector.
    const bool otherType = type != InjectorType::Unknown && etalon.type != InjectorType::Unknown
        && etalon.type != type;
    const bool otherName = !injector.trimmed().isEmpty() && !etalon.name.trimmed().isEmpty()
        && injector.trimmed().compare(etalon.name.trimmed(), Qt::CaseInsensitive) != 0;
    return otherType || otherName;
}

RecordVerdict judgeRecord(const VerdictInput& input)
{
    RecordVerdict verdict;
    verdict_rules::Judge(input, verdict).run();
    return verdict;
}

} // namespace orvex
