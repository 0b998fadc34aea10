#pragma once

// Inside the verdict only: the rules of judgeRecord, shared by Verdict.cpp (the coil, the response,
// the opening) and VerdictFlow.cpp (the flows, the cleaning, the eye checks).

#include "verdict/Verdict.h"
#include "verdict/VerdictText.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace orvex::verdict_rules {

// Below this many figures of a kind the set has no median worth comparing with.
constexpr int MedianMinimum = 3;
// A petrol set whose resistance (the etalon's, else the set's median) is above this is
// high-impedance: the cut lies between the 2–5 Ω and 11–17 Ω classes.
constexpr double PetrolImpedanceCut = 8.0;
// Points of the grid on which the response-time curves are held against their median.
constexpr int CurveGrid = 16;

inline const QString Ohm = QStringLiteral("Ом");

inline double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

inline Grade steps(double percent, double normal, double attention)
{
    if (percent <= normal)
        return Grade::Normal;
    return percent <= attention ? Grade::Attention : Grade::Replace;
}

// Records a rule's outcome: the grade at worst, the reason only when it is not «норма».
inline void judge(FigureVerdict& f, Grade grade, const QString& reason = {})
{
    f.grade = worse(f.grade, grade);
    if (grade != Grade::Normal && grade != Grade::NotChecked && !reason.isEmpty())
        f.reasons << reason;
}

inline QString signedPercent(double percent)
{
    return (percent > 0          ? QStringLiteral("+")
                   : percent < 0 ? QStringLiteral("−")
                                 : QString())
        + percentText(std::abs(percent)) + QStringLiteral(" %");
}

// «на 12 % выше» / «на 12 % ниже» (or the given words).
inline QString by(double percent, const QString& up, const QString& down)
{
    return QStringLiteral("на %1 % %2")
        .arg(percentText(std::abs(percent)), percent > 0 ? up : down);
}

class Judge
{
public:
    Judge(const VerdictInput& in, RecordVerdict& out)
        : in(in)
        , n(in.norms)
        , out(out)
    {
    }
    void run();

private:
    struct FlowJudgement
    {
        Grade grade = Grade::NotChecked;
        QStringList reasons;
        double deviation = 0; // % from what it was held against (nominal, else median)
    };

    const VerdictInput& in;
    const Norms& n;
    RecordVerdict& out;
    const EtalonFigures* et = nullptr; // the etalon compared with, if any
    InjectorType type = InjectorType::Unknown;
    std::array<bool, VerdictInjectors> present {};
    using FlowRow = std::array<std::optional<int>, VerdictInjectors>;
    std::array<FlowRow, 2> rows {}; // «до», «после», cleared rows emptied

    const InjectorFigures& figs(int k) const { return in.injectors[std::size_t(k)]; }
    FigureVerdict& fig(int k, Figure f)
    {
        return out.injectors[std::size_t(k)].figures[std::size_t(f)];
    }

    bool hasFigures(int k) const;
    void takeFlows();
    void chooseEtalon();
    void resistance();
    void response();
    void opening();
    // One row of flows by the nominal flow of the etalon and by the row's median.
    std::array<FlowJudgement, VerdictInjectors> flowRow(
        const std::array<std::optional<int>, VerdictInjectors>& row) const;
    static std::optional<double> spreadOf(
        const std::array<std::optional<int>, VerdictInjectors>& row);
    CleaningEffect cleaningEffect(
        int before, int after, const FlowJudgement& b, const FlowJudgement& a) const;
    void flow();
    void eye();
};

} // namespace orvex::verdict_rules
