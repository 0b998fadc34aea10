#include "verdict/Verdict.h"

#include "measure/OscillogramAnalysis.h"
#include "verdict/OpeningDetector.h"
#include "verdict/VerdictText.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace orvex {

namespace {

// Below this many figures of a kind the set has no median worth comparing with.
constexpr int MedianMinimum = 3;
// A petrol set whose resistance (the etalon's, else the set's median) is above this is
// high-impedance: the cut lies between the 2–5 Ω and 11–17 Ω classes.
constexpr double PetrolImpedanceCut = 8.0;
// Points of the grid on which the response-time curves are held against their median.
constexpr int CurveGrid = 16;

const QString Ohm = QStringLiteral("Ом");
const QString Ms = QStringLiteral("ms");

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

Grade steps(double percent, double normal, double attention)
{
    if (percent <= normal)
        return Grade::Normal;
    return percent <= attention ? Grade::Attention : Grade::Replace;
}

// Records a rule's outcome: the grade at worst, the reason only when it is not «норма».
void judge(FigureVerdict& f, Grade grade, const QString& reason = {})
{
    f.grade = worse(f.grade, grade);
    if (grade != Grade::Normal && grade != Grade::NotChecked && !reason.isEmpty())
        f.reasons << reason;
}

QString signedPercent(double percent)
{
    return (percent > 0          ? QStringLiteral("+")
                   : percent < 0 ? QStringLiteral("−")
                                 : QString())
        + percentText(std::abs(percent)) + QStringLiteral(" %");
}

// «на 12 % выше» / «на 12 % ниже» (or the given words).
QString by(double percent, const QString& up, const QString& down)
{
    return QStringLiteral("на %1 % %2")
        .arg(percentText(std::abs(percent)), percent > 0 ? up : down);
}

bool sameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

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
        std::stable_sort(byPulse.begin(), byPulse.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        if (n > 0)
            bar = c.y[n - 1];
    }
    bool empty() const { return byPulse.empty(); }
    double lo() const { return byPulse.front().first; }
    double hi() const { return byPulse.back().first; }
    // The reaction time at a pulse time inside the curve, interpolated.
    std::optional<double> reactionAt(double pulse) const
    {
        if (empty() || pulse < lo() || pulse > hi())
            return std::nullopt;
        auto it = std::lower_bound(byPulse.begin(), byPulse.end(), pulse,
            [](const auto& p, double v) { return p.first < v; });
        if (it == byPulse.begin() || it->first == pulse)
            return it->second;
        const auto& [x1, y1] = *it;
        const auto& [x0, y0] = *(it - 1);
        return y0 + (y1 - y0) * (pulse - x0) / (x1 - x0);
    }
};

class Judge
{
public:
    Judge(const VerdictInput& in, RecordVerdict& out)
        : in(in)
        , n(in.norms)
        , out(out)
    {
    }

    void run()
    {
        chooseEtalon();
        for (int k = 0; k < VerdictInjectors; ++k)
            present[k] = hasFigures(in.injectors[std::size_t(k)]);
        resistance();
        response();
        opening();
        flow();
        eye();
        for (int k = 0; k < VerdictInjectors; ++k) {
            InjectorVerdict& v = out.injectors[std::size_t(k)];
            for (FigureVerdict& f : v.figures) {
                v.grade = worse(v.grade, f.grade);
                if (f.grade == Grade::NotChecked && f.mark.isEmpty())
                    f.mark = QStringLiteral("нет данных");
            }
            if (!present[k])
                v.grade = Grade::NotChecked;
        }
    }

private:
    const VerdictInput& in;
    const Norms& n;
    RecordVerdict& out;
    const EtalonFigures* et = nullptr; // the etalon compared with, if any
    InjectorType type = InjectorType::Unknown;
    std::array<bool, VerdictInjectors> present {};

    const InjectorFigures& figs(int k) const { return in.injectors[std::size_t(k)]; }
    FigureVerdict& fig(int k, Figure f)
    {
        return out.injectors[std::size_t(k)].figures[std::size_t(f)];
    }

    static bool hasFigures(const InjectorFigures& f)
    {
        return f.rx || !f.tx.empty() || !f.gb.empty() || f.flowBefore || f.flowAfter
            || f.leak != EyeCheck::NotChecked || f.spray != EyeCheck::NotChecked;
    }

    void chooseEtalon()
    {
        type = in.type;
        if (in.choice == EtalonChoice::None || !in.etalon) {
            out.notes << QStringLiteral("эталон не выбран");
            return;
        }
        const EtalonFigures& e = *in.etalon;
        const bool otherType = in.type != InjectorType::Unknown && e.type != InjectorType::Unknown
            && e.type != in.type;
        const bool otherName = !in.injector.trimmed().isEmpty() && !e.name.trimmed().isEmpty()
            && !sameName(in.injector, e.name);
        if (otherType || otherName) {
            out.notes << QStringLiteral("эталон другого типа");
            return;
        }
        et = &e;
        if (type == InjectorType::Unknown)
            type = e.type;
    }

    void resistance()
    {
        std::vector<double> readings;
        for (int k = 0; k < VerdictInjectors; ++k)
            if (figs(k).rx)
                readings.push_back(*figs(k).rx);
        const bool etalonRx = et && et->rx && *et->rx > 0;
        const bool petrol = type == InjectorType::Petrol;
        bool highImpedance = true;
        if (petrol && etalonRx)
            highImpedance = *et->rx > PetrolImpedanceCut;
        else if (petrol && !readings.empty())
            highImpedance = medianOf(readings) > PetrolImpedanceCut;
        const bool low = petrol && !highImpedance;
        const double wMin = n[low ? NormKey::RxLowMin : NormKey::RxMin];
        const double wMax = n[low ? NormKey::RxLowMax : NormKey::RxMax];
        const bool window = wMax > 0 && wMax >= wMin;
        const bool median = int(readings.size()) >= MedianMinimum;
        const double med = median ? medianOf(readings) : 0;
        for (int k = 0; k < VerdictInjectors; ++k) {
            FigureVerdict& f = fig(k, Figure::Resistance);
            if (!figs(k).rx) {
                // The stand keeps no reading of an open coil; a set never measured says nothing.
                if (present[k] && !readings.empty()) {
                    judge(f, Grade::Replace,
                        QStringLiteral("обрыв обмотки: сопротивление не измерено"));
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
                const double d = (r - e) / e * 100;
                judge(f,
                    steps(std::abs(d), n[NormKey::RxEtalonNormal], n[NormKey::RxEtalonAttention]),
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
            if (f.mark.isEmpty() && f.grade != Grade::Normal && f.grade != Grade::NotChecked)
                f.mark = decimalText(r) + QStringLiteral(" Ом");
        }
        // One carmaker's rule for a high-impedance set: max − min within a few ohms.
        const double spreadLimit = n[NormKey::RxSetSpread];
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

    void response()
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
                for (const auto& [pulse, reaction] : e.byPulse) {
                    const auto x = curves[i].reactionAt(pulse);
                    if (!x || reaction <= 0)
                        continue;
                    const double d = (*x - reaction) / reaction;
                    sumAbs += std::abs(d);
                    sum += d;
                    ++count;
                }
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
        if (hi > lo) {
            std::vector<std::vector<double>> at(curves.size());
            std::vector<double> med(CurveGrid);
            std::vector<double> column(curves.size());
            for (int g = 0; g < CurveGrid; ++g) {
                const double pulse = lo + (hi - lo) * g / (CurveGrid - 1);
                for (std::size_t i = 0; i < curves.size(); ++i) {
                    column[i] = curves[i].reactionAt(pulse).value_or(0);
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

    void opening()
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
            found[std::size_t(k)]
                = detectOpening(gb.x.data(), gb.y.data(), count, ScopeCurrentScale);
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
                    const Grade g = std::abs(diff) <= minDifference
                        ? Grade::Normal
                        : steps(std::abs(percent), n[NormKey::GbEtalonNormal],
                            n[NormKey::GbEtalonAttention]);
                    judge(fig(k, Figure::Opening), g,
                        QStringLiteral("открывается %1 эталона (%2 ms против %3 ms)")
                            .arg(
                                by(percent, QStringLiteral("медленнее"), QStringLiteral("быстрее")),
                                decimalText(d.openingMs), decimalText(e.openingMs)));
                    const double share = n[NormKey::GbDepthShare] / 100;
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
            const bool off
                = std::abs(diff) > minDifference && std::abs(percent) > n[NormKey::GbSetMedian];
            judge(fig(k, Figure::Opening), off ? Grade::Attention : Grade::Normal,
                QStringLiteral("открывается %1 остальных")
                    .arg(by(percent, QStringLiteral("позже"), QStringLiteral("раньше"))));
        }
    }

    struct FlowJudgement
    {
        Grade grade = Grade::NotChecked;
        QStringList reasons;
        double deviation = 0; // % from what it was held against (nominal, else median)
    };

    // One row of flows by the nominal flow of the etalon and by the row's median.
    std::array<FlowJudgement, VerdictInjectors> flowRow(
        const std::array<std::optional<int>, VerdictInjectors>& row) const
    {
        std::array<FlowJudgement, VerdictInjectors> result {};
        const double nominal = et && et->flowNominal ? *et->flowNominal : 0;
        const std::array<Grade, VerdictInjectors> byMedian = flowRowGrades(row, n);
        std::vector<double> typed;
        for (const auto& f : row)
            if (f)
                typed.push_back(*f);
        const double med = int(typed.size()) >= MedianMinimum ? medianOf(typed) : 0;
        for (int k = 0; k < VerdictInjectors; ++k) {
            if (!row[std::size_t(k)])
                continue;
            FigureVerdict f;
            FlowJudgement& j = result[std::size_t(k)];
            const double v = *row[std::size_t(k)];
            if (v == 0)
                judge(f, Grade::Replace, QStringLiteral("не подаёт"));
            if (nominal > 0) {
                const double d = (v - nominal) / nominal * 100;
                j.deviation = d;
                judge(f,
                    steps(std::abs(d), n[NormKey::FlowNominalNormal],
                        n[NormKey::FlowNominalAttention]),
                    QStringLiteral("подаёт %1 номинала")
                        .arg(by(d, QStringLiteral("больше"), QStringLiteral("меньше"))));
            }
            if (med > 0 && v > 0) {
                const double d = (v - med) / med * 100;
                if (nominal <= 0)
                    j.deviation = d;
                judge(f, byMedian[std::size_t(k)],
                    QStringLiteral("подаёт %1 остальных")
                        .arg(by(d, QStringLiteral("больше"), QStringLiteral("меньше"))));
            }
            j.grade = f.grade;
            j.reasons = f.reasons;
        }
        return result;
    }

    static std::optional<double> spreadOf(
        const std::array<std::optional<int>, VerdictInjectors>& row)
    {
        std::vector<double> typed;
        for (const auto& f : row)
            if (f)
                typed.push_back(*f);
        if (int(typed.size()) < MedianMinimum)
            return std::nullopt;
        const double med = medianOf(typed);
        if (med <= 0)
            return std::nullopt;
        const auto [lo, hi] = std::minmax_element(typed.begin(), typed.end());
        return (*hi - *lo) / med * 100;
    }

    CleaningEffect cleaningEffect(
        int before, int after, const FlowJudgement& b, const FlowJudgement& a) const
    {
        const double unchanged = n[NormKey::CleaningUnchanged];
        if (a.grade != Grade::NotChecked && b.grade != Grade::NotChecked) {
            if (a.grade == Grade::Normal)
                return b.grade == Grade::Normal ? CleaningEffect::Unchanged
                                                : CleaningEffect::Restored;
            if (int(a.grade) > int(b.grade))
                return CleaningEffect::Worse;
            const double dA = std::abs(a.deviation);
            const double dB = std::abs(b.deviation);
            if (dA < dB - unchanged)
                return CleaningEffect::Improved;
            return dA > dB + unchanged ? CleaningEffect::Worse : CleaningEffect::Unchanged;
        }
        // No norm to hold the rows against: the change of the flow alone.
        const double change
            = before > 0 ? (after - before) * 100.0 / before : (after > 0 ? 100 : 0);
        if (std::abs(change) <= unchanged)
            return CleaningEffect::Unchanged;
        if (change < 0)
            return CleaningEffect::Worse;
        return a.grade == Grade::Normal ? CleaningEffect::Restored : CleaningEffect::None;
    }

    void flow()
    {
        std::array<std::optional<int>, VerdictInjectors> before;
        std::array<std::optional<int>, VerdictInjectors> after;
        bool anyAfter = false;
        for (int k = 0; k < VerdictInjectors; ++k) {
            before[std::size_t(k)] = figs(k).flowBefore;
            after[std::size_t(k)] = figs(k).flowAfter;
            anyAfter = anyAfter || figs(k).flowAfter.has_value();
        }
        out.spreadBefore = spreadOf(before);
        out.spreadAfter = spreadOf(after);
        const auto beforeJ = flowRow(before);
        const auto afterJ = anyAfter ? flowRow(after) : beforeJ;
        for (int k = 0; k < VerdictInjectors; ++k) {
            const FlowJudgement& j = afterJ[std::size_t(k)];
            FigureVerdict& f = fig(k, Figure::Flow);
            f.grade = j.grade;
            f.reasons = j.reasons;
            if (j.grade != Grade::Normal && j.grade != Grade::NotChecked)
                f.mark = signedPercent(j.deviation);
            if (!anyAfter || !before[std::size_t(k)] || !after[std::size_t(k)])
                continue;
            const int b = *before[std::size_t(k)];
            const int a = *after[std::size_t(k)];
            InjectorVerdict& v = out.injectors[std::size_t(k)];
            v.cleaning = cleaningEffect(b, a, beforeJ[std::size_t(k)], j);
            FigureVerdict& c = fig(k, Figure::Cleaning);
            if (v.cleaning == CleaningEffect::None)
                continue;
            const double change = b > 0 ? (a - b) * 100.0 / b : 0;
            const QString text = cleaningEffectText(v.cleaning);
            // Only a worse flow or a restored one is a judgement of its own; the others say
            // how the flow's grade came about.
            if (v.cleaning == CleaningEffect::Worse)
                c.grade = Grade::Attention;
            else if (v.cleaning == CleaningEffect::Restored)
                c.grade = Grade::Normal;
            c.mark = text;
            if (v.cleaning != CleaningEffect::Unchanged)
                c.reasons << QStringLiteral("%1 (подача после очистки %2)")
                                 .arg(text, signedPercent(change));
        }
    }

    void eye()
    {
        for (int k = 0; k < VerdictInjectors; ++k) {
            FigureVerdict& f = fig(k, Figure::Eye);
            const InjectorFigures& i = figs(k);
            if (i.leak == EyeCheck::Good || i.spray == EyeCheck::Good)
                judge(f, Grade::Normal);
            if (i.leak == EyeCheck::Fault)
                judge(f, Grade::Replace, QStringLiteral("подтекает"));
            if (i.spray == EyeCheck::Fault)
                judge(f, Grade::Attention, QStringLiteral("факел плохой"));
        }
    }
};

} // namespace

RecordVerdict judgeRecord(const VerdictInput& input)
{
    RecordVerdict verdict;
    Judge(input, verdict).run();
    return verdict;
}

std::array<Grade, VerdictInjectors> flowRowGrades(
    const std::array<std::optional<int>, VerdictInjectors>& row, const Norms& norms)
{
    std::array<Grade, VerdictInjectors> grades {};
    grades.fill(Grade::NotChecked);
    // Called per keystroke: no allocation, an insertion sort of at most six.
    std::array<double, VerdictInjectors> typed {};
    int count = 0;
    for (const auto& f : row) {
        if (!f)
            continue;
        int i = count++;
        for (; i > 0 && typed[std::size_t(i - 1)] > *f; --i)
            typed[std::size_t(i)] = typed[std::size_t(i - 1)];
        typed[std::size_t(i)] = *f;
    }
    if (count < MedianMinimum)
        return grades;
    const auto at = [&](int i) { return typed[std::size_t(i)]; };
    const double med = count % 2 ? at(count / 2) : 0.5 * (at(count / 2 - 1) + at(count / 2));
    if (med <= 0)
        return grades;
    for (int k = 0; k < VerdictInjectors; ++k)
        if (row[std::size_t(k)]) {
            const double d = std::abs(*row[std::size_t(k)] - med) / med * 100;
            grades[std::size_t(k)]
                = steps(d, norms[NormKey::FlowSetNormal], norms[NormKey::FlowSetAttention]);
        }
    return grades;
}

} // namespace orvex
