#pragma once

#include "TraceMaker.h"
#include "verdict/Verdict.h"

#include <QList>
#include <QString>

namespace orvex::test {

// A record's input of one type with the type's default norms and no etalon.
inline VerdictInput inputOf(InjectorType type)
{
    VerdictInput in;
    in.type = type;
    in.injector = QStringLiteral("Тестовая");
    in.norms = Norms::defaults(type);
    return in;
}

inline EtalonFigures etalon(int nr, std::optional<double> rx, CurvePoints tx = {},
    CurvePoints gb = {}, std::optional<double> flowNominal = {})
{
    EtalonFigures e;
    e.nr = nr;
    e.rx = rx;
    e.tx = std::move(tx);
    e.gb = std::move(gb);
    e.flowNominal = flowNominal;
    return e;
}

inline void compareWith(VerdictInput& in, EtalonFigures e)
{
    if (e.name.isEmpty())
        e.name = in.injector;
    if (e.type == InjectorType::Unknown)
        e.type = in.type;
    in.etalon = e;
    in.choice = EtalonChoice::Stored;
}

// Six values, a negative one for «none».
inline void setRx(VerdictInput& in, const QList<double>& rx)
{
    for (int k = 0; k < VerdictInjectors && k < rx.size(); ++k)
        in.injectors[std::size_t(k)].rx = rx[k] < 0 ? std::nullopt : std::optional<double>(rx[k]);
}
inline std::array<std::optional<int>, VerdictInjectors> flowRow(const QList<int>& flows)
{
    std::array<std::optional<int>, VerdictInjectors> row;
    for (int k = 0; k < VerdictInjectors && k < flows.size(); ++k)
        row[std::size_t(k)] = flows[k] < 0 ? std::nullopt : std::optional<int>(flows[k]);
    return row;
}
inline void setFlows(VerdictInput& in, const QList<int>& before, const QList<int>& after = {})
{
    const auto b = flowRow(before);
    const auto a = flowRow(after);
    for (int k = 0; k < VerdictInjectors; ++k) {
        in.injectors[std::size_t(k)].flowBefore = b[std::size_t(k)];
        in.injectors[std::size_t(k)].flowAfter = a[std::size_t(k)];
    }
}

// One letter per injector: '-' не проверялось, 'N' норма, 'A' внимание, 'R' замена.
inline QString gradeLetters(const std::array<Grade, VerdictInjectors>& grades)
{
    QString s;
    for (Grade g : grades)
        s += QLatin1Char("-NAR"[int(g)]);
    return s;
}
inline QString figureLetters(const RecordVerdict& v, Figure f)
{
    std::array<Grade, VerdictInjectors> g {};
    for (int k = 0; k < VerdictInjectors; ++k)
        g[std::size_t(k)] = v.injectors[std::size_t(k)].figure(f).grade;
    return gradeLetters(g);
}
inline QString injectorLetters(const RecordVerdict& v)
{
    std::array<Grade, VerdictInjectors> g {};
    for (int k = 0; k < VerdictInjectors; ++k)
        g[std::size_t(k)] = v.injectors[std::size_t(k)].grade;
    return gradeLetters(g);
}

// A response-time curve as stored, in ascending reaction time (x): the shorter the pulse (y),
// the later the injector reacts, down to the minimum pulse at the end; the reaction scaled by
// slow.
inline CurvePoints responseCurve(double slow = 1.0, double minimumPulse = 0.8)
{
    CurvePoints c;
    for (double pulse = 2.0; pulse >= minimumPulse - 1e-9; pulse -= 0.1) {
        c.x.push_back(slow * (3.0 - pulse));
        c.y.push_back(pulse);
    }
    return c;
}

// An LPG trace of the stored length with its dip.
inline CurvePoints gbCurve(double dipMs, double depth = 0.3, double width = 0.15)
{
    TraceShape s;
    s.samples = 2400;
    s.dipMs = dipMs;
    s.dipDepth = depth;
    s.dipWidth = width;
    return s.curve();
}

} // namespace orvex::test
