#include "TraceMaker.h"
#include "verdict/OpeningDetector.h"

#include <QTest>

using namespace orvex;
using orvex::test::TraceShape;

Q_DECLARE_METATYPE(orvex::test::TraceShape)

class TestOpeningDetector : public QObject
{
    Q_OBJECT

private slots:
    void knownOpenings_data();
    void knownOpenings();
    void noDip_data();
    void noDip();
    void valleyBetweenSamples();
    void globalMinimumAtTheEnd();
    void barMethodOnAStoredCurve();
    void tooShort();
};

void TestOpeningDetector::knownOpenings_data()
{
    QTest::addColumn<TraceShape>("shape");
    QTest::addColumn<double>("tolerance"); // ms

    TraceShape s;
    QTest::newRow("clean, 2 ms") << s << 0.01;
    s.dipMs = 1.0;
    s.dipDepth = 0.6; // the rise is steep this early: a dip has to be deeper to show
    QTest::newRow("clean, early") << s << 0.01;
    s.dipDepth = 0.3;
    s.dipMs = 5.5;
    QTest::newRow("clean, late") << s << 0.01;
    s.dipMs = 2.5;
    s.dipDepth = 0.6;
    s.dipWidth = 0.3;
    QTest::newRow("deep and wide") << s << 0.01;
    s = TraceShape();
    s.noise = 0.02;
    QTest::newRow("noise of two ADC steps") << s << 0.03;
    s.noise = 0.04;
    s.seed = 11;
    QTest::newRow("noise of four ADC steps") << s << 0.05;
    s = TraceShape();
    s.ripple = 0.03;
    QTest::newRow("PWM-like ripple") << s << 0.04;
    s.ripple = 0.05;
    s.ripplePeriod = 0.1; // passes the smoothing: counted as noise, so the dip must be deep
    s.noise = 0.01;
    s.dipDepth = 0.6;
    s.dipWidth = 0.2;
    QTest::newRow("slower ripple with noise") << s << 0.06;
    s = TraceShape();
    s.dipDepth = 0.1; // ten ADC steps, narrow, noiseless
    s.dipWidth = 0.04;
    QTest::newRow("shallow but clean") << s << 0.02;
}

void TestOpeningDetector::knownOpenings()
{
    QFETCH(TraceShape, shape);
    QFETCH(double, tolerance);
    const CurvePoints c = shape.curve();
    const OpeningDetection d
        = detectOpening(c.x.data(), c.y.data(), int(c.x.size()), ScopeCurrentScale);
    QVERIFY(d.found);
    QVERIFY2(std::abs(d.openingMs - shape.trueOpening()) <= tolerance,
        qPrintable(
            QStringLiteral("found %1 ms, true %2 ms").arg(d.openingMs).arg(shape.trueOpening())));
    QVERIFY(d.depth() > 0);
    QVERIFY(d.depth() <= shape.dipDepth + 4 * shape.noise + ScopeCurrentScale);
    QVERIFY(d.depth() >= 3 * ScopeCurrentScale);
    QVERIFY(d.depth() >= 3 * d.noise);
}

void TestOpeningDetector::noDip_data()
{
    QTest::addColumn<TraceShape>("shape");

    TraceShape s;
    s.dipMs = 0;
    QTest::newRow("stuck, clean") << s;
    s.noise = 0.03;
    QTest::newRow("stuck, noisy") << s;
    s.noise = 0;
    s.ripple = 0.03;
    QTest::newRow("stuck, PWM-like ripple") << s;
    s = TraceShape();
    s.dipDepth = 0.02; // two ADC steps: below the three needed
    s.dipWidth = 0.05;
    QTest::newRow("dip of two ADC steps") << s;
    s = TraceShape();
    s.dipDepth = 0.05;
    s.noise = 0.04;
    QTest::newRow("dip drowned in noise") << s;
    s = TraceShape();
    s.dipMs = 0;
    s.fallFromMs = 7.0;
    QTest::newRow("stuck, falling at the end") << s;
}

void TestOpeningDetector::noDip()
{
    QFETCH(TraceShape, shape);
    const CurvePoints c = shape.curve();
    const OpeningDetection d
        = detectOpening(c.x.data(), c.y.data(), int(c.x.size()), ScopeCurrentScale);
    QVERIFY2(!d.found, qPrintable(QStringLiteral("found a dip at %1 ms").arg(d.openingMs)));
}

// A valley halfway between two samples is placed between them, not on either: a bell on a
// plateau, centred between samples 800 and 801.
void TestOpeningDetector::valleyBetweenSamples()
{
    const double centre = 0.5 * (scopeSampleTime(800) + scopeSampleTime(801));
    CurvePoints c;
    for (int m = 0; m < 2000; ++m) {
        const double t = scopeSampleTime(m);
        c.x.push_back(t);
        c.y.push_back(
            std::min(2.0, 2.0 * t / 1.5) - 0.5 * std::exp(-0.5 * std::pow((t - centre) / 0.1, 2)));
    }
    const OpeningDetection d
        = detectOpening(c.x.data(), c.y.data(), int(c.x.size()), ScopeCurrentScale);
    QVERIFY(d.found);
    const double step = scopeSampleTime(1);
    QVERIFY2(std::abs(d.openingMs - centre) < 0.2 * step, qPrintable(QString::number(d.openingMs)));
    QVERIFY(std::abs(d.openingMs - scopeSampleTime(800)) > 0.3 * step);
    QVERIFY(std::abs(d.openingMs - scopeSampleTime(801)) > 0.3 * step);
    QVERIFY(std::abs(d.valley - 1.5) < 0.01);
    QVERIFY(std::abs(d.peak - 2.0) < 0.01);
}

// The current falls away at the end of the window, below the dip: the bar's global minimum
// lands there, the detector stays on the armature's dip.
void TestOpeningDetector::globalMinimumAtTheEnd()
{
    TraceShape s;
    s.fallFromMs = 7.0;
    const CurvePoints c = s.curve();
    const int n = int(c.x.size());
    const OpeningDetection d = detectOpening(c.x.data(), c.y.data(), n, ScopeCurrentScale);
    QVERIFY(d.found);
    QVERIFY(std::abs(d.openingMs - s.trueOpening()) <= 0.01);
    const auto bar = barOpeningMs(c.x.data(), c.y.data(), n);
    QVERIFY(bar.has_value());
    QVERIFY2(*bar > 7.0, qPrintable(QString::number(*bar)));
}

// The bar's search on a stored curve (the oscillogram less its last 30 samples) gives the
// bar the terminal showed for the same oscillogram.
void TestOpeningDetector::barMethodOnAStoredCurve()
{
    const TraceShape s;
    const int total = 2400;
    std::vector<std::int16_t> raw(static_cast<std::size_t>(total));
    for (int m = 0; m < total; ++m)
        raw[std::size_t(m)]
            = std::int16_t(std::lround(s.clean(scopeSampleTime(m)) / ScopeCurrentScale));
    int peak = FindScopePeak(raw.data(), total);
    QVERIFY(peak != 0);
    const int dip = FindScopeDip(raw.data(), total, peak);
    CurvePoints c;
    for (int m = 0; m < total - 30; ++m) {
        c.x.push_back(scopeSampleTime(m));
        c.y.push_back(raw[std::size_t(m)] * ScopeCurrentScale);
    }
    const auto bar = barOpeningMs(c.x.data(), c.y.data(), int(c.x.size()));
    QVERIFY(bar.has_value());
    QCOMPARE(*bar, scopeSampleTime(dip));
    // All zero: no peak, no bar.
    std::fill(c.y.begin(), c.y.end(), 0.0);
    QVERIFY(!barOpeningMs(c.x.data(), c.y.data(), int(c.x.size())).has_value());
}

void TestOpeningDetector::tooShort()
{
    const double t[3] = {0, 0.1, 0.2};
    const double i[3] = {0, 1, 0};
    QVERIFY(!detectOpening(t, i, 3, ScopeCurrentScale).found);
    QVERIFY(!detectOpening(t, i, 0, ScopeCurrentScale).found);
    QVERIFY(!barOpeningMs(t, i, 0).has_value());
}

QTEST_APPLESS_MAIN(TestOpeningDetector)
#include "tst_opening_detector.moc"
