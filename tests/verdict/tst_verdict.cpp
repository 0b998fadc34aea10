/*
 * Feeds small hand-made injector sets to judgeRecord() and checks the grades, reasons, marks and
 * notes that come back. Each test builds a VerdictInput with inputOf(), fills in figures through
 * setRx(), setFlows() or direct field writes, attaches an etalon where one is wanted, and judges
 * the whole record at once, because many figures are held against the rest of the set. Grades are
 * read as letters, one per injector: N normal, A attention, R replace, - not checked. Reasons and
 * marks are compared as Russian text, so a change of wording fails here just as a change of rule
 * does.
 */
#include "VerdictFixture.h"
#include "verdict/Verdict.h"

#include <QTest>

using namespace orvex;
using namespace orvex::test;

// Qt Test calls a private slot once for each row added by the slot of the same name ending in
// _data; worstOfFigures() has no table and runs once. QCOMPARE and QVERIFY return from the current
// function when they fail, so the checks after a failed one are skipped for that row.
class TestVerdict : public QObject
{
    Q_OBJECT

private slots:
    void resistance_data();
    void resistance();
    void openCoil_data();
    void openCoil();
    void flowMedian_data();
    void flowMedian();
    void flowOnAfterAndNominal_data();
    void flowOnAfterAndNominal();
    void cleaning_data();
    void cleaning();
    void spread_data();
    void spread();
    void missingFigureNeverNormal_data();
    void missingFigureNeverNormal();
    void etalonChoice_data();
    void etalonChoice();
    void eyeChecks_data();
    void eyeChecks();
    void worstOfFigures();
};

// Each rx list holds one reading per injector, with -1 for a missing one. The rows cover four
// separate sources of a grade: the fixed window of the type, the etalon, the median of the set
// and, for petrol, the spread of the set.
void TestVerdict::resistance_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("etalonRx"); // 0: no etalon
    QTest::addColumn<QList<double>>("rx");
    QTest::addColumn<QString>("grades");
    QTest::addColumn<int>("reasonAt"); // -1: no reason checked
    QTest::addColumn<QString>("reason");

    const int petrol = int(InjectorType::Petrol);
    const int lpg = int(InjectorType::Lpg);
    const int gdi = int(InjectorType::Gdi);
    const int other = int(InjectorType::Other);
    QTest::newRow("petrol, in the window")
        << petrol << 0.0 << QList<double> {14, 14.2, 13.8, 14.1, -1, -1} << "NNNN--" << -1 << "";
    // 25 Ω is above 17 and is reported as a broken winding; the next row's 2.1 Ω is below 11 and
    // is reported as possible shorted turns. Leaving the window gives R on either side.
    QTest::newRow("petrol, above the window")
        << petrol << 0.0 << QList<double> {14, 14, 14, 14, 25, 14} << "NNNNRN" << 4
        << "обрыв обмотки: сопротивление 25 Ом при норме 11–17 Ом";
    QTest::newRow("petrol, below the window")
        << petrol << 0.0 << QList<double> {14, 14, 14, 2.1, 14, 14} << "NNNRNN" << 3
        << "возможно замыкание витков: сопротивление 2,1 Ом при норме 11–17 Ом";
    // Petrol has two windows, 11–17 Ω and 2–5 Ω. Three of these five readings lie in the low one,
    // so the whole set is held against 2–5, and 1.5 and 6 fall outside it. Against 11–17 all five
    // would be R.
    QTest::newRow("petrol low-impedance by the set")
        << petrol << 0.0 << QList<double> {2.5, 2.6, 2.4, 1.5, 6, -1} << "NNNRR-" << 3
        << "сопротивление 1,5 Ом при норме 2–5 Ом";
    // The etalon's 2.4 Ω selects the low window although the readings agree with one another at 12
    // Ω and would pass 11–17. The etalon therefore outranks the set when the window is chosen.
    QTest::newRow("petrol low-impedance by the etalon")
        << petrol << 2.4 << QList<double> {12, 12, 12, -1, -1, -1} << "RRR---" << 0
        << "обрыв обмотки: сопротивление 12 Ом при норме 2–5 Ом";
    QTest::newRow("LPG window") << lpg << 0.0 << QList<double> {1.9, 2.0, 2.1, 0.5, -1, -1}
                                << "NNNR--" << 3 << "сопротивление 0,5 Ом при норме 0,8–3,5 Ом";
    QTest::newRow("GDI window") << gdi << 0.0 << QList<double> {1.8, 1.9, 2.5, -1, -1, -1}
                                << "NNR---" << 2 << "сопротивление 2,5 Ом при норме 1,4–2,3 Ом";
    // With no window and no etalon, the median is the only measure: 45 / 31 is 1.45, so 45 % high.
    // The grade stops at A even for so large a deviation, as it does for the 6 Ω reading in the
    // six-injector row below.
    QTest::newRow("other type: no window, the set")
        << other << 0.0 << QList<double> {30, 31, 45, -1, -1, -1} << "NNA---" << 2
        << "сопротивление на 45 % выше, чем у остальных (45 Ом при медиане 31 Ом)";
    // A median needs at least three readings, so two that disagree widely stay unchecked instead
    // of blaming one of them.
    QTest::newRow("other type, two readings: nothing to hold them against")
        << other << 0.0 << QList<double> {30, 45, -1, -1, -1, -1} << "------" << -1 << "";
    // Against 2 Ω the readings are 0, 9.5, 12.5 and 20 % off: 9.5 still passes, 12.5 is A and 20
    // is R. The text rounds 12.5 to 13. All four lie inside LPG's 0.8–3.5 Ω, so the window plays
    // no part.
    QTest::newRow("etalon steps 0, 9,5, 12,5, 20 %")
        << lpg << 2.0 << QList<double> {2.0, 2.19, 2.25, 2.4, -1, -1} << "NNAR--" << 2
        << "сопротивление на 13 % выше эталона (2,25 Ом против 2 Ом)";
    // Deviation counts by its size in both directions: 1.75 is 12.5 % under 2 Ω and gets the same
    // A as 2.25 above it.
    QTest::newRow("etalon step below") << lpg << 2.0 << QList<double> {1.75, -1, -1, -1, -1, -1}
                                       << "A-----" << 0 << "сопротивление на 13 % ниже эталона";
    QTest::newRow("set median, three")
        << other << 0.0 << QList<double> {10, 10, 12, -1, -1, -1} << "NNA---" << -1 << "";
    QTest::newRow("set median, four")
        << other << 0.0 << QList<double> {10, 10, 10, 7.5, -1, -1} << "NNNA--" << -1 << "";
    // The two middle readings are 11.8 and 11.9, so the median is about 11.85. 9.5 is 20 % under
    // it and 6 is 49 % under it, and both are A.
    QTest::newRow("set median, six")
        << other << 0.0 << QList<double> {12, 11.8, 9.5, 12.1, 6, 11.9} << "NNANAN" << -1 << "";
    // 17 − 13.96 is 3.04 Ω, just over the limit. Only the injector farthest from the median of
    // 15.5 is flagged: 13.96 is 1.54 Ω away, 17 is 1.5 Ω away. Both are within 10 % of the median
    // and inside 11–17, so no other rule marks them.
    QTest::newRow("petrol spread over 3 Ω: the farthest")
        << petrol << 0.0 << QList<double> {13.96, 15.5, 15.5, 15.5, 17, 15.5} << "ANNNNN" << 0
        << "разброс сопротивлений в наборе 3,04 Ом при норме не более 3 Ом";
    // The limit is inclusive: 17 − 14 is exactly 3 Ω and passes.
    QTest::newRow("petrol spread of 3 Ω is fine")
        << petrol << 0.0 << QList<double> {14, 15.5, 15.5, 15.5, 17, 15.5} << "NNNNNN" << -1 << "";
}

// Judges one row and looks only at the resistance figure. The expected reason is searched for as a
// fragment of the joined reasons, so a row may quote just part of a message.
void TestVerdict::resistance()
{
    QFETCH(int, type);
    QFETCH(double, etalonRx);
    QFETCH(QList<double>, rx);
    QFETCH(QString, grades);
    QFETCH(int, reasonAt);
    QFETCH(QString, reason);
    VerdictInput in = inputOf(InjectorType(type));
    setRx(in, rx);
    if (etalonRx > 0)
        compareWith(in, etalon(1, etalonRx));
    const RecordVerdict v = judgeRecord(in);
    QCOMPARE(figureLetters(v, Figure::Resistance), grades);
    if (reasonAt >= 0) {
        const QStringList reasons
            = v.injectors[std::size_t(reasonAt)].figure(Figure::Resistance).reasons;
        QVERIFY2(reasons.join(u'|').contains(reason), qPrintable(reasons.join(u'|')));
    }
    // Holds for every row and all six injectors: a resistance figure has a reason exactly when its
    // grade is A or R. A grade without an explanation fails here, and so does an explanation on a
    // normal or unchecked figure.
    for (int k = 0; k < VerdictInjectors; ++k) {
        const FigureVerdict& f = v.injectors[std::size_t(k)].figure(Figure::Resistance);
        QCOMPARE(f.reasons.isEmpty(), f.grade == Grade::Normal || f.grade == Grade::NotChecked);
    }
}

// Where the set has readings, the fifth injector (index 4) is the odd one out. Its missing reading
// means an open coil only if other injectors were measured and it has some other figure, such as a
// flow, to show that it was on the bench.
void TestVerdict::openCoil_data()
{
    QTest::addColumn<QList<double>>("rx");
    QTest::addColumn<QList<int>>("flows");
    QTest::addColumn<QString>("grades");
    QTest::addColumn<QStringList>("marks");

    QTest::newRow("no reading beside readings, flows typed")
        << QList<double> {14, 14, 14, 14, -1, 14} << QList<int> {100, 100, 100, 100, 100, 100}
        << "NNNNRN" << QStringList {"", "", "", "", "обрыв", ""};
    QTest::newRow("no reading and no other figure: not an open coil")
        << QList<double> {14, 14, 14, 14, -1, 14} << QList<int> {100, 100, 100, 100, -1, 100}
        << "NNNN-N" << QStringList {"", "", "", "", "нет данных", ""};
    // Zeros count as empty cells, so the fifth injector has no figure at all even though its flow
    // cell was filled in.
    QTest::newRow("cleared flows are no figure: not an open coil")
        << QList<double> {14, 14, 14, 14, -1, 14} << QList<int> {0, 0, 0, 0, 0, 0} << "NNNN-N"
        << QStringList {"", "", "", "", "нет данных", ""};
    // With no reading anywhere in the set, resistance counts as not measured, and the flows alone
    // must not turn six gaps into six open coils.
    QTest::newRow("resistance never measured: never обрыв")
        << QList<double> {-1, -1, -1, -1, -1, -1} << QList<int> {100, 100, 100, 100, 100, 100}
        << "------" << QStringList(6, QStringLiteral("нет данных"));
    // Here the mark comes from a measured value: 40 Ω is above 17. In the next row 1 Ω is below 11
    // and is marked as a short. The empty list leaves the flows out.
    QTest::newRow("a reading above the window: обрыв") << QList<double> {14, 14, 14, 14, 40,
        14} << QList<int> {} << "NNNNRN" << QStringList {"", "", "", "", "обрыв", ""};
    QTest::newRow("a reading below the window: КЗ") << QList<double> {14, 14, 14, 14, 1,
        14} << QList<int> {} << "NNNNRN" << QStringList {"", "", "", "", "КЗ", ""};
}

void TestVerdict::openCoil()
{
    QFETCH(QList<double>, rx);
    QFETCH(QList<int>, flows);
    QFETCH(QString, grades);
    QFETCH(QStringList, marks);
    VerdictInput in = inputOf(InjectorType::Petrol);
    setRx(in, rx);
    setFlows(in, flows);
    const RecordVerdict v = judgeRecord(in);
    QCOMPARE(figureLetters(v, Figure::Resistance), grades);
    // All six marks go into one list, so a stray mark on a good injector fails the row too.
    QStringList shown;
    for (const InjectorVerdict& i : v.injectors)
        shown << i.figure(Figure::Resistance).mark;
    QCOMPARE(shown, marks);
    // Picks the row where R comes from a missing reading and leaves out the measured 40 and 1 Ω.
    // The injector as a whole must be Replace although its flow of 100 is normal.
    if (grades[4] == u'R' && rx[4] < 0) {
        QCOMPARE(v.injectors[4].grade, Grade::Replace);
        QVERIFY(v.injectors[4].reasons().join(u'|').contains(QStringLiteral("обрыв обмотки")));
    }
}

// Flow is graded by its distance from the set's median: up to 5 % is N, up to 10 % is A, and
// beyond that R. The first row sits exactly on the 10 % edge and is still A.
void TestVerdict::flowMedian_data()
{
    QTest::addColumn<QList<int>>("flows");
    QTest::addColumn<QString>("grades");

    QTest::newRow("three, one 10 % low") << QList<int> {100, 100, 90, -1, -1, -1} << "NNA---";
    QTest::newRow("three, one 6 % high") << QList<int> {100, 106, 100, -1, -1, -1} << "NAN---";
    QTest::newRow("four: 100 100 100 75 flags only the fourth")
        << QList<int> {100, 100, 100, 75, -1, -1} << "NNNR--";
    // The middle flows are 118 and 119, so the median is 118.5. 95 is 20 % under and 60 is 49 %
    // under, while 121 is only 2 % over. A mean would be pulled down to about 106 by the two weak
    // injectors and would put the good ones out of range.
    QTest::newRow("six: 120 118 95 121 60 119 flags only 3 and 5")
        << QList<int> {120, 118, 95, 121, 60, 119} << "NNRNRN";
    // The median is 100.5, and the flow farthest from it, 105, is 4.5 % over.
    QTest::newRow("six, all within 5 %") << QList<int> {100, 103, 97, 101, 99, 105} << "NNNNNN";
    QTest::newRow("two: no median") << QList<int> {100, 50, -1, -1, -1, -1} << "------";
    // The 0 is left out of the median as well as out of the grades, so the other five are judged
    // among themselves.
    QTest::newRow("a 0 is an empty cell as earlier versions stored it: no figure")
        << QList<int> {100, 100, 100, 100, 0, 100} << "NNNN-N";
    QTest::newRow("a row of zeros was cleared, not measured")
        << QList<int> {0, 0, 0, 0, 0, 0} << "------";
    // Three flows remain once the gaps are dropped, just enough for a median of 100, and 80 is 20
    // % under it.
    QTest::newRow("gaps count as nothing") << QList<int> {-1, 100, -1, 100, -1, 80} << "-N-N-R";
}

void TestVerdict::flowMedian()
{
    QFETCH(QList<int>, flows);
    QFETCH(QString, grades);
    const Norms norms = Norms::defaults(InjectorType::Petrol);
    // The row grader is called directly first, then the same flows go through judgeRecord(), so
    // the two paths must agree. As flow is the only figure, each injector's overall letter must
    // match as well.
    QCOMPARE(gradeLetters(flowRowGrades(flowRow(flows), norms)), grades);
    VerdictInput in = inputOf(InjectorType::Petrol);
    setFlows(in, flows);
    const RecordVerdict v = judgeRecord(in);
    QCOMPARE(figureLetters(v, Figure::Flow), grades);
    QCOMPARE(injectorLetters(v), grades);
}

void TestVerdict::flowOnAfterAndNominal_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<QString>("grades");
    QTest::addColumn<int>("reasonAt");
    QTest::addColumn<QString>("reason");

    // Only the second row counts here: 88 is 12 % under the median and R. Had the first row been
    // used, the reason would say 40 %.
    QTest::newRow("judged on «после» when there is one")
        << QList<int> {100, 100, 100, 60} << QList<int> {100, 100, 100, 88} << 0.0 << "NNNR--" << 3
        << "подаёт на 12 % меньше остальных";
    QTest::newRow("on «до» without «после»")
        << QList<int> {100, 100, 100, 94} << QList<int> {} << 0.0 << "NNNA--" << 3
        << "подаёт на 6 % меньше остальных";
    QTest::newRow("a «после» row of zeros is no «после»")
        << QList<int> {100, 100, 100, 94} << QList<int> {0, 0, 0, 0, 0, 0} << 0.0 << "NNNA--" << 3
        << "подаёт на 6 % меньше остальных";
    // Two flows give no median, which leaves the nominal alone: 104 is 4 % over and N, 93 is 7 %
    // under and A.
    QTest::newRow("nominal flow ± 5 / 10 %, two injectors") << QList<int> {
        104, 93} << QList<int> {} << 100.0 << "NA----" << 1 << "подаёт на 7 % меньше номинала";
    // Every flow equals the median, yet all are 20 % over the nominal. The worse of the two
    // comparisons decides, so a set that is uniformly off is still caught.
    QTest::newRow("nominal and median both")
        << QList<int> {120, 120, 120, 120} << QList<int> {} << 100.0 << "RRRR--" << 0
        << "подаёт на 20 % больше номинала";
}

void TestVerdict::flowOnAfterAndNominal()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(double, nominal);
    QFETCH(QString, grades);
    QFETCH(int, reasonAt);
    QFETCH(QString, reason);
    VerdictInput in = inputOf(InjectorType::Petrol);
    setFlows(in, before, after);
    // This etalon carries a nominal flow and nothing else. The empty arguments leave out the
    // resistance and both curves, so no other comparison can touch the result.
    if (nominal > 0)
        compareWith(in, etalon(2, {}, {}, {}, nominal));
    const RecordVerdict v = judgeRecord(in);
    QCOMPARE(figureLetters(v, Figure::Flow), grades);
    // contains() on a string list matches whole entries, so the complete sentence has to agree
    // here, unlike the fragment search in resistance().
    const QStringList reasons = v.injectors[std::size_t(reasonAt)].reasons();
    QVERIFY2(reasons.contains(reason), qPrintable(reasons.join(u'|')));
}

void TestVerdict::cleaning_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<int>("effect"); // CleaningEffect of injector 5
    QTest::addColumn<QString>("grade"); // injector 5's grade letter

    // The -2 only holds the fifth place: with() overwrites it in a copy, so the rows built this
    // way differ in injector 5 alone. The five flows of 100 keep the median at 100, which makes
    // the fifth value read directly as a percentage.
    const QList<int> good {100, 100, 100, 100, -2, 100};
    const auto with = [&](int fifth) {
        QList<int> row = good;
        row[4] = fifth;
        return row;
    };
    QTest::newRow("restored: замена before, норма after")
        << with(80) << with(99) << 0.0 << int(CleaningEffect::Restored) << "N";
    // The flow moves from 20 % under to 12 % under. That is closer, but still past the 10 % step,
    // so the grade stays R.
    QTest::newRow("improved, still out")
        << with(80) << with(88) << 0.0 << int(CleaningEffect::Improved) << "R";
    // One point closer is too little to count as an improvement.
    QTest::newRow("unchanged, still out")
        << with(80) << with(81) << 0.0 << int(CleaningEffect::Unchanged) << "R";
    QTest::newRow("unchanged, good both times")
        << with(100) << with(101) << 0.0 << int(CleaningEffect::Unchanged) << "N";
    QTest::newRow("worse: норма before, внимание after")
        << with(100) << with(92) << 0.0 << int(CleaningEffect::Worse) << "A";
    // The grade is R both times, so the letter alone cannot show the change; the effect comes from
    // the distance growing from 15 to 25 %.
    QTest::newRow("worse: out before, farther out after")
        << with(85) << with(75) << 0.0 << int(CleaningEffect::Worse) << "R";
    QTest::newRow("restored against the nominal, two injectors")
        << QList<int> {-1, -1, -1, -1, 80, 100} << QList<int> {-1, -1, -1, -1, 100, 100} << 100.0
        << int(CleaningEffect::Restored) << "N";
    QTest::newRow("no norm, flow unchanged")
        << QList<int> {-1, -1, -1, -1, 80, 100} << QList<int> {-1, -1, -1, -1, 81, 100} << 0.0
        << int(CleaningEffect::Unchanged) << "-";
    // Two flows and no nominal leave the flow itself ungraded, as the dash in the previous row
    // shows. The drop from 80 to 60 still counts as worse, and that alone raises the injector to
    // A.
    QTest::newRow("no norm, flow fell")
        << QList<int> {-1, -1, -1, -1, 80, 100} << QList<int> {-1, -1, -1, -1, 60, 100} << 0.0
        << int(CleaningEffect::Worse) << "A";
    QTest::newRow("before only: no effect")
        << with(80) << QList<int> {} << 0.0 << int(CleaningEffect::None) << "R";
}

void TestVerdict::cleaning()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(double, nominal);
    QFETCH(int, effect);
    QFETCH(QString, grade);
    VerdictInput in = inputOf(InjectorType::Petrol);
    setFlows(in, before, after);
    if (nominal > 0)
        compareWith(in, etalon(2, {}, {}, {}, nominal));
    const RecordVerdict v = judgeRecord(in);
    const InjectorVerdict& i = v.injectors[4];
    QCOMPARE(int(i.cleaning), effect);
    QCOMPARE(injectorLetters(v).mid(4, 1), grade);
    const QString text = cleaningEffectText(CleaningEffect(effect));
    // A restored injector is Normal and still carries a reason, so a reason on an injector does
    // not by itself mean a bad grade.
    if (CleaningEffect(effect) == CleaningEffect::Restored) {
        QCOMPARE(i.grade, Grade::Normal);
        QVERIFY(i.reasons().join(u'|').contains(QStringLiteral("восстановлена")));
    }
    if (CleaningEffect(effect) == CleaningEffect::Worse)
        QVERIFY(i.reasons().join(u'|').contains(QStringLiteral("ухудшилась — перепроверить")));
    // The mark may be empty, the effect's own text or «нет данных», and anything else fails. Which
    // effect goes with which of these is not pinned down.
    QCOMPARE(i.figure(Figure::Cleaning).mark.isEmpty() || i.figure(Figure::Cleaning).mark == text
            || i.figure(Figure::Cleaning).mark == QStringLiteral("нет данных"),
        true);
}

// The set's spread, (max − min) ÷ median of a row, before and after; none below three flows.
void TestVerdict::spread_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<double>("spreadBefore"); // −1: none
    QTest::addColumn<double>("spreadAfter");

    // Before, 121 − 60 is 61 over a median of 118.5, about 51.5 %. After, 121 − 117 is 4 over a
    // median of 119, about 3.4 %.
    QTest::newRow("wide before, tight after")
        << QList<int> {120, 118, 95, 121, 60, 119} << QList<int> {120, 118, 117, 121, 119, 119}
        << 61 / 118.5 * 100 << 4 / 119.0 * 100;
    QTest::newRow("before only") << QList<int> {100, 100, 90} << QList<int> {} << 10.0 << -1.0;
    QTest::newRow("two flows: no spread")
        << QList<int> {100, 50} << QList<int> {100, 98} << -1.0 << -1.0;
}

void TestVerdict::spread()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(double, spreadBefore);
    QFETCH(double, spreadAfter);
    VerdictInput in = inputOf(InjectorType::Petrol);
    setFlows(in, before, after);
    const RecordVerdict v = judgeRecord(in);
    // An expected −1 stands for no value. Presence is compared first and a mismatch leaves the
    // function, so the dereferences below are reached only when a value exists.
    QCOMPARE(v.spreadBefore.has_value(), spreadBefore >= 0);
    QCOMPARE(v.spreadAfter.has_value(), spreadAfter >= 0);
    if (spreadBefore >= 0)
        QVERIFY(std::abs(*v.spreadBefore - spreadBefore) < 1e-9);
    if (spreadAfter >= 0)
        QVERIFY(std::abs(*v.spreadAfter - spreadAfter) < 1e-9);
}

// Every figure that is not there is «не проверялось» and marked «нет данных», whatever the
// others are.
void TestVerdict::missingFigureNeverNormal_data()
{
    QTest::addColumn<QString>("present"); // letters: r resistance, t response, g LPG, f flow, e eye

    QTest::newRow("nothing") << "";
    QTest::newRow("resistance only") << "r";
    QTest::newRow("flows only") << "f";
    QTest::newRow("response only") << "t";
    QTest::newRow("LPG only") << "g";
    QTest::newRow("eye only") << "e";
    QTest::newRow("all but flows") << "rtge";
    QTest::newRow("all") << "rtgfe";
}

void TestVerdict::missingFigureNeverNormal()
{
    QFETCH(QString, present);
    VerdictInput in = inputOf(InjectorType::Lpg);
    // The etalon has every figure, so a resistance, curve or flow left unchecked can only be due
    // to the injector lacking it.
    compareWith(in, etalon(1, 2.0, responseCurve(), gbCurve(2.0), 100));
    // All six injectors get the same figures, equal to the etalon's, so whatever is present must
    // be N. This also keeps the open-coil rule out of the "flows only" row, since no injector
    // there has a resistance reading.
    for (InjectorFigures& f : in.injectors) {
        if (present.contains(u'r'))
            f.rx = 2.0;
        if (present.contains(u't'))
            f.tx = responseCurve();
        if (present.contains(u'g'))
            f.gb = gbCurve(2.0);
        if (present.contains(u'f'))
            f.flowBefore = 100;
        if (present.contains(u'e'))
            f.leak = f.spray = EyeCheck::Good;
    }
    const RecordVerdict v = judgeRecord(in);
    // Opening and depth are both taken from the gb curve, so the letter g stands for two figures.
    const std::pair<Figure, QChar> figures[]
        = {{Figure::Resistance, u'r'}, {Figure::Response, u't'}, {Figure::Opening, u'g'},
            {Figure::Depth, u'g'}, {Figure::Flow, u'f'}, {Figure::Eye, u'e'}};
    for (const InjectorVerdict& i : v.injectors) {
        for (const auto& [figure, letter] : figures) {
            const FigureVerdict& f = i.figure(figure);
            if (present.contains(letter)) {
                QCOMPARE(f.grade, Grade::Normal);
            } else {
                QCOMPARE(f.grade, Grade::NotChecked);
                QCOMPARE(f.mark, QStringLiteral("нет данных"));
            }
        }
        // Unchecked figures do not pull the injector down: one normal figure is enough for an
        // overall Normal.
        QCOMPARE(i.grade, present.isEmpty() ? Grade::NotChecked : Grade::Normal);
        // A cleaning effect needs flows from after the cleaning, and only flowBefore is ever set
        // here, so this figure stays unchecked even in the "all" row.
        QCOMPARE(i.figure(Figure::Cleaning).grade, Grade::NotChecked);
    }
    QCOMPARE(v.count(Grade::Normal), present.isEmpty() ? 0 : VerdictInjectors);
}

// 14 Ω is inside petrol's 11–17 Ω window but 30 % under the etalon's 20 Ω. The letter therefore
// tells whether the comparison took place: R if it did, N if only the window was applied.
void TestVerdict::etalonChoice_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("etalonType");
    QTest::addColumn<QString>("etalonName");
    QTest::addColumn<int>("clientType");
    QTest::addColumn<QString>("note"); // empty: compared
    QTest::addColumn<QString>("grade"); // of the first injector, Rx 14 against the etalon's 20

    const int petrol = int(InjectorType::Petrol);
    const int lpg = int(InjectorType::Lpg);
    const int stored = int(EtalonChoice::Stored);
    QTest::newRow("same type and name: compared")
        << stored << petrol << "Bosch 0280" << petrol << ""
        << "R";
    QTest::newRow("name differs only in case and spaces: compared")
        << int(EtalonChoice::ByName) << petrol << "  bosch 0280 " << petrol << ""
        << "R";
    QTest::newRow("another type") << stored << lpg << "Bosch 0280" << petrol
                                  << "эталон другого типа"
                                  << "N";
    // A different name is refused with the same note as a different type.
    QTest::newRow("another name") << stored << petrol << "Siemens Deka" << petrol
                                  << "эталон другого типа"
                                  << "N";
    QTest::newRow("client type unknown: the etalon's")
        << stored << petrol << "Bosch 0280" << 0 << ""
        << "R";
    // The etalon is attached and matches in type and name; the choice alone stops the comparison
    // and brings up the note.
    QTest::newRow("none chosen") << int(EtalonChoice::None) << petrol << "Bosch 0280" << petrol
                                 << "эталон не выбран"
                                 << "N";
}

void TestVerdict::etalonChoice()
{
    QFETCH(int, choice);
    QFETCH(int, etalonType);
    QFETCH(QString, etalonName);
    QFETCH(int, clientType);
    QFETCH(QString, note);
    QFETCH(QString, grade);
    VerdictInput in = inputOf(InjectorType(clientType));
    // Petrol norms are set whatever the client type, so the 11–17 Ω window also applies in the row
    // where the type is 0.
    in.norms = Norms::defaults(InjectorType::Petrol);
    in.injector = QStringLiteral("Bosch 0280");
    setRx(in, {14, 14, 14, 14});
    // Has to come before the name and type are written, because both writes go into this etalon.
    in.etalon = etalon(3, 20);
    in.etalon->name = etalonName;
    in.etalon->type = InjectorType(etalonType);
    in.choice = EtalonChoice(choice);
    const RecordVerdict v = judgeRecord(in);
    // The whole list is compared, so an unexpected extra note fails the row as well.
    QCOMPARE(v.notes, note.isEmpty() ? QStringList() : QStringList {note});
    QCOMPARE(injectorLetters(v).left(1), grade);
}

// Leak and spray are EyeCheck values passed as int: 0 not looked at, 1 good, 2 fault. A leak alone
// is enough for R, a poor spray gives only A, and with both the leak decides.
void TestVerdict::eyeChecks_data()
{
    QTest::addColumn<int>("leak");
    QTest::addColumn<int>("spray");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not looked at") << 0 << 0 << "-"
                                   << "";
    QTest::newRow("both good") << 1 << 1 << "N"
                               << "";
    QTest::newRow("leaks: замена") << 2 << 1 << "R"
                                   << "подтекает";
    QTest::newRow("poor spray: внимание") << 1 << 2 << "A"
                                          << "факел плохой";
    QTest::newRow("both") << 2 << 2 << "R"
                          << "подтекает";
}

void TestVerdict::eyeChecks()
{
    QFETCH(int, leak);
    QFETCH(int, spray);
    QFETCH(QString, grade);
    QFETCH(QString, reason);
    VerdictInput in = inputOf(InjectorType::Lpg);
    in.injectors[0].leak = EyeCheck(leak);
    in.injectors[0].spray = EyeCheck(spray);
    const RecordVerdict v = judgeRecord(in);
    QCOMPARE(figureLetters(v, Figure::Eye).left(1), grade);
    // No other figure is set, so the injector's overall letter must equal its eye letter.
    QCOMPARE(injectorLetters(v).left(1), grade);
    if (!reason.isEmpty())
        QVERIFY(v.injectors[0].reasons().contains(reason));
}

// An injector's grade is the worst of its figures, and carries every figure's reasons.
void TestVerdict::worstOfFigures()
{
    // Each of the last three injectors has one fault and is normal otherwise: the fourth leaks
    // (R), the fifth sprays poorly (A), and the sixth flows 94 against a median of 100, 6 % under
    // (A).
    VerdictInput in = inputOf(InjectorType::Petrol);
    setRx(in, {14, 14, 14, 14, 14, 14});
    setFlows(in, {100, 100, 100, 100, 100, 94});
    in.injectors[4].spray = EyeCheck::Fault;
    in.injectors[3].leak = EyeCheck::Fault;
    const RecordVerdict v = judgeRecord(in);
    QCOMPARE(injectorLetters(v), QStringLiteral("NNNRAA"));
    // The exact list shows that the normal resistance and flow add no reasons of their own.
    QCOMPARE(v.injectors[3].reasons(), QStringList {QStringLiteral("подтекает")});
    QCOMPARE(
        v.injectors[5].reasons(), QStringList {QStringLiteral("подаёт на 6 % меньше остальных")});
    QCOMPARE(v.injectors[5].figure(Figure::Flow).mark, QStringLiteral("−6 %"));
}

// Supplies a main() that creates no application object. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestVerdict)
#include "tst_verdict.moc"
