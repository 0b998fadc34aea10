/*
 * Checks the verdicts that are drawn from measured curves: the response curve in tx and the
 * current trace in gb. Synthetic curves with a known reaction scale or dip position go into a
 * VerdictInput, judgeRecord() grades them against an etalon or against the set, and the tests
 * compare grade letters, reasons and the detected opening time. The last test also calls
 * barOpeningMs() directly to see what happens when the two ways of finding the opening disagree.
 */
#include "VerdictFixture.h"
#include "verdict/OpeningDetector.h"
#include "verdict/Verdict.h"
#include "verdict/VerdictText.h"

#include <QTest>

using namespace orvex;
using namespace orvex::test;

class TestVerdictCurves : public QObject
{
    Q_OBJECT

private slots:
    void response_data();
    void response();
    void opening_data();
    void opening();
    void openingUnsure_data();
    void openingUnsure();
};

// Being faster counts as much as being slower, and the minimum pulse is judged along with the
// reaction time. Without an etalon, at least three curves are needed before the set can serve as
// the reference.
void TestVerdictCurves::response_data()
{
    QTest::addColumn<QList<double>>("slow"); // reaction scale per injector, 0: no curve
    QTest::addColumn<double>("minimumPulse"); // of injector 1
    QTest::addColumn<bool>("withEtalon");
    QTest::addColumn<QString>("grades");
    QTest::addColumn<QString>("reason"); // of injector 1

    QTest::newRow("as the etalon") << QList<double> {1, 1, 0, 0, 0, 0} << 0.8 << true << "NN----"
                                   << "";
    QTest::newRow("15 % slower than the etalon")
        << QList<double> {1.15, 1, 0, 0, 0, 0} << 0.8 << true << "AN----"
        << "открывается на 15 % медленнее эталона";
    QTest::newRow("25 % faster than the etalon")
        << QList<double> {0.75, 1, 0, 0, 0, 0} << 0.8 << true << "RN----"
        << "открывается на 25 % быстрее эталона";
    // The reaction matches the etalon exactly; only the pulse differs, 1.0 against 0.8 ms or 25 %
    // more, and that alone gives R.
    QTest::newRow("minimum pulse 25 % above the etalon's")
        << QList<double> {1, 1, 0, 0, 0, 0} << 1.0 << true << "RN----"
        << "минимальный импульс 1 ms на 25 % больше эталона (0,8 ms)";
    // The median scale of the five curves is 1, so 1.15 is A and 1.3 is R. The sixth injector has
    // no curve and stays unchecked.
    QTest::newRow("set median, no etalon")
        << QList<double> {1.15, 1, 1, 1, 1.3, 0} << 0.8 << false << "ANNNR-"
        << "открывается на 15 % медленнее остальных";
    QTest::newRow("two curves, no etalon: not judged")
        << QList<double> {1.3, 1, 0, 0, 0, 0} << 0.8 << false << "------"
        << "";
}

void TestVerdictCurves::response()
{
    QFETCH(QList<double>, slow);
    QFETCH(double, minimumPulse);
    QFETCH(bool, withEtalon);
    QFETCH(QString, grades);
    QFETCH(QString, reason);
    VerdictInput in = inputOf(InjectorType::Petrol);
    // Only the first injector takes the row's minimum pulse; the others keep 0.8 ms, the value the
    // etalon's message quotes. A scale of 0 leaves tx unset.
    for (int k = 0; k < VerdictInjectors; ++k)
        if (slow[k] > 0)
            in.injectors[std::size_t(k)].tx = responseCurve(slow[k], k == 0 ? minimumPulse : 0.8);
    if (withEtalon)
        compareWith(in, etalon(1, {}, responseCurve()));
    const RecordVerdict v = judgeRecord(in);
    QCOMPARE(figureLetters(v, Figure::Response), grades);
    if (!reason.isEmpty())
        QVERIFY2(v.injectors[0].reasons().contains(reason),
            qPrintable(v.injectors[0].reasons().join(u'|')));
}

void TestVerdictCurves::opening_data()
{
    QTest::addColumn<QList<double>>("dips"); // ms per injector; 0: no curve, −1: stuck
    QTest::addColumn<double>("etalonDip"); // 0: no etalon
    QTest::addColumn<double>("depth"); // of injector 1's dip
    QTest::addColumn<QString>("grades");
    QTest::addColumn<QString>("depthGrades");
    QTest::addColumn<QString>("reason"); // of injector 1

    QTest::newRow("as the etalon") << QList<double> {2, 2.05, 0, 0, 0, 0} << 2.0 << 0.3 << "NN----"
                                   << "NN----"
                                   << "";
    // The times in the reason are detected ones and fall slightly before the nominal dips: 2.26
    // for 2.3 and 1.95 for 2.0. The expected text therefore starts at the percent sign and leaves
    // the figure out.
    QTest::newRow("15 % later than the etalon")
        << QList<double> {2.3, 2, 0, 0, 0, 0} << 2.0 << 0.3 << "AN----"
        << "NN----"
        << "% медленнее эталона (2,26 ms против 1,95 ms)";
    QTest::newRow("30 % later: замена")
        << QList<double> {2.6, 2, 0, 0, 0, 0} << 2.0 << 0.3 << "RN----"
        << "NN----"
        << "";
    // 0.88 against 0.8 is about 10 % later but only 0.08 ms, less than the 0.1 ms in the row's
    // name, so short opening times are not flagged for tiny absolute differences.
    QTest::newRow("never closer than 0,1 ms")
        << QList<double> {0.88, 0, 0, 0, 0, 0} << 0.8 << 0.6 << "N-----"
        << "N-----"
        << "";
    // A trace without a dip is a finding and not a gap: opening is R. Depth stays unchecked
    // because there is no dip to measure.
    QTest::newRow("stuck: якорь не движется")
        << QList<double> {-1, 2, 0, 0, 0, 0} << 2.0 << 0.3 << "RN----"
        << "-N----"
        << "якорь не движется: движение якоря не обнаружено";
    // The dip is in the right place but 0.12 deep against the etalon's 0.3, so only the depth
    // figure drops to A.
    QTest::newRow("a shallow dip: вялое срабатывание")
        << QList<double> {2, 2, 0, 0, 0, 0} << 2.0 << 0.12 << "NN----"
        << "AN----"
        << "";
    // 25 % later than the set is A, while 30 % later than the etalon above is R. Depth has no
    // letters here: without an etalon it is not judged, even with four curves.
    QTest::newRow("set median") << QList<double> {2.5, 2, 2.05, 1.95, 0, 0} << 0.0 << 0.3
                                << "ANNN--"
                                << "------"
                                << "открывается на 25 % позже остальных";
}

void TestVerdictCurves::opening()
{
    QFETCH(QList<double>, dips);
    QFETCH(double, etalonDip);
    QFETCH(double, depth);
    QFETCH(QString, grades);
    QFETCH(QString, depthGrades);
    QFETCH(QString, reason);
    VerdictInput in = inputOf(InjectorType::Lpg);
    for (int k = 0; k < VerdictInjectors; ++k) {
        if (dips[k] == 0)
            continue;
        // A stuck injector (−1) is passed as dip 0, which asks gbCurve() for a trace without one.
        // Only the first injector takes the row's depth, and a depth below 0.2 also switches the
        // last argument from 0.15 to 0.06.
        in.injectors[std::size_t(k)].gb = gbCurve(
            dips[k] < 0 ? 0 : dips[k], k == 0 ? depth : 0.3, k == 0 && depth < 0.2 ? 0.06 : 0.15);
    }
    // The etalon's depth follows the row: 0.6 for the early 0.8 ms dip, as its injector has, and
    // 0.3 elsewhere. Otherwise that row would fail on depth as well.
    if (etalonDip > 0)
        compareWith(in, etalon(1, {}, {}, gbCurve(etalonDip, etalonDip < 1 ? 0.6 : 0.3)));
    const RecordVerdict v = judgeRecord(in);
    QCOMPARE(figureLetters(v, Figure::Opening), grades);
    QCOMPARE(figureLetters(v, Figure::Depth), depthGrades);
    if (!reason.isEmpty())
        QVERIFY2(v.injectors[0].reasons().join(u'|').contains(reason),
            qPrintable(v.injectors[0].reasons().join(u'|')));
    // An opening time exists only where the trace has a dip; both a missing curve and a stuck
    // injector leave it empty.
    for (int k = 0; k < VerdictInjectors; ++k)
        QCOMPARE(v.injectors[std::size_t(k)].openingMs.has_value(), dips[k] > 0);
    // Allows for the detector reporting a little before the nominal dip, as with 2.26 for 2.3.
    if (dips[0] > 0)
        QVERIFY(std::abs(*v.injectors[0].openingMs - dips[0]) < 0.05);
}

// The bar's search and the second detector disagree when the current falls away at the end of
// the window (the bar takes the global minimum there): «неуверенно» with both values.
void TestVerdictCurves::openingUnsure_data()
{
    QTest::addColumn<double>("fallFromMs"); // 0: no fall
    QTest::addColumn<bool>("unsure");

    QTest::newRow("a clean dip: both agree") << 0.0 << false;
    QTest::newRow("a fall at the end: the bar goes there") << 5.5 << true;
}

void TestVerdictCurves::openingUnsure()
{
    QFETCH(double, fallFromMs);
    QFETCH(bool, unsure);
    TraceShape s;
    s.samples = 2400;
    s.fallFromMs = fallFromMs;
    const CurvePoints c = s.curve();
    VerdictInput in = inputOf(InjectorType::Lpg);
    in.injectors[0].gb = c;
    const RecordVerdict v = judgeRecord(in);
    const InjectorVerdict& i = v.injectors[0];
    QCOMPARE(i.openingUnsure, unsure);
    // Holds in both rows: even when the result is marked unsure, openingMs is the time found from
    // the dip, close to the true opening, and not the bar's minimum.
    QVERIFY(i.openingMs && std::abs(*i.openingMs - s.trueOpening()) < 0.01);
    const auto bar = barOpeningMs(c.x.data(), c.y.data(), int(c.x.size()));
    QVERIFY(bar);
    // Rebuilds the message from both detected values, the dip first and the bar second. When the
    // two agree, the same text must be absent.
    const QString reason = QStringLiteral("неуверенно: %1 ms по провалу тока, %2 ms по минимуму")
                               .arg(decimalText(*i.openingMs), decimalText(*bar));
    QCOMPARE(i.figure(Figure::Opening).reasons.contains(reason), unsure);
}

QTEST_APPLESS_MAIN(TestVerdictCurves)
#include "tst_verdict_curves.moc"
