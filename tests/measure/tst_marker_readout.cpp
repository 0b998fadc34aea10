/*
 * Checks how a curve is read at a marker, how the interval between the last two markers is found,
 * and how that interval is written out. The curve and interval functions return an optional, and
 * the tests cover both the values and the cases that must give none. The interval text is checked
 * separately for Russian and English locales.
 */
#include "measure/MarkerReadout.h"

#include <QTest>

#include <limits>

using namespace orvex;

namespace {

// A curve of four points: a rise, a plateau, a fall.
Series curve()
{
    Series s(Series::Kind::Line);
    s.add(1.0, 2.0);
    s.add(2.0, 4.0);
    s.add(3.0, 4.0);
    s.add(4.0, 1.0);
    return s;
}

} // namespace

class TestMarkerReadout : public QObject
{
    Q_OBJECT

private slots:
    // -1 in `value`: the curve has no value there.
    void valueAtAMarker_data()
    {
        QTest::addColumn<Series>("curve");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("value");
        // A quarter of the way from (1, 2) to (2, 4): 2 + 0.25 * 2 = 2.5.
        QTest::newRow("between two points: on the line between them") << curve() << 1.25 << 2.5;
        QTest::newRow("on a point: its own value") << curve() << 2.0 << 4.0;
        QTest::newRow("on the first point") << curve() << 1.0 << 2.0;
        QTest::newRow("on the last point") << curve() << 4.0 << 1.0;
        // Halfway from (3, 4) to (4, 1): 4 - 0.5 * 3 = 2.5.
        QTest::newRow("on the falling part") << curve() << 3.5 << 2.5;
        // The curve is not extended beyond its ends, not even by a thousandth.
        QTest::newRow("before the curve") << curve() << 0.999 << -1.0;
        QTest::newRow("after the curve") << curve() << 4.001 << -1.0;
        QTest::newRow("a channel without a curve") << Series() << 2.0 << -1.0;
        Series one;
        one.add(5, 7);
        QTest::newRow("a one-point curve, on it") << one << 5.0 << 7.0;
        // One point spans no line, so there is a value at its exact x and nowhere beside it.
        QTest::newRow("a one-point curve, beside it") << one << 5.5 << -1.0;
        Series repeated = curve();
        repeated.add(2.0, 6.0); // goes after the first point at x = 2
        QTest::newRow("two points at the marker's x: the later one") << repeated << 2.0 << 6.0;
        // Halfway from (2, 6) to (3, 4) is 5. Starting from the earlier point (2, 4) would give 4
        // instead.
        QTest::newRow("just after them: from the later one on") << repeated << 2.5 << 5.0;
    }
    void valueAtAMarker()
    {
        QFETCH(Series, curve);
        QFETCH(double, x);
        QFETCH(double, value);
        const std::optional<double> v = curveValueAt(curve, x);
        // The sentinel works because the curves in the table have no negative values. A row that
        // expects a real negative value would be taken for "no value" here.
        if (value < 0) {
            QVERIFY(!v);
        } else {
            QVERIFY(v);
            QCOMPARE(*v, value);
        }
    }

    void noValueWhereTheCurveHasNone()
    {
        Series s = curve();
        // The NaN point spoils the whole stretch from x = 4 to x = 5, so both a position inside it
        // and the point itself must give no value.
        s.add(5.0, std::numeric_limits<double>::quiet_NaN());
        QVERIFY(!curveValueAt(s, 4.5));
        QVERIFY(!curveValueAt(s, 5.0));
        // Comparisons with NaN are false, so a plain test for "before the first or after the last
        // point" would let this x through.
        QVERIFY(!curveValueAt(curve(), std::numeric_limits<double>::quiet_NaN()));
    }

    void intervalOfTheLastTwo()
    {
        Series markers(Series::Kind::Points);
        // An interval needs two markers; with none or one the result is empty and must not be
        // dereferenced.
        QVERIFY(!lastMarkerInterval(markers));
        markers.add(1.25, 0);
        QVERIFY(!lastMarkerInterval(markers));
        markers.add(2.0, 0);
        QCOMPARE(*lastMarkerInterval(markers), 0.75);
        // Kept in ascending x, so "the last two" are the two latest in time.
        markers.add(0.5, 0);
        // The marker at 0.5 sorts to the front, so the last two are still 1.25 and 2.0.
        QCOMPARE(*lastMarkerInterval(markers), 0.75);
        markers.add(2.245, 0);
        // 2.245 - 2.0 is not exactly the double 0.245, hence the tolerance.
        QVERIFY(qAbs(*lastMarkerInterval(markers) - 0.245) < 1e-12);
    }

    void deltaText_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("Russian") << 0.245 << "ru_RU" << QStringLiteral("Δt = 0,245 ms");
        QTest::newRow("English") << 0.245 << "en_US" << QStringLiteral("Δt = 0.245 ms");
        QTest::newRow("rounded to the mark's three decimals")
            << 1.23456 << "ru_RU" << QStringLiteral("Δt = 1,235 ms");
        // Three decimals are the maximum: trailing zeros and the separator are dropped.
        QTest::newRow("whole") << 2.0 << "ru_RU" << QStringLiteral("Δt = 2 ms");
        QTest::newRow("none") << 0.0 << "ru_RU" << QStringLiteral("Δt = 0 ms");
    }
    void deltaText()
    {
        QFETCH(double, ms);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(deltaTText(ms, QLocale(locale)), text);
    }
};

QTEST_GUILESS_MAIN(TestMarkerReadout)
#include "tst_marker_readout.moc"
