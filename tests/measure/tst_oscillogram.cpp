#include "measure/MeasurementStore.h"
#include "measure/OscillogramAnalysis.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace orvex;

using Samples = std::vector<std::int16_t>;
Q_DECLARE_METATYPE(Samples)

namespace {

// Runs are flattened triples: first sample, last sample, value.
Samples makeSamples(int n, int base, const QList<int>& runs)
{
    Samples s(static_cast<std::size_t>(n), static_cast<std::int16_t>(base));
    for (qsizetype i = 0; i + 2 < runs.size(); i += 3)
        for (int k = runs[i]; k <= runs[i + 1]; ++k)
            s[std::size_t(k)] = std::int16_t(runs[i + 2]);
    return s;
}

// A received current oscillogram of 1000 samples: two header words, a rise to 800, a fall to
// 200 and a settling at 300. Smoothed, the top is samples 300 ... 398 and the lowest point after
// it is the last 200 at sample 599.
void fillCurrentShape(std::int16_t* s)
{
    s[0] = 12345;
    s[1] = -12345;
    for (int k = 2; k < 302; ++k)
        s[k] = 0;
    for (int k = 302; k < 402; ++k)
        s[k] = 800;
    for (int k = 402; k < 602; ++k)
        s[k] = 200;
    for (int k = 602; k < 1000; ++k)
        s[k] = 300;
}

} // namespace

class TestOscillogram : public QObject
{
    Q_OBJECT

private slots:
    void filterWeights();
    void precondition_data();
    void precondition();
    void searches_data();
    void searches();
    void analyseThousandSamples();
    void analyseAgainLeavesTheNumbers();
    void analyseTooShortGivesNothing();
    void pressurePlotKeepsRawSamples();
};

void TestOscillogram::filterWeights()
{
    // w is the single-precision exponential; v must complete it to exactly 1.
    QCOMPARE(ScopeFilterW, float(std::exp(-2.6e-6 / double(0.031f))));
    QCOMPARE(ScopeFilterW + ScopeFilterV, 1.0f);
}

void TestOscillogram::precondition_data()
{
    QTest::addColumn<Samples>("input");
    QTest::addColumn<int>("n");
    QTest::addColumn<Samples>("expected");

    // new s[m] = trunc(w * s[m+2] + v * s[m+3]) for m <= n-5; v = 8.386e-5.
    QTest::newRow("flat runs keep their value, a fall loses one")
        << Samples {11, 22, 700, 700, 700, 700, -300, -300, -300, -300} << 10
        << Samples {700, 700, 700, 699, -300, -300, -300, -300, -300, -300};
    QTest::newRow("negative values truncate toward zero") << Samples {0, 0, -300, 700, 700, 700,
        700, 700} << 8 << Samples {-299, 700, 700, 700, 700, 700, 700, 700};
    QTest::newRow("a tiny negative result becomes 0") << Samples {5, 5, 0, -3000, -3000, -3000,
        -3000} << 7 << Samples {0, -3000, -3000, -3000, -3000, -3000, -3000};
    QTest::newRow("full scale") << Samples {0, 0, 32767, -32768, -32768, 32767, 32767} << 7
                                << Samples {32761, -32768, -32762, -32768, -32768, 32767, 32767};
    QTest::newRow("flat run at the extremes")
        << Samples {1, 2, 32767, 32767, -32768, -32768, -32768, -32768} << 8
        << Samples {32767, 32761, -32768, -32768, -32768, -32768, -32768, -32768};
    QTest::newRow("samples past the count are neither read nor written")
        << Samples {0, 0, 0, 0, 0, 0, 5000, 30000} << 7 << Samples {0, 0, 0, 0, 0, 0, 5000, 30000};
    QTest::newRow("four samples stay as they are")
        << Samples {1, 2, 3, 4} << 4 << Samples {1, 2, 3, 4};
}

void TestOscillogram::precondition()
{
    QFETCH(Samples, input);
    QFETCH(int, n);
    QFETCH(Samples, expected);

    PreconditionScope(input.data(), n);
    QCOMPARE(input, expected);
}

void TestOscillogram::searches_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("base");
    QTest::addColumn<QList<int>>("runs");
    QTest::addColumn<int>("peak");
    QTest::addColumn<int>("dip"); // only looked for when there is a peak

    // With n = 200 the peak search covers samples 100 ... 149.
    QTest::newRow("single peak, lowest after it is the last 0")
        << 200 << 0 << QList<int> {120, 120, 500} << 120 << 149;
    QTest::newRow("plateau: its last sample")
        << 200 << 0 << QList<int> {120, 125, 500} << 125 << 149;
    QTest::newRow("20 lower samples do not end the search")
        << 200 << 0 << QList<int> {110, 110, 300, 111, 130, 100, 131, 131, 400, 140, 140, -50}
        << 131 << 140;
    QTest::newRow("21 lower samples end it")
        << 200 << 0 << QList<int> {110, 110, 300, 111, 131, 100, 132, 132, 400, 140, 140, -50}
        << 110 << 140;
    QTest::newRow("equal lowest samples: the last wins")
        << 200 << 0 << QList<int> {120, 120, 500, 130, 130, -7, 140, 140, -7} << 120 << 140;
    QTest::newRow("dip looks no further than n-51")
        << 200 << 0 << QList<int> {120, 120, 500, 149, 149, -1, 150, 199, -100} << 120 << 149;
    QTest::newRow("every sample above 4095: dip stays at the peak")
        << 200 << 0 << QList<int> {100, 100, 6000, 101, 149, 5000} << 100 << 100;
    QTest::newRow("all negative") << 200 << -5 << QList<int> {130, 130, -20000} << 0 << 0;
    QTest::newRow("all zero") << 200 << 0 << QList<int> {} << 0 << 0;
    QTest::newRow("signed: 0x8000 is not a peak")
        << 200 << 0 << QList<int> {120, 120, -32768} << 0 << 0;
    QTest::newRow("peaks outside 100 ... n-51 are ignored")
        << 200 << 0 << QList<int> {99, 99, 1000, 150, 150, 1000} << 0 << 0;
    QTest::newRow("n=1000: the last searched sample is 949")
        << 1000 << 0 << QList<int> {99, 99, 2000, 949, 949, 300, 950, 950, 400} << 949 << 949;
    QTest::newRow("n=1000: the dip search ends at 949")
        << 1000 << 0 << QList<int> {500, 500, 300, 949, 949, -1, 950, 999, -100} << 500 << 949;
    QTest::newRow("n=150: nothing to search") << 150 << 0 << QList<int> {100, 100, 500} << 0 << 0;
}

void TestOscillogram::searches()
{
    QFETCH(int, n);
    QFETCH(int, base);
    QFETCH(QList<int>, runs);
    QFETCH(int, peak);
    QFETCH(int, dip);

    const Samples s = makeSamples(n, base, runs);
    const int found = FindScopePeak(s.data(), n);
    QCOMPARE(found, peak);
    if (found != 0)
        QCOMPARE(FindScopeDip(s.data(), n, found), dip);
}

namespace {

// A whole oscillogram of `count` samples came for channel c, as the decoder leaves it; the
// caller fills its raw samples.
std::int16_t* arrive(MeasurementStore& store, int c, int count)
{
    ScopeTrace& trace = store.ScopeTraces[std::size_t(c)];
    trace.count = count;
    trace.analysed = false;
    store.ScopeComplete = true;
    return trace.raw.data();
}

} // namespace

void TestOscillogram::analyseThousandSamples()
{
    MeasurementStore store;
    fillCurrentShape(arrive(store, 1, 1000));
    fillCurrentShape(arrive(store, 5, 1000));
    std::fill_n(arrive(store, 4, 1000), 1000, std::int16_t(-500));
    store.ChannelSeries[0].add(1, 1); // an old curve on a channel that has no oscillogram

    AnalyseOscillogram(store);

    for (int c : {0, 2, 3, 4})
        QVERIFY2(store.ChannelSeries[std::size_t(c)].isEmpty(), qPrintable(QString::number(c)));

    const Series& curve = store.ChannelSeries[1];
    QCOMPARE(curve.count(), 970);
    QCOMPARE(curve.yValue(0), 0.0); // the header words moved out
    QCOMPARE(curve.xValue(300), 0.78123);
    QCOMPARE(curve.yValue(300), 7.8125); // 800 / 102.4
    QCOMPARE(curve.yValue(399), 7.802734375); // 799: the fall truncated
    QCOMPARE(curve.xValue(969), 2.5233729);
    QCOMPARE(curve.yValue(969), 2.9296875); // 300
    QCOMPARE(curve.at(500).colour, curve.colour());
    QVERIFY(curve.at(500).label.isEmpty());
    // Channel 6 reads its own samples and draws in its own colour.
    const Series& sixth = store.ChannelSeries[5];
    QCOMPARE(sixth.count(), 970);
    QCOMPARE(sixth.yValue(300), 7.8125);
    QCOMPARE(sixth.at(300).colour, sixth.colour());

    // Bars for channels 2 and 6 only, in channel order, at the dip (sample 599).
    const Series& bars = store.BarSeries1;
    QCOMPARE(bars.count(), 2);
    QCOMPARE(bars.at(0).label, QStringLiteral("2"));
    QCOMPARE(bars.at(0).colour, store.ChannelSeries[1].colour());
    QCOMPARE(bars.at(0).y, double(1559.8559f) * 0.001);
    QCOMPARE(bars.at(1).label, QStringLiteral("6"));
    QCOMPARE(bars.at(1).colour, store.ChannelSeries[5].colour());
    QCOMPARE(bars.at(1).y, bars.at(0).y);
    QVERIFY(store.takeChanges() & ChangeBars);
    QCOMPARE(store.AnalysedOscillograms, 3u);
    // The raw samples stay as they came: the header words are still there.
    QCOMPARE(store.ScopeTraces[1].raw[0], std::int16_t(12345));
}

void TestOscillogram::analyseAgainLeavesTheNumbers()
{
    // Another channel's completion redraws every channel, but smooths only the new one: a
    // channel's curve and bar do not drift with how many others were measured after it.
    MeasurementStore store;
    fillCurrentShape(arrive(store, 1, 1000));
    AnalyseOscillogram(store);
    const Series first = store.ChannelSeries[1];
    const Series firstBars = store.BarSeries1;

    fillCurrentShape(arrive(store, 3, 1000));
    store.BarSeries1.clear();
    AnalyseOscillogram(store);

    QCOMPARE(store.AnalysedOscillograms, 2u);
    QVERIFY(store.ChannelSeries[1] == first);
    QCOMPARE(store.BarSeries1.count(), 2);
    QCOMPARE(store.BarSeries1.at(0).y, firstBars.at(0).y); // sample 599, not 597
    QCOMPARE(store.BarSeries1.at(0).y, double(1559.8559f) * 0.001);
    QCOMPARE(store.BarSeries1.at(1).y, firstBars.at(0).y);
}

void TestOscillogram::analyseTooShortGivesNothing()
{
    MeasurementStore store;
    for (int c = 0; c < ChannelCount; ++c) {
        std::int16_t* s = arrive(store, c, 150);
        std::fill_n(s, 150, std::int16_t(100));
        s[120] = 900;
        store.ChannelSeries[std::size_t(c)].add(0, 1);
    }

    AnalyseOscillogram(store);

    for (const Series& s : store.ChannelSeries)
        QVERIFY(s.isEmpty());
    QVERIFY(store.BarSeries1.isEmpty());
}

void TestOscillogram::pressurePlotKeepsRawSamples()
{
    MeasurementStore store;
    for (int c = 0; c < ChannelCount; ++c)
        arrive(store, c, 1000);
    fillCurrentShape(store.ScopeTraces[3].raw.data());
    store.ScopeTraces[0].raw[10] = -7;
    store.BarSeries1.addBar(1.0, QStringLiteral("1"), 0);
    const auto before = store.ScopeTraces[3].raw;

    QCOMPARE(PlotPressure(store), QStringLiteral("-7"));

    QVERIFY(store.ScopeTraces[3].raw == before);
    QCOMPARE(store.BarSeries1.count(), 1);
    for (const Series& s : store.ChannelSeries)
        QCOMPARE(s.count(), 970);
    const Series& curve = store.ChannelSeries[3];
    QCOMPARE(curve.yValue(0), 12345.0); // raw, header words included
    QCOMPARE(curve.yValue(302), 800.0);
    QCOMPARE(curve.xValue(969), 2.5233729);
    QCOMPARE(store.ChannelSeries[0].yValue(10), -7.0);
}

QTEST_GUILESS_MAIN(TestOscillogram)
#include "tst_oscillogram.moc"
