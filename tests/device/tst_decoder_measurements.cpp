// The input report decoder's data reports: resistances, pulse and cleaning points, oscillograms.

#include "DecoderRig.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace orvex;
using namespace orvex::test;

// Feeds hand-built input reports through a decoder rig and checks what each kind leaves in the
// measurement store. A slot ending in _data fills the table whose rows the slot of the same name
// runs through, and every run builds its own Rig, so nothing carries over between rows. Within a
// run the reports accumulate: earlier ones set up the curves, sums or open oscillogram that later
// ones change, so the feeding order matters. Ignored input is tested as closely as accepted input,
// by showing which fields must stay as they were.
class TestDecoderMeasurements : public QObject
{
    Q_OBJECT

private slots:
    void resistance_data();
    void resistance();
    void pulsePoint_data();
    void pulsePoint();
    void pulseCurveOrderAndBars();
    void cleaningThreeValues();
    void cleaningChannel_data();
    void cleaningChannel();
    void scopeSequence_data();
    void scopeSequence();
    void scopeHeader_data();
    void scopeHeader();
    void scopeCompletesAtExpectedPacket();
    void scopePayloadPlacement();
    void onlyWholeOscillogramsCount_data();
    void onlyWholeOscillogramsCount();
};

// A resistance counts only strictly between 0 and 100: both ends are refused, while the smallest
// denormal and the float just below 100 pass. The NaN rows matter because every ordered comparison
// with NaN is false, so a check phrased as "refuse if <= 0 or >= 100" would let it through.
void TestDecoderMeasurements::resistance_data()
{
    QTest::addColumn<float>("ohms"); // channel 3's value; the others are valid
    QTest::addColumn<bool>("accepted");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("0.0") << 0.0f << false;
    QTest::newRow("-0.0") << -0.0f << false;
    QTest::newRow("100.0") << 100.0f << false;
    QTest::newRow("NaN") << nan << false;
    QTest::newRow("-NaN") << -nan << false;
    QTest::newRow("+inf") << inf << false;
    QTest::newRow("negative") << -5.0f << false;
    QTest::newRow("99.9") << 99.9f << true;
    QTest::newRow("just below 100") << std::nextafter(100.0f, 0.0f) << true;
    QTest::newRow("smallest denormal") << std::numeric_limits<float>::denorm_min() << true;
}

void TestDecoderMeasurements::resistance()
{
    QFETCH(float, ohms);
    QFETCH(bool, accepted);

    Rig rig;
    // The first report gives each channel a known value, so a refused second value can be seen to
    // leave the old one (12 for channel 3) instead of a default.
    rig.feed(resistanceReport({10, 11, 12, 13, 14, 15}));
    rig.feed(resistanceReport({20, 21, ohms, 23, 24, 25}));

    QCOMPARE(rig.calls, Polled);
    QCOMPARE(rig.store->DevicePage, 0);
    // One bad value does not spoil its report: the other five channels still take their new
    // values.
    const std::array<float, 6> expected = {20, 21, accepted ? ohms : 12.0f, 23, 24, 25};
    QCOMPARE(rig.store->ChannelResistance, expected);

    const Series& bars = rig.store->BarSeries1;
    // A refused channel loses its bar even though its old resistance of 12 is kept, so bars stand
    // for what the latest report measured.
    const QStringList labels = accepted ? QStringList {"1", "2", "3", "4", "5", "6"}
                                        : QStringList {"1", "2", "4", "5", "6"};
    QCOMPARE(barLabels(bars), labels);
    for (int i = 0; i < bars.count(); ++i) {
        // Bar position and channel differ once a bar is missing: without channel 3, the bar at
        // position 2 is labelled "4" and belongs to index 3. The label is therefore what leads
        // back to the channel.
        const int c = labels[i].toInt() - 1;
        QCOMPARE(bars.yValue(i), double(expected[std::size_t(c)]));
        QCOMPARE(bars.at(i).colour, rig.store->ChannelSeries[std::size_t(c)].colour());
    }
}

// In byte 1 the low three bits are the channel and a set bit 7 appends, while a clear one starts a
// new curve. 0x7D has bit 7 clear and low bits 101, so it starts a curve on channel 5. The
// expected x is n * 0.0026 (1000 gives 2.6) and y is v / 1000000. A point needs n above 10, so 11
// is the first that yields one.
void TestDecoderMeasurements::pulsePoint_data()
{
    QTest::addColumn<int>("byte1");
    QTest::addColumn<int>("n");
    QTest::addColumn<qint32>("v");
    QTest::addColumn<int>("channel"); // -1: out of range, the measurement is ignored
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<double>("x"); // 0: no point added
    QTest::addColumn<float>("y");

    QTest::newRow("new curve") << 0x00 << 1000 << 2500000 << 0 << true << 2.6 << 2.5f;
    QTest::newRow("append") << 0x83 << 1000 << 2500000 << 3 << false << 2.6 << 2.5f;
    QTest::newRow("unused bits 3-6") << 0x7D << 20 << 1234567 << 5 << true << 0.052 << 1.234567f;
    QTest::newRow("n = 11") << 0x81 << 11 << 1 << 1 << false << 0.0286 << 1e-6f;
    QTest::newRow("n = 32767") << 0x82 << 32767 << -3000000 << 2 << false << 85.1942 << -3.0f;
    // Too small an n refuses the point but not the rest of the report: this row still expects the
    // old curve to be cleared, and the next one expects it to be kept.
    QTest::newRow("new curve, n = 10") << 0x04 << 10 << 2500000 << 4 << true << 0.0 << 0.0f;
    QTest::newRow("append, n = 10") << 0x84 << 10 << 2500000 << 4 << false << 0.0 << 0.0f;
    QTest::newRow("new curve, n < 0") << 0x02 << -500 << 2500000 << 2 << true << 0.0 << 0.0f;
    QTest::newRow("channel 6") << 0x06 << 1000 << 2500000 << -1 << false << 0.0 << 0.0f;
    QTest::newRow("channel 7, append") << 0x87 << 1000 << 2500000 << -1 << false << 0.0 << 0.0f;
}

void TestDecoderMeasurements::pulsePoint()
{
    QFETCH(int, byte1);
    QFETCH(int, n);
    QFETCH(qint32, v);
    QFETCH(int, channel);
    QFETCH(bool, cleared);
    QFETCH(double, x);
    QFETCH(float, y);

    Rig rig;
    MeasurementStore& s = *rig.store;
    // Every channel already has a curve point far to the right and a bar from an earlier pulse.
    for (int c = 0; c < 6; ++c)
        s.ChannelSeries[std::size_t(c)].add(1000, -1);
    // Starting every channel at 0.5 means each has a bar after a rebuild, so a channel wrongly
    // left out or reset shows up. The bar labelled "old" matches no channel and must vanish in
    // that rebuild.
    s.LastPulse = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    s.BarSeries1.addBar(7, QStringLiteral("old"), 1);
    s.CurrentChannel = 1;
    // The expected state is a fresh store plus the fields seeded above, with the page already at 1
    // because even a dropped pulse report switches the page. Any field seeded above has to be
    // copied here too, or the comparison in the dropped case fails.
    MeasurementStore before;
    before.ChannelSeries = s.ChannelSeries;
    before.LastPulse = s.LastPulse;
    before.BarSeries1 = s.BarSeries1;
    before.CurrentChannel = s.CurrentChannel;
    before.DevicePage = 1;

    rig.feed(pulse(byte1, n, v));

    QCOMPARE(rig.calls, Polled);
    QCOMPARE(s.DevicePage, 1);
    // Channels 6 and 7 fit in three bits but do not exist. Such a report is counted as dropped and
    // must not move CurrentChannel, clear a curve or touch the bars.
    if (channel < 0) {
        QCOMPARE(s.DroppedReports, 1u);
        before.DroppedReports = 1;
        QVERIFY(sameStore(s, before));
        return;
    }
    // A valid channel with a refused point is not a dropped report, and it still moves
    // CurrentChannel.
    QCOMPARE(s.DroppedReports, 0u);
    QCOMPARE(s.CurrentChannel, channel);
    const Series& curve = s.ChannelSeries[std::size_t(channel)];
    // The seeded point at x = 1000 lies right of every x in the table, so an appended point must
    // come out in front of it although it arrived later. For the "append" row that gives 2.6,
    // 1000.
    QVector<double> expectedXs;
    if (x != 0)
        expectedXs << x;
    if (!cleared)
        expectedXs << 1000;
    QCOMPARE(curve.count(), int(expectedXs.size()));
    for (int i = 0; i < curve.count(); ++i)
        QCOMPARE(curve.xValue(i), expectedXs[i]);
    for (int c = 0; c < 6; ++c)
        if (c != channel)
            QCOMPARE(s.ChannelSeries[std::size_t(c)].count(), 1);

    if (x == 0) {
        // Rejected point: the bars and pulse figures stay as they were.
        QCOMPARE(s.BarSeries1, before.BarSeries1);
        QCOMPARE(s.LastPulse, before.LastPulse);
        return;
    }
    // QCOMPARE on doubles tolerates only a tiny relative difference, so 1.234567f widened to
    // double does not match the double 1.234567. The row with that value would catch a change of
    // precision.
    QCOMPARE(curve.yValue(0), double(y)); // single precision kept, not the double product
    QCOMPARE(curve.at(0).colour, curve.colour());
    QVERIFY(curve.at(0).label.isEmpty());
    std::array<float, 6> lastPulse = before.LastPulse;
    lastPulse[std::size_t(channel)] = y;
    QCOMPARE(s.LastPulse, lastPulse);
    // Bars rebuilt: one per channel with a positive last pulse, in channel order.
    QStringList labels;
    // For the n = 32767 row the last pulse of index 2 becomes -3, so the labels are 1, 2, 4, 5, 6.
    for (int c = 0; c < 6; ++c)
        if (lastPulse[std::size_t(c)] > 0)
            labels << QString::number(c + 1);
    QCOMPARE(barLabels(s.BarSeries1), labels);
    // A pulse that is not positive has no bar, and indexOf would then give -1, so the height is
    // checked only for a positive y.
    if (y > 0)
        QCOMPARE(s.BarSeries1.yValue(int(labels.indexOf(QString::number(channel + 1)))), double(y));
}

void TestDecoderMeasurements::pulseCurveOrderAndBars()
{
    Rig rig;
    // The largest n comes first, so points kept in arrival order would fail: the x values 7.8,
    // 2.6, 5.2, 5.2 must end up ascending.
    rig.feed(pulse(0x01, 3000, 3000000)); // new curve on channel 1 (index 1)
    rig.feed(pulse(0x81, 1000, 1000000));
    rig.feed(pulse(0x81, 2000, 2000000));
    rig.feed(pulse(0x81, 2000, 2100000)); // equal x goes after the earlier point
    rig.feed(pulse(0x04, 500, 4000000));
    rig.feed(pulse(0x05, 500, -1000000)); // negative pulse time: no bar

    const Series& curve = rig.store->ChannelSeries[1];
    QCOMPARE(curve.count(), 4);
    const double ys[] = {1.0, 2.0, double(2.1f), 3.0};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(curve.yValue(i), ys[i]);
    // The bar shows the pulse received last, not the rightmost point of the curve: channel index 1
    // ends at 2.1 although its curve ends at 3.0.
    QCOMPARE(barLabels(rig.store->BarSeries1), (QStringList {"2", "5"}));
    QCOMPARE(rig.store->BarSeries1.yValue(0), double(2.1f));
    QCOMPARE(rig.store->BarSeries1.yValue(1), 4.0);
    QCOMPARE(rig.store->BarSeries1.at(1).colour, rig.store->ChannelSeries[4].colour());
}

void TestDecoderMeasurements::cleaningThreeValues()
{
    Rig rig;
    // The raw values are scaled by one millionth, so these arrive as 1, 2 and 3.
    for (float v : {1000000.0f, 2000000.0f, 3000000.0f}) {
        rig.feed(cleaning(2, v));
        QCOMPARE(rig.calls, Polled);
    }
    const MeasurementStore& s = *rig.store;
    QCOMPARE(s.DevicePage, 2);
    QCOMPARE(s.CurrentChannel, 2);
    const Series& curve = s.ChannelSeries[2];
    // The first value of a channel is counted and summed but not drawn. The second is drawn at x =
    // 1 and the third at x = 2, hence two points for three values.
    QCOMPARE(curve.count(), 2);
    QCOMPARE(curve.xValue(0), 1.0);
    QCOMPARE(curve.yValue(0), 2.0);
    QCOMPARE(curve.xValue(1), 2.0);
    QCOMPARE(curve.yValue(1), 3.0);
    QCOMPARE(s.CleaningCount[2], 3);
    QCOMPARE(s.CleaningSum[2], 6.0f);
    QCOMPARE(barLabels(s.BarSeries1), QStringList {"3"});
    // The bar is the mean of all values, the undrawn first one included: 6 / 3 = 2.
    QCOMPARE(s.BarSeries1.yValue(0), 2.0);
    QCOMPARE(s.BarSeries1.at(0).colour, s.ChannelSeries[2].colour());
}

// The byte is read as signed and reduced by % 6, whose result in C++ takes the sign of the
// dividend. So 0xFA is -6 and gives 0, which is valid, while 0x80 is -128 and gives -2, which is
// ignored. The -1 in the table stands for any negative remainder.
void TestDecoderMeasurements::cleaningChannel_data()
{
    QTest::addColumn<int>("byte1");
    QTest::addColumn<int>("channel"); // -1: negative remainder, ignored

    QTest::newRow("0") << 0 << 0;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("6 -> 0") << 6 << 0;
    QTest::newRow("8 -> 2") << 8 << 2;
    QTest::newRow("127 -> 1") << 127 << 1;
    QTest::newRow("-6 -> 0") << 0xFA << 0;
    QTest::newRow("-1") << 0xFF << -1;
    QTest::newRow("-128") << 0x80 << -1;
}

void TestDecoderMeasurements::cleaningChannel()
{
    QFETCH(int, byte1);
    QFETCH(int, channel);

    Rig rig;
    rig.store->CurrentChannel = 3;
    rig.feed(cleaning(byte1, 4000000.0f));
    // Two values are needed to see both the single curve point and a mean that differs from either
    // input: (4 + 5) / 2 = 4.5.
    rig.feed(cleaning(byte1, 5000000.0f));

    QCOMPARE(rig.calls, Polled);
    QCOMPARE(rig.store->DevicePage, 2);
    if (channel < 0) {
        QCOMPARE(rig.store->DroppedReports, 2u);
        QCOMPARE(rig.store->CurrentChannel, 3);
        // Apart from the page, the preset channel and the drop count, two ignored reports must
        // leave the store like a new one.
        MeasurementStore untouched;
        untouched.DevicePage = 2;
        untouched.CurrentChannel = 3;
        untouched.DroppedReports = 2;
        QVERIFY(sameStore(*rig.store, untouched));
        return;
    }
    QCOMPARE(rig.store->CurrentChannel, channel);
    std::array<std::int32_t, 6> counts {};
    counts[std::size_t(channel)] = 2;
    QCOMPARE(rig.store->CleaningCount, counts);
    QCOMPARE(rig.store->CleaningSum[std::size_t(channel)], 9.0f);
    QCOMPARE(rig.store->ChannelSeries[std::size_t(channel)].count(), 1);
    QCOMPARE(barLabels(rig.store->BarSeries1), QStringList {QString::number(channel + 1)});
    QCOMPARE(rig.store->BarSeries1.yValue(0), 4.5);
}

// The packet number is the signed byte % 60: 127 gives 7, 0xC4 is -60 and gives 0, and 0x80 is
// -128, whose remainder of -8 is ignored.
void TestDecoderMeasurements::scopeSequence_data()
{
    QTest::addColumn<int>("byte1");
    QTest::addColumn<int>("seq"); // -1: negative remainder, ignored; 0 takes a header

    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("59") << 59 << 59;
    QTest::newRow("60 -> 0") << 60 << 0;
    QTest::newRow("61 -> 1") << 61 << 1;
    QTest::newRow("120 -> 0") << 120 << 0;
    QTest::newRow("127 -> 7") << 127 << 7;
    QTest::newRow("-60 -> 0") << 0xC4 << 0;
    QTest::newRow("-1") << 0xFF << -1;
    QTest::newRow("-128") << 0x80 << -1;
}

void TestDecoderMeasurements::scopeSequence()
{
    QFETCH(int, byte1);
    QFETCH(int, seq);

    Rig rig;
    rig.feed(scopeHeaderReport(0, 4, 30, 2000)); // channel 4, 2000 samples
    // 33 is a number no row produces, so finding it afterwards proves that an ignored packet left
    // ScopeSeq alone.
    rig.store->ScopeSeq = 33;
    rig.feed(scopeHeaderReport(byte1, 1, 50, 1000)); // a header only if it is packet 0

    QCOMPARE(rig.calls, Polled);
    QCOMPARE(rig.store->DevicePage, 8);
    QCOMPARE(int(rig.store->ScopeSeq), seq < 0 ? 33 : seq);
    QCOMPARE(rig.store->DroppedReports, seq < 0 ? 1u : 0u);
    // The second report has the same header-shaped payload in every row. Only as packet 0 may it
    // replace channel, count and window; under any other number those bytes are plain samples and
    // the first header's 4, 2000 and 30 must survive.
    QCOMPARE(rig.store->CurrentChannel, seq == 0 ? 1 : 4);
    QCOMPARE(rig.store->ScopeCount, seq == 0 ? 1000 : 2000);
    QCOMPARE(rig.store->ScopeWindow, seq == 0 ? 50 : 30);
}

// The channel is a signed byte % 6, the window a signed byte kept as it is, and the count a signed
// 16-bit value % 2500, so 32767 becomes 267. The expected packet number is count / 31 + 1 in whole
// numbers: 1000 / 31 is 32, giving 33, and 30 gives 1 while 31 already gives 2. A negative channel
// or count remainder makes the whole header ignored.
void TestDecoderMeasurements::scopeHeader_data()
{
    QTest::addColumn<int>("channelByte");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expChannel"); // -1: header ignored
    QTest::addColumn<int>("expWindow");
    QTest::addColumn<int>("expCount");
    QTest::addColumn<int>("expPackets");

    QTest::newRow("plain") << 3 << 40 << 1000 << 3 << 40 << 1000 << 33;
    QTest::newRow("channel 8 -> 2") << 8 << 40 << 30 << 2 << 40 << 30 << 1;
    QTest::newRow("channel -6 -> 0") << 0xFA << 40 << 31 << 0 << 40 << 31 << 2;
    QTest::newRow("window -1") << 0 << 0xFF << 62 << 0 << -1 << 62 << 3;
    QTest::newRow("count 0") << 5 << 127 << 0 << 5 << 127 << 0 << 1;
    QTest::newRow("count 2499") << 1 << 10 << 2499 << 1 << 10 << 2499 << 81;
    QTest::newRow("count 2500 -> 0") << 1 << 10 << 2500 << 1 << 10 << 0 << 1;
    QTest::newRow("count 32767 -> 267") << 1 << 10 << 32767 << 1 << 10 << 267 << 9;
    QTest::newRow("count -2500 -> 0") << 1 << 10 << -2500 << 1 << 10 << 0 << 1;
    QTest::newRow("count -1") << 1 << 10 << -1 << -1 << 0 << 0 << 0;
    QTest::newRow("channel -1") << 0xFF << 10 << 100 << -1 << 0 << 0 << 0;
    QTest::newRow("channel -128") << 0x80 << 10 << 100 << -1 << 0 << 0 << 0;
}

void TestDecoderMeasurements::scopeHeader()
{
    QFETCH(int, channelByte);
    QFETCH(int, window);
    QFETCH(int, count);
    QFETCH(int, expChannel);

    Rig rig;
    MeasurementStore& s = *rig.store;
    s.ScopeComplete = true;
    // A filler that is neither zero nor payload tells three things apart: samples zeroed by the
    // header, samples written from its payload and samples it must not touch.
    std::fill(s.ScopeBuffer.begin(), s.ScopeBuffer.end(), std::int16_t(0x7777));
    const auto bufferBefore = s.ScopeBuffer;
    rig.feed(scopeHeaderReport(0, channelByte, window, count));

    QCOMPARE(rig.calls, Polled);
    QCOMPARE(s.DevicePage, 8);
    // An ignored header must not zero any samples, nor clear a completion still waiting for
    // analysis.
    if (expChannel < 0) {
        QCOMPARE(s.DroppedReports, 1u);
        QVERIFY(s.ScopeComplete);
        QVERIFY(s.ScopeBuffer == bufferBefore);
        return;
    }
    QCOMPARE(s.CurrentChannel, expChannel);
    QTEST(s.ScopeWindow, "expWindow");
    QCOMPARE(s.ScopeAxisMax, s.ScopeWindow / 10.0);
    QTEST(s.ScopeCount, "expCount");
    QTEST(int(s.ScopeExpectedPackets), "expPackets");
    // A completion that is not analysed yet stays: the header opens the next oscillogram.
    QVERIFY(s.ScopeComplete);
    QVERIFY(s.ScopeInProgress.open);
    QCOMPARE(s.ScopeInProgress.channel, expChannel);
    // Samples below the count are zeroed, then the first 31 take the payload; others untouched.
    for (int c = 0; c < 6; ++c) {
        const std::int16_t* samples = s.scopeChannel(c);
        for (int i = 0; i < ScopeSamplesPerChannel; ++i) {
            // The header's own bytes are stored as samples, low byte first. In the "plain" row
            // sample 0 is 3 | 40 << 8, or 10243, sample 1 is 1000, samples 2 to 30 are 0x1111,
            // samples 31 to 999 are zero and the rest keep the filler. The 31 payload samples are
            // written even when the count is smaller.
            std::int16_t expected = 0x7777;
            if (c == expChannel && i < 31)
                expected = i == 0 ? std::int16_t(channelByte | window << 8)
                    : i == 1      ? std::int16_t(count & 0xFFFF)
                                  : std::int16_t(0x1111);
            else if (c == expChannel && i < s.ScopeCount)
                expected = 0;
            if (samples[i] != expected)
                QFAIL(qPrintable(QStringLiteral("channel %1 sample %2 is %3, expected %4")
                                     .arg(c)
                                     .arg(i)
                                     .arg(samples[i])
                                     .arg(expected)));
        }
    }
}

void TestDecoderMeasurements::scopeCompletesAtExpectedPacket()
{
    Rig rig;
    rig.feed(scopeHeaderReport(0, 2, 40, 1000));
    QCOMPARE(int(rig.store->ScopeExpectedPackets), 33);
    // Packet 32 already carries the last counted sample, number 999, yet completion must wait for
    // packet 33.
    for (int seq = 1; seq <= 32; ++seq) {
        rig.feed(scope(seq));
        QVERIFY2(!rig.store->ScopeComplete, qPrintable(QString::number(seq)));
    }
    rig.feed(scope(33));
    QVERIFY(rig.store->ScopeComplete);
    QCOMPARE(rig.store->CompletedOscillograms, 1u);
    QCOMPARE(rig.store->ScopeTraces[2].count, 1000);
    QVERIFY(!rig.store->ScopeTraces[2].analysed);

    // A header of zero samples never completes, however far the packets go.
    rig.store->ScopeComplete = false; // as the analysis leaves it
    // A count of 0 still gives an expected packet number of 1, as the header table shows, so
    // reaching that number must not be enough to complete.
    rig.feed(scopeHeaderReport(0, 2, 40, 0));
    for (int seq = 1; seq < 60; ++seq)
        rig.feed(scope(seq));
    QVERIFY(!rig.store->ScopeComplete);
    QCOMPARE(rig.store->CompletedOscillograms, 1u);
}

void TestDecoderMeasurements::scopePayloadPlacement()
{
    Rig rig;
    // With 2400 samples, packet 59 (samples 1829 to 1859) lies inside the range the header zeroed,
    // which gives its neighbours a known value.
    rig.feed(scopeHeaderReport(0, 1, 40, 2400));
    rig.feed(pulse(0x04, 5, 0)); // a rejected pulse point still moves CurrentChannel to 4
    QCOMPARE(rig.store->CurrentChannel, 4);
    Report last(scope(59));
    // Each payload byte holds its own index in the report, 2 to 63, so a shift by even one byte
    // shows.
    for (int i = 2; i < 64; ++i)
        last.u8(i, i);
    rig.feed(last);

    // The packet belongs to the oscillogram its header opened, on channel 1.
    const auto* area = reinterpret_cast<const std::uint8_t*>(rig.store->scopeChannel(1));
    for (int i = 0; i < 62; ++i)
        QCOMPARE(int(area[62 * 59 + i]), i + 2);
    // Packet 59 fills bytes 3658 to 3719. The bytes on either side must still be zero, as must
    // byte 62, where the packet 1 that was never sent would start, while byte 61 is the end of the
    // header's payload.
    QCOMPARE(int(area[62 * 59 - 1]), 0);
    QCOMPARE(int(area[62 * 60]), 0);
    QCOMPARE(int(area[62]), 0);
    QCOMPARE(int(area[61]), 0x11);
    // Channel 4 is the current one when the packet arrives, so any byte here would mean that
    // placement followed CurrentChannel instead of the open oscillogram.
    const auto* four = reinterpret_cast<const std::uint8_t*>(rig.store->scopeChannel(4));
    QVERIFY(std::all_of(four, four + ScopeBytesPerChannel, [](std::uint8_t b) { return b == 0; }));
}

// A script of scope packets: "H" a header of channel 3 with 1000 samples (packets 0 ... 33),
// a number a packet, "a-b" packets a to b, "X" the stand let go (check-in).
void TestDecoderMeasurements::onlyWholeOscillogramsCount_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("completed");
    QTest::addColumn<int>("broken");
    QTest::addColumn<int>("stray");

    QTest::newRow("whole") << "H 1-33" << 1 << 0 << 0;
    QTest::newRow("a packet repeated") << "H 1-10 10 11-33" << 1 << 0 << 0;
    QTest::newRow("a packet missing in the middle") << "H 1-16 18-33" << 0 << 1 << 0;
    QTest::newRow("the last packet missing, next header") << "H 1-32 H" << 0 << 1 << 0;
    QTest::newRow("packets before any header") << "1-33" << 0 << 0 << 33;
    QTest::newRow("header lost at a reconnect") << "H 1-10 X 11-33" << 0 << 1 << 23;
    QTest::newRow("packets after a completion") << "H 1-33 20-33" << 1 << 0 << 14;
    QTest::newRow("broken, then whole") << "H 1-5 7-33 H 1-33" << 1 << 1 << 0;
}

void TestDecoderMeasurements::onlyWholeOscillogramsCount()
{
    QFETCH(QString, script);
    Rig rig;
    MeasurementStore& s = *rig.store;
    // Channel 4 already has a whole oscillogram: a broken one must leave it as it is.
    ScopeTrace& earlier = s.ScopeTraces[3];
    // These values differ from anything the scripts send, so a partial overwrite by a broken
    // oscillogram would be noticed.
    earlier.count = 500;
    earlier.analysed = true;
    earlier.opening = 321;
    earlier.raw.fill(77);
    const ScopeTrace before = earlier;

    for (const QString& step : script.split(u' ')) {
        if (step == QLatin1String("H")) {
            rig.feed(scopeHeaderReport(0, 3, 30, 1000));
        } else if (step == QLatin1String("X")) {
            s.abandonOscillogram(true);
        } else {
            // A step without a dash splits into one part that is both first and last, so "10"
            // feeds packet 10 once.
            const QStringList range = step.split(u'-');
            const int first = range.first().toInt();
            for (int seq = first; seq <= range.last().toInt(); ++seq)
                rig.feed(scope(seq, seq));
        }
    }

    QTEST(int(s.CompletedOscillograms), "completed");
    QTEST(int(s.BrokenOscillograms), "broken");
    QTEST(int(s.StrayScopePackets), "stray");
    // Nothing analyses the trace here, so a completion stays flagged even when a header, a break
    // or stray packets surround it.
    QCOMPARE(s.ScopeComplete, s.CompletedOscillograms > 0);
    // Broken and stray packets have counters of their own and must not count as dropped reports as
    // well.
    QCOMPARE(s.DroppedReports, 0u);
    // Samples of an unfinished oscillogram must not reach the trace, nor may its analysis flag be
    // reset: the earlier whole one stays usable.
    if (s.CompletedOscillograms == 0) {
        QCOMPARE(earlier.count, before.count);
        QCOMPARE(earlier.opening, before.opening);
        QVERIFY(earlier.analysed);
        QVERIFY(earlier.raw == before.raw);
        return;
    }
    // The trace holds the whole oscillogram as it came: the header words, then each packet.
    QCOMPARE(earlier.count, 1000);
    QVERIFY(!earlier.analysed);
    // The raw trace keeps the header words in place of the first two samples: channel 3 and window
    // 30 give 3 | 30 << 8, or 7683.
    QCOMPARE(earlier.raw[0], std::int16_t(3 | 30 << 8));
    QCOMPARE(earlier.raw[31], std::int16_t(0x0101)); // packet 1 filled with its number
    // Sample 999 is the eighth of packet 32, which starts at 32 * 31 = 992, and both of its bytes
    // hold 32, or 0x20.
    QCOMPARE(earlier.raw[999], std::int16_t(0x2020)); // packet 32
}

QTEST_GUILESS_MAIN(TestDecoderMeasurements)
#include "tst_decoder_measurements.moc"
