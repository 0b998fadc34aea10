#include "measure/CurveEnvelope.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace orvex;

namespace {

std::vector<double> noisy(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        y[std::size_t(i)] = std::sin(i * 0.01) + noise(rng);
    return y;
}

CurveEnvelope envelopeOf(const std::vector<double>& y)
{
    CurveEnvelope e;
    for (double v : y)
        e.append(v);
    return e;
}

} // namespace

class TestCurveEnvelope : public QObject
{
    Q_OBJECT

private slots:
    void blockSizes_data()
    {
        QTest::addColumn<double>("perColumn");
        QTest::addColumn<int>("size");
        QTest::newRow("fewer than one") << 0.4 << 1;
        QTest::newRow("one") << 1.0 << 1;
        QTest::newRow("just under two") << 1.99 << 1;
        QTest::newRow("two") << 2.0 << 2;
        QTest::newRow("twenty, an hour of cleaning") << 20.0 << 16;
        QTest::newRow("sixty-four") << 64.0 << 64;
    }
    void blockSizes()
    {
        QFETCH(double, perColumn);
        QFETCH(int, size);
        QCOMPARE(CurveEnvelope::blockSizeFor(perColumn), size);
    }

    // Against every point: the selection keeps the first and last stretch as they are and, of
    // every whole block, exactly its lowest and highest point, in order.
    void selectionKeepsEachBlocksExtremes_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("block");
        QTest::newRow("whole curve, blocks of 16") << 14400 << 0 << 14400 << 16;
        QTest::newRow("a zoomed stretch off the block edges") << 14400 << 1003 << 5011 << 16;
        QTest::newRow("blocks of 1: every point") << 300 << 5 << 290 << 1;
        QTest::newRow("a stretch shorter than a block") << 1000 << 130 << 140 << 64;
        QTest::newRow("blocks larger than the curve has") << 100 << 0 << 100 << 1024;
        QTest::newRow("an odd count, blocks of 8") << 1001 << 0 << 1001 << 8;
        QTest::newRow("range past the end is cut") << 50 << 10 << 80 << 4;
    }
    void selectionKeepsEachBlocksExtremes()
    {
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, block);
        const std::vector<double> y = noisy(count, 3);
        const CurveEnvelope e = envelopeOf(y);
        std::vector<int> got;
        e.select(first, last, block, got);

        last = std::min(last, count);
        int size = 1; // the block size the envelope can give
        while (size * 2 <= block && size * 2 <= count)
            size *= 2;
        std::vector<int> want;
        int i = first;
        for (; i < last && i % size != 0; ++i)
            want.push_back(i);
        for (; i + size <= last; i += size) {
            const auto b = y.begin() + i;
            const int low = int(std::min_element(b, b + size) - y.begin());
            const int high = int(std::max_element(b, b + size) - y.begin());
            want.push_back(std::min(low, high));
            if (low != high)
                want.push_back(std::max(low, high));
        }
        for (; i < last; ++i)
            want.push_back(i);
        QCOMPARE(got, want);
        // Far fewer points than the stretch has, once it holds many large blocks.
        if (size >= 16 && (last - first) / size >= 8)
            QVERIFY(got.size() * 4 < std::size_t(last - first));
    }

    // Appending as the curve grows gives the envelope that the whole curve gives at once.
    void growingEqualsWhole()
    {
        const std::vector<double> y = noisy(5000, 9);
        CurveEnvelope grown;
        std::vector<int> a, b;
        for (std::size_t i = 0; i < y.size(); ++i) {
            grown.append(y[i]);
            if (i % 997 == 0) {
                a.clear();
                grown.select(0, grown.count(), 32, a);
            }
        }
        a.clear();
        grown.select(0, grown.count(), 32, a);
        envelopeOf(y).select(0, int(y.size()), 32, b);
        QCOMPARE(a, b);
        QCOMPARE(grown.count(), 5000);
    }

    // A value that is not a number takes no part in a block's extremes; a block of nothing else
    // still gives a point, so a gap is not closed over.
    void gapsInTheCurve()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const CurveEnvelope e = envelopeOf({nan, 5, 1, nan, nan, nan, nan, nan, 2, 3, 9, 0});
        std::vector<int> got;
        e.select(0, 12, 4, got);
        QCOMPARE(got, (std::vector<int> {1, 2, 4, 10, 11}));
    }

    void clearStartsOver()
    {
        CurveEnvelope e = envelopeOf(noisy(64, 1));
        e.clear();
        for (double v : {3.0, 1.0, 2.0, 4.0})
            e.append(v);
        std::vector<int> got;
        e.select(0, 4, 4, got);
        QCOMPARE(got, (std::vector<int> {1, 3}));
    }
};

QTEST_GUILESS_MAIN(TestCurveEnvelope)
#include "tst_curve_envelope.moc"
