/*
 * Turns the store's live measurements into a mark for each channel and a tolerance band around the
 * etalon's curve. For the marks, judge() picks the figure the page measures, gathers that figure
 * alone for each channel, has judgeRecord() grade it and reduces the verdict to grades and texts.
 * It works with the etalon and norms last given to setBasis(). The band is computed apart from
 * this, from the etalon's curve, the page and the norms.
 */
#include "terminal/LiveVerdict.h"

#include "measure/MeasurementStore.h"
#include "measure/OscillogramAnalysis.h"
#include "verdict/OpeningDetector.h"

#include <algorithm>

namespace orvex {

namespace {

// The oscillogram's curve stops this many samples before its end, as the channel's curve does.
constexpr int CurveTail = 30;

// liveMarks() knows a coil fault by comparing the verdict's mark with these words, so their
// spelling has to match it.
const QString OpenCoil = QStringLiteral("обрыв");
const QString ShortedCoil = QStringLiteral("КЗ");

// Gives a zero-based index: label "3" is 2, while "0", a label above ChannelCount or one that is
// no number gives -1.
int barChannel(const SeriesPoint& bar)
{
    bool number = false;
    const int c = bar.label.toInt(&number);
    return number && c >= 1 && c <= ChannelCount ? c - 1 : -1;
}

CurvePoints curveOf(const Series& s)
{
    CurvePoints p;
    p.x.resize(std::size_t(s.count()));
    p.y.resize(std::size_t(s.count()));
    for (int i = 0; i < s.count(); ++i) {
        p.x[std::size_t(i)] = s.xValue(i);
        p.y[std::size_t(i)] = s.yValue(i);
    }
    return p;
}

// A channel's last whole oscillogram, smoothed, in ms and A.
CurvePoints traceCurve(const ScopeTrace& trace)
{
    CurvePoints p;
    // With 1000 samples 970 are kept; with 30 or fewer nothing is left and the curve stays empty,
    // as it does for a trace not analysed.
    const int n = trace.count - CurveTail;
    if (!trace.analysed || n <= 0)
        return p;
    p.x.resize(std::size_t(n));
    p.y.resize(std::size_t(n));
    for (int m = 0; m < n; ++m) {
        p.x[std::size_t(m)] = scopeSampleTime(m);
        p.y[std::size_t(m)] = trace.conditioned[std::size_t(m)] * ScopeCurrentScale;
    }
    return p;
}

QString markText(Grade grade)
{
    return grade == Grade::NotChecked ? QStringLiteral("нет данных") : gradeText(grade);
}

} // namespace

std::optional<Figure> liveFigure(int page, int subPage)
{
    switch (page) {
    case PageRx:
        return Figure::Resistance;
    case PageTx:
        return Figure::Response;
    case PageGb:
        if (subPage != SubPagePressure)
            return Figure::Opening;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::array<bool, ChannelCount> unreadCoils(const MeasurementStore& store)
{
    // With no bars at all nothing counts as unread, so an empty screen does not report broken
    // coils. Once there is a bar, each channel without one is unread: bars labelled 1, 2 and 4
    // leave index 2 true. Only the bar's presence counts, not its value.
    std::array<bool, ChannelCount> unread {};
    if (store.BarSeries1.isEmpty())
        return unread;
    unread.fill(true);
    for (const SeriesPoint& bar : store.BarSeries1.points())
        if (const int c = barChannel(bar); c >= 0)
            unread[std::size_t(c)] = false;
    return unread;
}

VerdictInput liveVerdictInput(const MeasurementStore& store, Figure figure,
    const std::optional<EtalonFigures>& etalon, const Norms& norms)
{
    VerdictInput in;
    // No client yet: the live screen is of the etalon's injector and type.
    if (etalon) {
        in.injector = etalon->name;
        in.type = etalon->type;
        in.etalon = etalon;
        in.choice = EtalonChoice::Live;
    }
    in.norms = norms;
    const std::array<bool, ChannelCount> unread
        = figure == Figure::Resistance ? unreadCoils(store) : std::array<bool, ChannelCount> {};
    for (int c = 0; c < ChannelCount; ++c) {
        InjectorFigures& f = in.injectors[std::size_t(c)];
        // Only the figure asked for is filled in; the others keep their initial state and bring no
        // measurement to the verdict.
        switch (figure) {
        case Figure::Resistance:
            // The last report had no value for it: an older one is not today's coil.
            if (const float ohms = store.ChannelResistance[std::size_t(c)];
                ohms > 0 && !unread[std::size_t(c)])
                f.rx = double(ohms);
            break;
        case Figure::Response:
            f.tx = curveOf(store.ChannelSeries[std::size_t(c)]);
            break;
        case Figure::Opening:
            f.gb = traceCurve(store.ScopeTraces[std::size_t(c)]);
            break;
        default:
            break;
        }
    }
    return in;
}

LiveMarks liveMarks(
    const RecordVerdict& verdict, Figure figure, const std::array<bool, ChannelCount>& unread)
{
    LiveMarks marks;
    for (std::size_t c = 0; c < marks.size(); ++c) {
        const InjectorVerdict& v = verdict.injectors[c];
        // A copy, because the grade, mark and reasons are adjusted below while the verdict itself
        // stays as judged.
        FigureVerdict f = v.figure(figure);
        // The depth of the dip is the opening's own: a sluggish armature is said on its mark.
        if (figure == Figure::Opening) {
            const FigureVerdict& depth = v.figure(Figure::Depth);
            f.grade = worse(f.grade, depth.grade);
            f.reasons += depth.reasons;
        }
        LiveMark& m = marks[c];
        // An unread coil was given to the judge without a resistance, so its grade is replaced
        // here. Reasons the verdict already has are kept, and the general one is added only when
        // there are none.
        if (figure == Figure::Resistance && unread[c]) {
            f.grade = Grade::Replace;
            f.mark = OpenCoil;
            if (f.reasons.isEmpty())
                f.reasons << QStringLiteral("обрыв обмотки: сопротивление не измерено");
        }
        m.grade = f.grade;
        const bool coil
            = figure == Figure::Resistance && (f.mark == OpenCoil || f.mark == ShortedCoil);
        m.text = coil ? f.mark : markText(f.grade);
        m.inPlace = coil ? f.mark : QString();
        QStringList lines = f.reasons;
        // The record's notes go only with a graded figure; a channel without data shows just its
        // own reasons.
        if (f.grade != Grade::NotChecked)
            lines += verdict.notes;
        m.reasons = lines.join(QLatin1Char('\n'));
    }
    return marks;
}

EtalonBand etalonBand(const Series& etalon, int page, const Norms& norms)
{
    EtalonBand band;
    if (etalon.isEmpty() || (page != PageTx && page != PageGb))
        return band;
    band.lower = curveOf(etalon);
    band.upper = band.lower;
    if (page == PageTx) {
        // A tolerance of 10 gives a share of 0.1: a point at 5 A gets 4.5 below and 5.5 above.
        const double share = norms[NormKey::TxEtalonNormal] / 100.0;
        for (std::size_t i = 0; i < band.lower.y.size(); ++i) {
            band.lower.y[i] *= 1 - share;
            band.upper.y[i] *= 1 + share;
        }
        return band;
    }
    // The opening is judged in time: the band is the curve moved by the opening's tolerance.
    const std::vector<double>& t = band.lower.x;
    // These refer to the lower curve itself, so the opening has to be found before the loop below
    // shifts its times.
    const std::vector<double>& i = band.lower.y;
    const int n = int(t.size());
    std::optional<double> opening;
    if (const OpeningDetection d = detectOpening(t.data(), i.data(), n, ScopeCurrentScale); d.found)
        opening = d.openingMs;
    else
        opening = barOpeningMs(t.data(), i.data(), n);
    // The norm's minimum is the floor of the shift: an opening at 0.5 ms with a tolerance of 10
    // gives 0.05 ms, and a minimum of 0.08 would win. When neither method finds an opening, the
    // minimum alone applies.
    const double delta = std::max(opening ? *opening * norms[NormKey::GbEtalonNormal] / 100.0 : 0.0,
        norms[NormKey::GbMinDifference]);
    for (std::size_t k = 0; k < band.lower.x.size(); ++k) {
        band.lower.x[k] -= delta;
        band.upper.x[k] += delta;
    }
    return band;
}

// Default norms let judge() run before any basis is set.
LiveVerdict::LiveVerdict()
    : m_norms(Norms::defaults(InjectorType::Unknown))
{
}

bool LiveVerdict::setBasis(const std::optional<EtalonFigures>& etalon, const Norms& norms)
{
    if (etalon == m_etalon && norms == m_norms)
        return false;
    m_etalon = etalon;
    m_norms = norms;
    return true;
}

bool LiveVerdict::concerns(unsigned changes)
{
    // The figures (curves, bars with their resistances and openings) and the etalon's curve.
    return changes & (ChangeSeries | ChangeBars | ChangeEtalon);
}

bool LiveVerdict::judge(const MeasurementStore& store, int page, int subPage)
{
    const std::optional<Figure> figure = liveFigure(page, subPage);
    LiveMarks marks {};
    if (figure) {
        m_verdict = judgeRecord(liveVerdictInput(store, *figure, m_etalon, m_norms));
        marks = liveMarks(m_verdict, *figure,
            *figure == Figure::Resistance ? unreadCoils(store) : std::array<bool, ChannelCount> {});
    } else {
        m_verdict = {};
    }
    // The stored verdict is already replaced, even when this answers false. A new figure counts as
    // a change though the marks look alike, as when two pages both have no data.
    if (figure == m_figure && marks == m_marks)
        return false;
    m_figure = figure;
    m_marks = std::move(marks);
    return true;
}

} // namespace orvex
