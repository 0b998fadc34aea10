#include "measure/EmptyEtalonCurveSource.h"
#include "measure/OscillogramAnalysis.h"
#include "measure/StandPages.h"
#include "terminal/LiveTerminal.h"
#include "terminal/LiveVerdict.h"
#include "verdict/OpeningDetector.h"

#include <QTest>

#include <cmath>

using namespace orvex;

Q_DECLARE_METATYPE(orvex::Grade)
Q_DECLARE_METATYPE(std::optional<orvex::Figure>)

namespace {

using Channels = std::array<bool, ChannelCount>;

// The resistance report's bars of the channels with a value, as the decoder adds them.
void resistanceBars(MeasurementStore& s, const std::array<float, ChannelCount>& ohms)
{
    s.BarSeries1.clear();
    for (int c = 0; c < ChannelCount; ++c) {
        if (ohms[std::size_t(c)] > 0 && ohms[std::size_t(c)] < 100) {
            s.BarSeries1.addBar(ohms[std::size_t(c)], QString::number(c + 1), 0);
            s.ChannelResistance[std::size_t(c)] = ohms[std::size_t(c)];
        }
    }
    s.markChanged(ChangeBars);
}

// A response-time curve as the stand draws it: the shortest pulse `lag` ms.
Series responseCurve(double lag, double scale = 1.0)
{
    Series s;
    for (int i = 0; i < 25; ++i) {
        const double reaction = 0.4 + 2.6 * i / 24;
        s.add(reaction, scale * (lag + 2.2 * std::exp(-(reaction - 0.4) / 0.7)));
    }
    return s;
}

// The coil current of an LPG injector opening at `openMs` (none: stuck), as raw samples.
ScopeTrace currentTrace(std::optional<double> openMs)
{
    ScopeTrace t;
    t.count = 2400;
    for (int m = 0; m < t.count; ++m) {
        const double ms = scopeSampleTime(m);
        double amps = 4.2 * (1 - std::exp(-ms / 0.55));
        if (openMs)
            amps -= 0.45 * std::exp(-std::pow((ms - *openMs - 0.12) / 0.09, 2));
        t.raw[std::size_t(m)] = std::int16_t(std::lround(amps / ScopeCurrentScale));
    }
    AnalyseScopeTrace(t);
    return t;
}

EtalonFigures petrolEtalon()
{
    EtalonFigures e;
    e.nr = 3;
    e.name = QStringLiteral("0280150945");
    e.type = InjectorType::Petrol;
    e.rx = 14.0;
    const Series tx = responseCurve(1.0);
    for (const SeriesPoint& p : tx.points()) {
        e.tx.x.push_back(p.x);
        e.tx.y.push_back(p.y);
    }
    return e;
}

FigureVerdict figureVerdict(Grade grade, QStringList reasons = {}, QString mark = {})
{
    return {grade, std::move(reasons), std::move(mark)};
}

} // namespace

// The live verdict of the terminal's pages: which figure a page judges, what the live model
// gives the judgement, the marks it makes of the verdict, the etalon's band, and when the live
// terminal judges.
class LiveVerdictTest : public QObject
{
    Q_OBJECT
private slots:
    void aPageJudgesItsBarsFigure_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("subPage");
        QTest::addColumn<std::optional<Figure>>("figure");
        QTest::newRow("Rx") << int(PageRx) << 0 << std::optional(Figure::Resistance);
        QTest::newRow("Tx") << int(PageTx) << 0 << std::optional(Figure::Response);
        QTest::newRow("Gb current") << int(PageGb) << 0 << std::optional(Figure::Opening);
        QTest::newRow("Gb current, sub-page 1")
            << int(PageGb) << 1 << std::optional(Figure::Opening);
        QTest::newRow("Gb pressure") << int(PageGb) << SubPagePressure << std::optional<Figure>();
        QTest::newRow("Cl") << int(PageCl) << 0 << std::optional<Figure>();
        QTest::newRow("Ph") << int(PagePh) << 0 << std::optional<Figure>();
    }
    void aPageJudgesItsBarsFigure()
    {
        QFETCH(int, page);
        QFETCH(int, subPage);
        QFETCH(std::optional<Figure>, figure);
        QCOMPARE(liveFigure(page, subPage), figure);
    }

    // A channel the last report gave no value for has no bar among the others: an open coil.
    void aCoilWithoutAValueIsUnread()
    {
        MeasurementStore s;
        QCOMPARE(unreadCoils(s), Channels {}); // nothing measured: nothing unread
        resistanceBars(s, {14.2f, 13.9f, 14.5f, 2.1f, 250.0f, 14.0f});
        QCOMPARE(unreadCoils(s), (Channels {false, false, false, false, true, false}));
        resistanceBars(s, {14.2f, 0.0f, 14.5f, 2.1f, 14.0f, 14.0f});
        QCOMPARE(unreadCoils(s), (Channels {false, true, false, false, false, false}));
    }

    // The resistances of the store, but none for an unread coil, whatever it read before.
    void theResistancesOfTheLastReport()
    {
        MeasurementStore s;
        resistanceBars(s, {14.2f, 13.9f, 14.5f, 2.1f, 13.0f, 14.0f});
        resistanceBars(s, {14.2f, 13.9f, 14.5f, 2.1f, 250.0f, 0.0f});
        s.ChannelResistance[5] = 0; // never read
        const VerdictInput in = liveVerdictInput(
            s, Figure::Resistance, petrolEtalon(), Norms::defaults(InjectorType::Petrol));
        QCOMPARE(in.injectors[0].rx, std::optional(double(14.2f)));
        QCOMPARE(in.injectors[3].rx, std::optional(double(2.1f)));
        QCOMPARE(in.injectors[4].rx, std::nullopt); // 13.0 before, no value now
        QCOMPARE(in.injectors[5].rx, std::nullopt);
        for (const InjectorFigures& f : in.injectors)
            QVERIFY(f.tx.empty() && f.gb.empty());
        QCOMPARE(in.choice, EtalonChoice::Live);
        QCOMPARE(in.type, InjectorType::Petrol);
        QCOMPARE(in.injector, QStringLiteral("0280150945"));
        QCOMPARE(in.etalon->nr, 3);
        QCOMPARE(in.norms, Norms::defaults(InjectorType::Petrol));
    }

    // The Tx page's curves as they are; the LPG page's last whole oscillograms, smoothed, in ms
    // and A; no etalon, no etalon comparison.
    void theCurvesOfTheLivePages()
    {
        MeasurementStore s;
        s.ChannelSeries[1] = responseCurve(1.1);
        s.ScopeTraces[2] = currentTrace(1.3);
        const Norms norms = Norms::defaults(InjectorType::Lpg);
        const VerdictInput tx = liveVerdictInput(s, Figure::Response, std::nullopt, norms);
        QCOMPARE(tx.choice, EtalonChoice::None);
        QVERIFY(!tx.etalon);
        QCOMPARE(int(tx.injectors[1].tx.x.size()), 25);
        QCOMPARE(tx.injectors[1].tx.y[3], s.ChannelSeries[1].yValue(3));
        QVERIFY(tx.injectors[0].tx.empty());
        QVERIFY(tx.injectors[2].gb.empty());

        const VerdictInput gb = liveVerdictInput(s, Figure::Opening, std::nullopt, norms);
        const CurvePoints& c = gb.injectors[2].gb;
        QCOMPARE(int(c.x.size()), 2400 - 30); // as far as the channel's curve goes
        QCOMPARE(c.x[1000], 1000 * ScopeSamplePeriodUs * 0.001);
        QCOMPARE(c.y[1000], s.ScopeTraces[2].conditioned[1000] * ScopeCurrentScale);
        QVERIFY(gb.injectors[1].gb.empty()); // no whole oscillogram
        QVERIFY(gb.injectors[2].tx.empty());
    }

    // What a mark says of a figure's verdict.
    void theMarkOfAFigure_data()
    {
        QTest::addColumn<int>("figure");
        QTest::addColumn<Grade>("grade");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<Grade>("shownGrade");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inPlace");
        const int rx = int(Figure::Resistance), tx = int(Figure::Response);
        QTest::newRow("норма") << rx << Grade::Normal << QString() << false << Grade::Normal
                               << "норма" << QString();
        QTest::newRow("внимание, with a mark of a number")
            << tx << Grade::Attention << "+12 %" << false << Grade::Attention << "внимание"
            << QString();
        QTest::newRow("замена") << tx << Grade::Replace << QString() << false << Grade::Replace
                                << "замена" << QString();
        QTest::newRow("no figure") << rx << Grade::NotChecked << QString() << false
                                   << Grade::NotChecked << "нет данных" << QString();
        QTest::newRow("coil below its window")
            << rx << Grade::Replace << "КЗ" << false << Grade::Replace << "КЗ"
            << "КЗ";
        QTest::newRow("coil above its window")
            << rx << Grade::Replace << "обрыв" << false << Grade::Replace << "обрыв"
            << "обрыв";
        QTest::newRow("coil without a value")
            << rx << Grade::NotChecked << QString() << true << Grade::Replace << "обрыв"
            << "обрыв";
    }
    void theMarkOfAFigure()
    {
        QFETCH(int, figure);
        QFETCH(Grade, grade);
        QFETCH(QString, mark);
        QFETCH(bool, unread);
        QFETCH(Grade, shownGrade);
        QFETCH(QString, text);
        QFETCH(QString, inPlace);
        RecordVerdict v;
        const QStringList reasons = grade == Grade::Normal || grade == Grade::NotChecked
            ? QStringList()
            : QStringList {QStringLiteral("причина 1"), QStringLiteral("причина 2")};
        v.injectors[2].figures[std::size_t(figure)] = figureVerdict(grade, reasons, mark);
        Channels unreadChannels {};
        unreadChannels[2] = unread;
        const LiveMarks marks = liveMarks(v, Figure(figure), unreadChannels);
        const LiveMark& m = marks[2];
        QCOMPARE(m.grade, shownGrade);
        QCOMPARE(m.text, text);
        QCOMPARE(m.inPlace, inPlace);
        QCOMPARE(m.reasons,
            unread ? QStringLiteral("обрыв обмотки: сопротивление не измерено")
                   : reasons.join(QLatin1Char('\n')));
        // The other channels have no figure.
        QCOMPARE(marks[0].text, QStringLiteral("нет данных"));
        QCOMPARE(marks[0].grade, Grade::NotChecked);
    }

    // The dip's depth is part of the opening's mark; the set's notes follow every judged mark.
    void anOpeningsMarkCarriesItsDepthAndTheNotes()
    {
        RecordVerdict v;
        v.notes << QStringLiteral("эталон не выбран");
        v.injectors[0].figures[std::size_t(Figure::Opening)] = figureVerdict(Grade::Normal);
        v.injectors[0].figures[std::size_t(Figure::Depth)]
            = figureVerdict(Grade::Attention, {QStringLiteral("вялое срабатывание")});
        const LiveMarks marks = liveMarks(v, Figure::Opening, {});
        QCOMPARE(marks[0].grade, Grade::Attention);
        QCOMPARE(marks[0].text, QStringLiteral("внимание"));
        QCOMPARE(marks[0].reasons, QStringLiteral("вялое срабатывание\nэталон не выбран"));
        QCOMPARE(marks[1].reasons, QString()); // no figure: nothing was compared
    }

    // The live terminal's marks of each page for a set of live figures, judged against the
    // etalon at the refresh after they came.
    void theMarksOfEachPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("Rx: window, etalon and the open coil")
            << int(PageRx) << QStringList {"норма", "норма", "внимание", "КЗ", "обрыв", "норма"};
        QTest::newRow("Tx: the response curves against the etalon's") << int(
            PageTx) << QStringList {"норма", "норма", "внимание", "замена", "нет данных", "норма"};
        QTest::newRow("Gb: the openings against the etalon's, a stuck armature") << int(
            PageGb) << QStringList {"норма", "норма", "внимание", "замена", "замена", "нет данных"};
    }
    void theMarksOfEachPage()
    {
        QFETCH(int, page);
        QFETCH(QStringList, texts);
        EmptyEtalonCurveSource curves;
        LiveTerminal live(curves);
        MeasurementStore& s = live.store();
        EtalonFigures etalon = petrolEtalon();
        s.DevicePage = page;
        live.refresh();
        if (page == PageRx) {
            // 15.8 Ω: 13 % above the etalon's 14 Ω; 2.1 Ω: below 11 ... 17 Ω.
            resistanceBars(s, {14.2f, 13.9f, 15.8f, 2.1f, 250.0f, 14.0f});
        } else if (page == PageTx) {
            for (const auto& [c, scale] : std::initializer_list<std::pair<int, double>> {
                     {0, 1.0}, {1, 1.04}, {2, 1.07}, {3, 1.35}, {5, 0.98}})
                s.ChannelSeries[std::size_t(c)] = responseCurve(1.0, scale);
        } else {
            etalon.type = InjectorType::Lpg;
            const ScopeTrace e = currentTrace(1.3);
            for (int m = 0; m < e.count - 30; ++m) {
                etalon.gb.x.push_back(scopeSampleTime(m));
                etalon.gb.y.push_back(e.conditioned[std::size_t(m)] * ScopeCurrentScale);
            }
            // The same, 0.05 ms later, 15 % and 40 % later, and a stuck armature.
            const std::optional<double> openings[5] = {1.3, 1.35, 1.5, 1.82, std::nullopt};
            for (int c = 0; c < 5; ++c)
                s.ScopeTraces[std::size_t(c)] = currentTrace(openings[c]);
        }
        s.markChanged(ChangeBars | ChangeSeries);
        live.setVerdictBasis(etalon, Norms::defaults(etalon.type));
        // Judged at the refresh, not as the figures come: still the empty page's marks.
        for (const LiveMark& m : live.verdict().marks())
            QCOMPARE(m.text, QStringLiteral("нет данных"));
        const LiveTerminal::Update update = live.refresh();
        QVERIFY(update.marksChanged);
        QCOMPARE(live.verdict().figure(), liveFigure(page, 0));
        QStringList shown;
        for (const LiveMark& m : live.verdict().marks())
            shown << m.text;
        QCOMPARE(shown, texts);
        for (const LiveMark& m : live.verdict().marks())
            QCOMPARE(m.reasons.isEmpty(), m.grade == Grade::Normal || m.grade == Grade::NotChecked);
        // Nothing new: not judged again, nothing to redraw.
        QVERIFY(!live.refresh().marksChanged);
    }

    // Judged at the screen's pace: reports between two refreshes change no mark, and while
    // another tab is shown nothing is judged until the terminal tab comes back.
    void judgedAtTheRefreshOnly()
    {
        EmptyEtalonCurveSource curves;
        LiveTerminal live(curves);
        MeasurementStore& s = live.store();
        live.setVerdictBasis(petrolEtalon(), Norms::defaults(InjectorType::Petrol));
        live.refresh();
        resistanceBars(s, {14.2f, 13.9f, 14.5f, 14.0f, 14.1f, 14.0f});
        live.refresh();
        QCOMPARE(live.verdict().marks()[4].text, QStringLiteral("норма"));
        for (int i = 0; i < 50; ++i)
            resistanceBars(s, {14.2f, 13.9f, 14.5f, 14.0f, 250.0f, 14.0f});
        QCOMPARE(live.verdict().marks()[4].text, QStringLiteral("норма"));
        live.setTerminalShown(false);
        QVERIFY(!live.refresh().marksChanged);
        QCOMPARE(live.verdict().marks()[4].text, QStringLiteral("норма"));
        live.setTerminalShown(true);
        live.terminalTabShown();
        QVERIFY(live.refresh().marksChanged);
        QCOMPARE(live.verdict().marks()[4].text, QStringLiteral("обрыв"));
    }

    // Gb: the curve moved in time by the opening's tolerance, never by less than the least
    // difference judged.
    void theBandAroundTheOpening()
    {
        const Norms norms = Norms::defaults(InjectorType::Lpg);
        const ScopeTrace trace = currentTrace(1.3);
        Series etalon;
        for (int m = 0; m < trace.count - 30; ++m)
            etalon.add(scopeSampleTime(m), trace.conditioned[std::size_t(m)] * ScopeCurrentScale);
        const EtalonBand band = etalonBand(etalon, PageGb, norms);
        std::vector<double> x, y;
        for (const SeriesPoint& p : etalon.points()) {
            x.push_back(p.x);
            y.push_back(p.y);
        }
        const OpeningDetection opening
            = detectOpening(x.data(), y.data(), int(x.size()), ScopeCurrentScale);
        QVERIFY(opening.found);
        const double delta = std::max(opening.openingMs * norms[NormKey::GbEtalonNormal] / 100,
            norms[NormKey::GbMinDifference]);
        QVERIFY(delta > 0);
        for (std::size_t i = 0; i < x.size(); i += 100) {
            QCOMPARE(band.lower.x[i], x[i] - delta);
            QCOMPARE(band.upper.x[i], x[i] + delta);
            QCOMPARE(band.lower.y[i], y[i]);
            QCOMPARE(band.upper.y[i], y[i]);
        }
        // A curve with no peak and no dip: the least difference.
        Series flat;
        for (int m = 0; m < 500; ++m)
            flat.add(scopeSampleTime(m), 0.0);
        const EtalonBand none = etalonBand(flat, PageGb, norms);
        QCOMPARE(none.upper.x[10] - flat.xValue(10), norms[NormKey::GbMinDifference]);
    }

    // Tx: the pulse time ± TxEtalonNormal %; no etalon curve or another page: no band.
    void theBandAroundTheResponseCurve()
    {
        const Norms norms = Norms::defaults(InjectorType::Petrol);
        const Series etalon = responseCurve(1.0);
        const EtalonBand band = etalonBand(etalon, PageTx, norms);
        const double share = norms[NormKey::TxEtalonNormal] / 100;
        QVERIFY(share > 0);
        QCOMPARE(int(band.lower.x.size()), etalon.count());
        for (int i = 0; i < etalon.count(); ++i) {
            QCOMPARE(band.lower.x[std::size_t(i)], etalon.xValue(i));
            QCOMPARE(band.upper.x[std::size_t(i)], etalon.xValue(i));
            QCOMPARE(band.lower.y[std::size_t(i)], etalon.yValue(i) * (1 - share));
            QCOMPARE(band.upper.y[std::size_t(i)], etalon.yValue(i) * (1 + share));
        }
        QVERIFY(etalonBand(etalon, PageRx, norms).empty());
        QVERIFY(etalonBand(Series(), PageTx, norms).empty());
    }
};

QTEST_GUILESS_MAIN(LiveVerdictTest)
#include "tst_live_verdict.moc"
