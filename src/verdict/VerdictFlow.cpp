/*
 * Judges the flows typed before and after cleaning, the effect of the cleaning between them, and
 * the operator's checks by eye. takeFlows prepares the two rows that the rest works on; flow
 * grades each through flowRow, takes the later row as the verdict when it holds anything, and
 * passes both judgements of a position to cleaningEffect. The comparison with the row's median
 * lives in flowRowGrades, which can also be called without a Judge, so the flow grid and the
 * verdict mark by one rule.
 */
#include "verdict/Verdict.h"
#include "verdict/VerdictRules_p.h"
#include "verdict/VerdictText.h"

#include <algorithm>
#include <cmath>

namespace orvex {

namespace verdict_rules {

// One row of flows by the nominal flow of the etalon and by the row's median.
std::array<Judge::FlowJudgement, VerdictInjectors> Judge::flowRow(
    const std::array<std::optional<int>, VerdictInjectors>& row) const
{
    std::array<FlowJudgement, VerdictInjectors> result {};
    // 0 stands for no nominal flow, and the tests below skip that comparison for it.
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
        if (nominal > 0) {
            const double d = (v - nominal) / nominal * 100;
            j.deviation = d;
            judge(f,
                steps(std::abs(d), n[NormKey::FlowNominalNormal], n[NormKey::FlowNominalAttention]),
                QStringLiteral("подаёт %1 номинала")
                    .arg(by(d, QStringLiteral("больше"), QStringLiteral("меньше"))));
        }
        if (med > 0 && v > 0) {
            const double d = (v - med) / med * 100;
            // The nominal flow has priority as the reference for deviation; the median serves only
            // without it. With a median of 100 and no nominal, a flow of 88 gets −12, which
            // becomes its chart mark and feeds cleaningEffect.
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

// Flows of 90, 100 and 110 give (110 − 90) ÷ 100 = 20 %. Too few flows give nullopt, not 0, which
// would read as a perfectly even set.
std::optional<double> Judge::spreadOf(const std::array<std::optional<int>, VerdictInjectors>& row)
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

CleaningEffect Judge::cleaningEffect(
    int before, int after, const FlowJudgement& b, const FlowJudgement& a) const
{
    const double unchanged = n[NormKey::CleaningUnchanged];
    if (a.grade != Grade::NotChecked && b.grade != Grade::NotChecked) {
        // A flow that ends normal is never called improved or worse: it was either normal already
        // or is now restored, however far it moved inside the norm.
        if (a.grade == Grade::Normal)
            return b.grade == Grade::Normal ? CleaningEffect::Unchanged : CleaningEffect::Restored;
        // Relies on the Grade values growing with severity.
        if (int(a.grade) > int(b.grade))
            return CleaningEffect::Worse;
        const double dA = std::abs(a.deviation);
        const double dB = std::abs(b.deviation);
        // Distance from the reference counts, not direction. With a margin of 2, going from −15 %
        // to −9 % is improved, to −14 % unchanged, and from −10 % to +10 % unchanged as well.
        if (dA < dB - unchanged)
            return CleaningEffect::Improved;
        return dA > dB + unchanged ? CleaningEffect::Worse : CleaningEffect::Unchanged;
    }
    // No norm to hold the rows against: the change of the flow alone.
    const double change = before > 0 ? (after - before) * 100.0 / before : (after > 0 ? 100 : 0);
    if (std::abs(change) <= unchanged)
        return CleaningEffect::Unchanged;
    if (change < 0)
        return CleaningEffect::Worse;
    // More flow alone proves no recovery: without a normal grade afterwards the effect stays open.
    // A drop beyond the margin was already called worse above.
    return a.grade == Grade::Normal ? CleaningEffect::Restored : CleaningEffect::None;
}

// Works on copies, since the input is not to change. Row 0 is before cleaning, row 1 after;
// hasFigures, flow and the spreads depend on the zeros being gone.
void Judge::takeFlows()
{
    for (int k = 0; k < VerdictInjectors; ++k) {
        rows[0][std::size_t(k)] = figs(k).flowBefore;
        rows[1][std::size_t(k)] = figs(k).flowAfter;
    }
    // A 0 is no figure: earlier versions stored every empty cell as 0 (a four-cylinder car's
    // cells 5 and 6 among them), and the flow grid shows a stored 0 as an empty cell.
    for (FlowRow& row : rows)
        for (auto& f : row)
            if (f && *f <= 0)
                f.reset();
}

void Judge::flow()
{
    const FlowRow& before = rows[0];
    const FlowRow& after = rows[1];
    const bool anyAfter
        = std::any_of(after.begin(), after.end(), [](auto f) { return f.has_value(); });
    out.spreadBefore = spreadOf(before);
    out.spreadAfter = spreadOf(after);
    const auto beforeJ = flowRow(before);
    // One flow typed after cleaning moves the whole set to the later row. A position with only an
    // earlier flow is then left without a flow grade, as its old figure no longer describes the
    // set.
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
        // Without an effect the cleaning figure is left untouched, and run marks it as having no
        // data.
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
            c.reasons
                << QStringLiteral("%1 (подача после очистки %2)").arg(text, signedPercent(change));
    }
}

void Judge::eye()
{
    for (int k = 0; k < VerdictInjectors; ++k) {
        FigureVerdict& f = fig(k, Figure::Eye);
        const InjectorFigures& i = figs(k);
        // One good check is enough for Normal, even if the other was not made. A leak calls for
        // replacement, a bad spray only for attention.
        if (i.leak == EyeCheck::Good || i.spray == EyeCheck::Good)
            judge(f, Grade::Normal);
        if (i.leak == EyeCheck::Fault)
            judge(f, Grade::Replace, QStringLiteral("подтекает"));
        if (i.spray == EyeCheck::Fault)
            judge(f, Grade::Attention, QStringLiteral("факел плохой"));
    }
}

} // namespace verdict_rules

using verdict_rules::MedianMinimum;
using verdict_rules::steps;

std::array<Grade, VerdictInjectors> flowRowGrades(
    const std::array<std::optional<int>, VerdictInjectors>& row, const Norms& norms)
{
    std::array<Grade, VerdictInjectors> grades {};
    grades.fill(Grade::NotChecked);
    // Called per keystroke: no allocation, an insertion sort of at most six.
    std::array<double, VerdictInjectors> typed {};
    int count = 0;
    // Zeros are filtered here too, because this function takes a row as given and not the one
    // cleaned by takeFlows.
    const auto figure = [](const std::optional<int>& f) { return f && *f > 0; };
    for (const auto& f : row) {
        if (!figure(f))
            continue;
        // Larger values move up one slot until the new one fits: with 90 and 110 held, 100 pushes
        // 110 to slot 2 and takes slot 1.
        int i = count++;
        for (; i > 0 && typed[std::size_t(i - 1)] > *f; --i)
            typed[std::size_t(i)] = typed[std::size_t(i - 1)];
        typed[std::size_t(i)] = *f;
    }
    if (count < MedianMinimum)
        return grades;
    const auto at = [&](int i) { return typed[std::size_t(i)]; };
    // An even count takes the mean of the middle two: 88, 99, 100 and 101 give 99.5.
    const double med = count % 2 ? at(count / 2) : 0.5 * (at(count / 2 - 1) + at(count / 2));
    if (med <= 0)
        return grades;
    for (int k = 0; k < VerdictInjectors; ++k)
        if (figure(row[std::size_t(k)])) {
            const double d = std::abs(*row[std::size_t(k)] - med) / med * 100;
            grades[std::size_t(k)]
                = steps(d, norms[NormKey::FlowSetNormal], norms[NormKey::FlowSetAttention]);
        }
    return grades;
}

} // namespace orvex
