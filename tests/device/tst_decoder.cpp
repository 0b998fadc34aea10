// The input report decoder, by tables of reports and what they must leave in the store.

#include "CaptureFile.h"
#include "DecodeInputReport.h"
#include "LcdCharset.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace orvex;

namespace {

// Records what the decoder asked of the link, in order.
class RecordingHost final : public DecoderHost
{
public:
    QStringList calls;
    QStringList firmwareTexts;

    void restartPollTimer() override { calls << QStringLiteral("timer"); }
    void markLinkAlive() override { calls << QStringLiteral("led"); }
    void sendCommand(std::uint8_t command) override
    {
        calls << QStringLiteral("send %1").arg(command);
    }
    void firmwareMismatch(const QString& text) override
    {
        calls << QStringLiteral("firmware");
        firmwareTexts << text;
    }
};

const QStringList Polled = { "timer", "led", "send 64" };
const QStringList NotPolled = { "timer", "led" };

// Builds one report: byte 0 carries the kind, the rest starts zeroed.
class Report
{
public:
    explicit Report(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    explicit Report(int kind, int size = 64, int byte0Extra = 0)
        : m_bytes(size, '\0')
    {
        if (size > 0)
            m_bytes[0] = char((kind << 1) | byte0Extra);
    }
    Report& u8(int offset, int v)
    {
        m_bytes[offset] = char(v);
        return *this;
    }
    Report& s16(int offset, int v) { return u8(offset, v & 0xFF).u8(offset + 1, (v >> 8) & 0xFF); }
    Report& s32(int offset, qint32 v)
    {
        for (int i = 0; i < 4; ++i)
            u8(offset + i, int((quint32(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Report& f32(int offset, float v)
    {
        qint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return s32(offset, bits);
    }
    operator QByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

QByteArray display(
    int line, const QByteArray& codes, int page, int subPage, int b19, int b20, int busy)
{
    Report r(0, 22, line);
    for (int i = 0; i < 16; ++i)
        r.u8(1 + i, i < codes.size() ? quint8(codes[i]) : 'a');
    return r.u8(17, page).u8(18, subPage).u8(19, b19).u8(20, b20).u8(21, busy);
}

QByteArray resistanceReport(const std::array<float, 6>& ohms)
{
    Report r(1, 25);
    for (int c = 0; c < 6; ++c)
        r.f32(1 + 4 * c, ohms[std::size_t(c)]);
    return r;
}

QByteArray pulse(int byte1, int n, qint32 v)
{
    return Report(2, 8).u8(1, byte1).s16(2, n).s32(4, v);
}

QByteArray cleaning(int byte1, float value)
{
    return Report(3, 6).u8(1, byte1).f32(2, value);
}

QByteArray scope(int seq, int fill = 0)
{
    Report r(9, 64);
    for (int i = 2; i < 64; ++i)
        r.u8(i, fill);
    return r.u8(1, seq);
}

QByteArray scopeHeaderReport(int seq, int channel, int window, int count)
{
    return Report(scope(seq, 0x11)).u8(2, channel).u8(3, window).s16(4, count);
}

struct Rig
{
    std::unique_ptr<MeasurementStore> store = std::make_unique<MeasurementStore>();
    RecordingHost host;

    // Hands the decoder an exactly sized copy, so a sanitizer build catches any over-read.
    void feed(const QByteArray& report)
    {
        host.calls.clear();
        const std::vector<std::uint8_t> bytes(report.begin(), report.end());
        DecodeInputReport(*store, host, bytes);
    }
    std::string state() const { return capture::stateJson(*store); }
};

// The store's figures and series as one comparable text, plus the raw oscillogram.
bool sameStore(const MeasurementStore& a, const MeasurementStore& b)
{
    return capture::stateJson(a) == capture::stateJson(b) && a.ScopeBuffer == b.ScopeBuffer
        && a.ScopeAxisMax == b.ScopeAxisMax;
}

QStringList barLabels(const Series& bars)
{
    QStringList labels;
    for (const SeriesPoint& p : bars.points())
        labels << p.label;
    return labels;
}

} // namespace

class TestDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("OrvexTerminal")); }

    void kinds_data();
    void kinds();
    void shortReports_data();
    void shortReports();
    void charset_data();
    void charset();
    void displayLineEdgeCodes();
    void displayFields_data();
    void displayFields();
    void firmwareGate_data();
    void firmwareGate();
    void firmwareGateStopsDecoding();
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
    void outOfRangePageSnapshots();
};

void TestDecoder::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("polled");
    QTest::addColumn<bool>("onlyPage"); // a kind without a step changes nothing but the page

    QTest::newRow("0 display") << 0 << 3 << false << false;
    QTest::newRow("1 resistance") << 1 << 0 << true << false;
    QTest::newRow("2 pulse point") << 2 << 1 << true << false;
    QTest::newRow("3 cleaning point") << 3 << 2 << true << false;
    QTest::newRow("9 scope packet") << 9 << 8 << true << false;
    for (int k : { 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15 })
        QTest::addRow("%d without step", k) << k << k - 1 << false << true;
}

void TestDecoder::kinds()
{
    QFETCH(int, kind);
    QFETCH(int, page);
    QFETCH(bool, polled);
    QFETCH(bool, onlyPage);

    Rig rig;
    rig.store->DevicePage = 77;
    // Bits 5-7 are not part of the kind; every other byte is busy so a stray step would show.
    Report r(kind, 64, 0xE0);
    for (int i = 1; i < 64; ++i)
        r.u8(i, 0x44);
    r.u8(17, 3);
    rig.feed(r);

    QCOMPARE(rig.host.calls, polled ? Polled : NotPolled);
    QCOMPARE(rig.store->DevicePage, page);
    QCOMPARE(rig.store->DroppedReports, 0u);
    if (onlyPage) {
        MeasurementStore expected;
        expected.DevicePage = page;
        QVERIFY(sameStore(*rig.store, expected));
    }
}

void TestDecoder::shortReports_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("dropped");

    const struct
    {
        const char* name;
        int kind;
        int needed;
    } kinds[] = { { "display", 0, 22 }, { "resistance", 1, 25 }, { "pulse", 2, 8 },
        { "cleaning", 3, 6 }, { "scope", 9, 64 }, { "kind 5", 5, 1 } };
    for (const auto& k : kinds) {
        QTest::addRow("%s, %d bytes", k.name, k.needed - 1) << k.kind << k.needed - 1 << true;
        QTest::addRow("%s, %d bytes", k.name, k.needed) << k.kind << k.needed << false;
    }
    QTest::newRow("scope, 1 byte") << 9 << 1 << true;
    QTest::newRow("empty") << 0 << 0 << true;
}

void TestDecoder::shortReports()
{
    QFETCH(int, kind);
    QFETCH(int, size);
    QFETCH(bool, dropped);

    Rig rig;
    rig.store->DevicePage = 77;
    Report r(kind, size);
    // Plausible content, so that a decoder reading it would change the store.
    for (int i = 1; i < size; ++i)
        r.u8(i, 0x42);
    rig.feed(r);

    QCOMPARE(rig.store->DroppedReports, dropped ? 1u : 0u);
    if (dropped) {
        QCOMPARE(rig.host.calls, NotPolled);
        QCOMPARE(rig.store->DevicePage, 77);
        MeasurementStore expected;
        expected.DevicePage = 77;
        expected.DroppedReports = 1;
        QVERIFY(sameStore(*rig.store, expected));
    } else {
        QVERIFY(rig.store->DevicePage != 77);
    }
}

void TestDecoder::charset_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("expected"); // one character per code, from `first` on

    // The rows follow each other without a gap and end at 0xFF.
    int next = 0;
    auto row = [&next](const char* name, int first, const QString& expected) {
        QVERIFY2(first == next, name);
        next = first + int(expected.size());
        QTest::newRow(name) << first << expected;
    };

    auto ascii = [] {
        QString s;
        for (int c = 0x22; c <= 0x7F; ++c)
            s += QChar(c);
        return s;
    };
    row("00-05 hyphen", 0x00, QString(6, u'-'));
    row("06-21 space", 0x06, QString(0x1C, u' '));
    row("22-7F ascii", 0x22, ascii());
    row("80-9F space", 0x80, QString(0x20, u' '));
    row("A0-AF", 0xA0, QStringLiteral("БГЁЖЗИЙЛПУФЧШЬЫЭ"));
    row("B0-BF", 0xB0, QStringLiteral("ЮЯбвгёжзийклмнпт"));
    row("C0-C7", 0xC0, QStringLiteral("чшъыьэюя"));
    row("C8-DF cp1251", 0xC8, QStringLiteral("ИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"));
    row("E0-E6", 0xE0, QStringLiteral("ДЦЩдфцщ"));
    row("E7-FF cp1251", 0xE7, QStringLiteral("зийклмнопрстуфхцчшщъыьэюя"));
    QCOMPARE(next, 256);
}

void TestDecoder::charset()
{
    QFETCH(int, first);
    QFETCH(QString, expected);

    for (int i = 0; i < expected.size(); ++i) {
        const int code = first + i;
        if (LcdCharset(std::uint8_t(code)) != expected[i])
            QFAIL(qPrintable(QStringLiteral("code 0x%1 gives '%2', expected '%3'")
                                 .arg(code, 2, 16, QChar(u'0'))
                                 .arg(LcdCharset(std::uint8_t(code)))
                                 .arg(expected[i])));
    }
    // The same codes through a display report: a line is 16 of them, each mapped alike.
    for (int start = 0; start < expected.size(); start += 16) {
        QByteArray codes;
        for (int i = 0; i < 16; ++i)
            codes += char(first + (start + i) % expected.size());
        Rig rig;
        rig.feed(display(1, codes, 0, 0, 0, 0, 0));
        QString line;
        for (int i = 0; i < 16; ++i)
            line += expected[(start + i) % expected.size()];
        QCOMPARE(rig.store->LcdLines[1], line);
    }
}

void TestDecoder::displayLineEdgeCodes()
{
    Rig rig;
    const QByteArray codes("\x00\x21\xA0\xC8\xE6"
                           "Ab9\x7F\x80\x05\x06\xFF\xE7\xBF\xC7",
        16);
    rig.feed(display(1, codes, 0, 0, 0, 0, 0));
    QCOMPARE(rig.store->LcdLines[1], QStringLiteral("- БИщAb9\x7F - язтя"));
    QCOMPARE(rig.store->LcdLines[1].size(), 16);
    QVERIFY(rig.store->LcdLines[0].isEmpty());
}

void TestDecoder::displayFields_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("subPage");
    QTest::addColumn<int>("b19");
    QTest::addColumn<int>("b20");
    QTest::addColumn<int>("busy");
    QTest::addColumn<int>("expPage");
    QTest::addColumn<int>("expSubPage");
    QTest::addColumn<int>("expBusy");
    QTest::addColumn<int>("expKeypad");
    QTest::addColumn<int>("expMinor");

    // Upper line: bytes 19 and 20 are a value the terminal ignores; keypad stays 6, minor unknown.
    QTest::newRow("upper") << 1 << 2 << 1 << 0x34 << 0x12 << 0 << 2 << 1 << 0 << 6 << -1;
    QTest::newRow("upper, minor byte 0") << 1 << 8 << 0 << 0 << 0 << 1 << 8 << 0 << 1 << 6 << -1;
    QTest::newRow("lower") << 0 << 1 << 3 << 7 << 4 << 0 << 1 << 3 << 0 << 4 << 7;
    QTest::newRow("lower, unsigned bytes")
        << 0 << 0 << 0 << 0xF0 << 0xFE << 0 << 0 << 0 << 0 << 0xFE << 0xF0;
    QTest::newRow("signed page, sub-page, busy")
        << 0 << 0xFF << 0x80 << 5 << 6 << 0xFE << -1 << -128 << -2 << 6 << 5;
    QTest::newRow("page 127") << 1 << 0x7F << 0x7F << 0 << 0 << 0x7F << 127 << 127 << 127 << 6
                              << -1;
}

void TestDecoder::displayFields()
{
    QFETCH(int, line);
    QFETCH(int, page);
    QFETCH(int, subPage);
    QFETCH(int, b19);
    QFETCH(int, b20);
    QFETCH(int, busy);

    Rig rig;
    rig.store->LcdLines = { QStringLiteral("old lower"), QStringLiteral("old upper") };
    rig.feed(display(line, "0123456789abcdef", page, subPage, b19, b20, busy));

    QCOMPARE(rig.host.calls, NotPolled);
    QCOMPARE(rig.store->LcdLines[std::size_t(line)], QStringLiteral("0123456789abcdef"));
    QCOMPARE(rig.store->LcdLines[std::size_t(1 - line)],
        line ? QStringLiteral("old lower") : QStringLiteral("old upper"));
    QTEST(rig.store->DevicePage, "expPage");
    QTEST(rig.store->DeviceSubPage, "expSubPage");
    QTEST(rig.store->DeviceBusy, "expBusy");
    QTEST(int(rig.store->KeypadLayout), "expKeypad");
    QTEST(rig.store->FirmwareMinor, "expMinor");
    QVERIFY(rig.store->FirmwareGate.isEmpty());
}

void TestDecoder::firmwareGate_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("text"); // empty: the gate lets it pass

    const QString six4 = QStringLiteral("             \"OrvexTerminal\"\n"
                                        "\n"
                                        "Версия модуля \"Orvex\" 6.4\n"
                                        "требуется  6.5");
    QTest::newRow("lower 4") << 0 << 4 << six4;
    QTest::newRow("lower 0") << 0 << 0 << QString(six4).replace("6.4", "6.0");
    QTest::newRow("lower 5") << 0 << 5 << QString();
    QTest::newRow("lower 200") << 0 << 200 << QString();
    QTest::newRow("lower 255") << 0 << 255 << QString();
    QTest::newRow("upper 0") << 1 << 0 << QString();
    QTest::newRow("upper 4") << 1 << 4 << QString();
}

void TestDecoder::firmwareGate()
{
    QFETCH(int, line);
    QFETCH(int, minor);
    QFETCH(QString, text);

    Rig rig;
    rig.feed(display(line, "firmware", 2, 0, minor, 6, 0));
    if (text.isEmpty()) {
        QCOMPARE(rig.host.calls, NotPolled);
        QVERIFY(rig.store->FirmwareGate.isEmpty());
        return;
    }
    QCOMPARE(rig.host.calls, NotPolled + QStringList { "firmware" });
    QCOMPARE(rig.host.firmwareTexts, QStringList { text });
    QCOMPARE(rig.store->FirmwareGate, text);
    QCOMPARE(text.split(u'\n').size(), 4);
}

void TestDecoder::firmwareGateStopsDecoding()
{
    Rig rig;
    rig.feed(display(0, "old", 1, 0, 4, 6, 0));
    QVERIFY(!rig.store->FirmwareGate.isEmpty());
    const std::string tripped = rig.state();

    const QByteArray later[] = { resistanceReport({ 1, 2, 3, 4, 5, 6 }), pulse(0, 500, 1000000),
        scopeHeaderReport(0, 1, 50, 1000), Report(5, 1), display(0, "new", 3, 0, 9, 6, 0),
        QByteArray() };
    for (const QByteArray& r : later) {
        rig.feed(r);
        QCOMPARE(rig.host.calls, QStringList());
    }
    QCOMPARE(rig.state(), tripped);
}

void TestDecoder::resistance_data()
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

void TestDecoder::resistance()
{
    QFETCH(float, ohms);
    QFETCH(bool, accepted);

    Rig rig;
    rig.feed(resistanceReport({ 10, 11, 12, 13, 14, 15 }));
    rig.feed(resistanceReport({ 20, 21, ohms, 23, 24, 25 }));

    QCOMPARE(rig.host.calls, Polled);
    QCOMPARE(rig.store->DevicePage, 0);
    const std::array<float, 6> expected = { 20, 21, accepted ? ohms : 12.0f, 23, 24, 25 };
    QCOMPARE(rig.store->ChannelResistance, expected);

    const Series& bars = rig.store->BarSeries1;
    const QStringList labels = accepted ? QStringList { "1", "2", "3", "4", "5", "6" }
                                        : QStringList { "1", "2", "4", "5", "6" };
    QCOMPARE(barLabels(bars), labels);
    for (int i = 0; i < bars.count(); ++i) {
        const int c = labels[i].toInt() - 1;
        QCOMPARE(bars.yValue(i), double(expected[std::size_t(c)]));
        QCOMPARE(bars.at(i).colour, rig.store->ChannelSeries[std::size_t(c)].colour());
    }
}

void TestDecoder::pulsePoint_data()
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
    QTest::newRow("new curve, n = 10") << 0x04 << 10 << 2500000 << 4 << true << 0.0 << 0.0f;
    QTest::newRow("append, n = 10") << 0x84 << 10 << 2500000 << 4 << false << 0.0 << 0.0f;
    QTest::newRow("new curve, n < 0") << 0x02 << -500 << 2500000 << 2 << true << 0.0 << 0.0f;
    QTest::newRow("channel 6") << 0x06 << 1000 << 2500000 << -1 << false << 0.0 << 0.0f;
    QTest::newRow("channel 7, append") << 0x87 << 1000 << 2500000 << -1 << false << 0.0 << 0.0f;
}

void TestDecoder::pulsePoint()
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
    s.LastPulse = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    s.BarSeries1.addBar(7, QStringLiteral("old"), 1);
    s.CurrentChannel = 1;
    MeasurementStore before;
    before.ChannelSeries = s.ChannelSeries;
    before.LastPulse = s.LastPulse;
    before.BarSeries1 = s.BarSeries1;
    before.CurrentChannel = s.CurrentChannel;
    before.DevicePage = 1;

    rig.feed(pulse(byte1, n, v));

    QCOMPARE(rig.host.calls, Polled);
    QCOMPARE(s.DevicePage, 1);
    if (channel < 0) {
        QCOMPARE(s.DroppedReports, 1u);
        before.DroppedReports = 1;
        QVERIFY(sameStore(s, before));
        return;
    }
    QCOMPARE(s.DroppedReports, 0u);
    QCOMPARE(s.CurrentChannel, channel);
    const Series& curve = s.ChannelSeries[std::size_t(channel)];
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
    QCOMPARE(curve.yValue(0), double(y)); // single precision kept, not the double product
    QCOMPARE(curve.at(0).colour, curve.colour());
    QVERIFY(curve.at(0).label.isEmpty());
    std::array<float, 6> lastPulse = before.LastPulse;
    lastPulse[std::size_t(channel)] = y;
    QCOMPARE(s.LastPulse, lastPulse);
    // Bars rebuilt: one per channel with a positive last pulse, in channel order.
    QStringList labels;
    for (int c = 0; c < 6; ++c)
        if (lastPulse[std::size_t(c)] > 0)
            labels << QString::number(c + 1);
    QCOMPARE(barLabels(s.BarSeries1), labels);
    if (y > 0)
        QCOMPARE(s.BarSeries1.yValue(int(labels.indexOf(QString::number(channel + 1)))), double(y));
}

void TestDecoder::pulseCurveOrderAndBars()
{
    Rig rig;
    rig.feed(pulse(0x01, 3000, 3000000)); // new curve on channel 1 (index 1)
    rig.feed(pulse(0x81, 1000, 1000000));
    rig.feed(pulse(0x81, 2000, 2000000));
    rig.feed(pulse(0x81, 2000, 2100000)); // equal x goes after the earlier point
    rig.feed(pulse(0x04, 500, 4000000));
    rig.feed(pulse(0x05, 500, -1000000)); // negative pulse time: no bar

    const Series& curve = rig.store->ChannelSeries[1];
    QCOMPARE(curve.count(), 4);
    const double ys[] = { 1.0, 2.0, double(2.1f), 3.0 };
    for (int i = 0; i < 4; ++i)
        QCOMPARE(curve.yValue(i), ys[i]);
    QCOMPARE(barLabels(rig.store->BarSeries1), (QStringList { "2", "5" }));
    QCOMPARE(rig.store->BarSeries1.yValue(0), double(2.1f));
    QCOMPARE(rig.store->BarSeries1.yValue(1), 4.0);
    QCOMPARE(rig.store->BarSeries1.at(1).colour, rig.store->ChannelSeries[4].colour());
}

void TestDecoder::cleaningThreeValues()
{
    Rig rig;
    for (float v : { 1000000.0f, 2000000.0f, 3000000.0f }) {
        rig.feed(cleaning(2, v));
        QCOMPARE(rig.host.calls, Polled);
    }
    const MeasurementStore& s = *rig.store;
    QCOMPARE(s.DevicePage, 2);
    QCOMPARE(s.CurrentChannel, 2);
    const Series& curve = s.ChannelSeries[2];
    QCOMPARE(curve.count(), 2);
    QCOMPARE(curve.xValue(0), 1.0);
    QCOMPARE(curve.yValue(0), 2.0);
    QCOMPARE(curve.xValue(1), 2.0);
    QCOMPARE(curve.yValue(1), 3.0);
    QCOMPARE(s.CleaningCount[2], 3);
    QCOMPARE(s.CleaningSum[2], 6.0f);
    QCOMPARE(barLabels(s.BarSeries1), QStringList { "3" });
    QCOMPARE(s.BarSeries1.yValue(0), 2.0);
    QCOMPARE(s.BarSeries1.at(0).colour, s.ChannelSeries[2].colour());
}

void TestDecoder::cleaningChannel_data()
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

void TestDecoder::cleaningChannel()
{
    QFETCH(int, byte1);
    QFETCH(int, channel);

    Rig rig;
    rig.store->CurrentChannel = 3;
    rig.feed(cleaning(byte1, 4000000.0f));
    rig.feed(cleaning(byte1, 5000000.0f));

    QCOMPARE(rig.host.calls, Polled);
    QCOMPARE(rig.store->DevicePage, 2);
    if (channel < 0) {
        QCOMPARE(rig.store->DroppedReports, 2u);
        QCOMPARE(rig.store->CurrentChannel, 3);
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
    QCOMPARE(barLabels(rig.store->BarSeries1), QStringList { QString::number(channel + 1) });
    QCOMPARE(rig.store->BarSeries1.yValue(0), 4.5);
}

void TestDecoder::scopeSequence_data()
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

void TestDecoder::scopeSequence()
{
    QFETCH(int, byte1);
    QFETCH(int, seq);

    Rig rig;
    rig.feed(scopeHeaderReport(0, 4, 30, 2000)); // channel 4, 2000 samples
    rig.store->ScopeSeq = 33;
    rig.feed(scopeHeaderReport(byte1, 1, 50, 1000)); // a header only if it is packet 0

    QCOMPARE(rig.host.calls, Polled);
    QCOMPARE(rig.store->DevicePage, 8);
    QCOMPARE(int(rig.store->ScopeSeq), seq < 0 ? 33 : seq);
    QCOMPARE(rig.store->DroppedReports, seq < 0 ? 1u : 0u);
    QCOMPARE(rig.store->CurrentChannel, seq == 0 ? 1 : 4);
    QCOMPARE(rig.store->ScopeCount, seq == 0 ? 1000 : 2000);
    QCOMPARE(rig.store->ScopeWindow, seq == 0 ? 50 : 30);
}

void TestDecoder::scopeHeader_data()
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

void TestDecoder::scopeHeader()
{
    QFETCH(int, channelByte);
    QFETCH(int, window);
    QFETCH(int, count);
    QFETCH(int, expChannel);

    Rig rig;
    MeasurementStore& s = *rig.store;
    s.ScopeComplete = true;
    std::fill(s.ScopeBuffer.begin(), s.ScopeBuffer.end(), std::int16_t(0x7777));
    const auto bufferBefore = s.ScopeBuffer;
    rig.feed(scopeHeaderReport(0, channelByte, window, count));

    QCOMPARE(rig.host.calls, Polled);
    QCOMPARE(s.DevicePage, 8);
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
    QVERIFY(!s.ScopeComplete);
    // Samples below the count are zeroed, then the first 31 take the payload; others untouched.
    for (int c = 0; c < 6; ++c) {
        const std::int16_t* samples = s.scopeChannel(c);
        for (int i = 0; i < ScopeSamplesPerChannel; ++i) {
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

void TestDecoder::scopeCompletesAtExpectedPacket()
{
    Rig rig;
    rig.feed(scopeHeaderReport(0, 2, 40, 1000));
    QCOMPARE(int(rig.store->ScopeExpectedPackets), 33);
    for (int seq = 1; seq <= 32; ++seq) {
        rig.feed(scope(seq));
        QVERIFY2(!rig.store->ScopeComplete, qPrintable(QString::number(seq)));
    }
    rig.feed(scope(33));
    QVERIFY(rig.store->ScopeComplete);

    // A header of zero samples never completes, however far the packets go.
    rig.feed(scopeHeaderReport(0, 2, 40, 0));
    for (int seq = 1; seq < 60; ++seq)
        rig.feed(scope(seq));
    QVERIFY(!rig.store->ScopeComplete);
}

void TestDecoder::scopePayloadPlacement()
{
    Rig rig;
    rig.feed(scopeHeaderReport(0, 1, 40, 2400));
    rig.feed(pulse(0x04, 5, 0)); // a rejected pulse point still moves CurrentChannel to 4
    Report last(scope(59));
    for (int i = 2; i < 64; ++i)
        last.u8(i, i);
    rig.feed(last);

    const auto* area = reinterpret_cast<const std::uint8_t*>(rig.store->scopeChannel(4));
    for (int i = 0; i < 62; ++i)
        QCOMPARE(int(area[62 * 59 + i]), i + 2);
    QCOMPARE(int(area[62 * 59 - 1]), 0);
    QCOMPARE(int(area[62 * 60]), 0);
    // Channel 1 holds only its header packet.
    const auto* one = reinterpret_cast<const std::uint8_t*>(rig.store->scopeChannel(1));
    QCOMPARE(int(one[62]), 0);
    QCOMPARE(int(one[61]), 0x11);
}

void TestDecoder::outOfRangePageSnapshots()
{
    Rig rig;
    rig.feed(pulse(0x00, 1000, 1000000));
    rig.feed(display(1, "negative page", 0xF0, 0, 0, 0, 0));
    QCOMPARE(rig.store->DevicePage, -16);
    rig.store->SaveModeSnapshot();
    rig.store->RestoreModeSnapshot();
    QCOMPARE(rig.store->ChannelSeries[0].count(), 1);
    for (int p = 0; p < ModeSnapshots::PageCount; ++p)
        QVERIFY(!rig.store->Snapshots.line(p, 0));
}

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
