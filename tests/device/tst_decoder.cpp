// The input report decoder: report kinds, framing, the display line and the firmware gate.

#include "DecoderRig.h"
#include "device/LcdCharset.h"
#include "measure/InputReportSteps.h"

#include <QCoreApplication>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// Builds raw input reports and checks what the decoder makes of them, first as a parsed value and
// then as changes to a MeasurementStore. The parse tests call parseInputReport directly, one test
// calls applyReport with its own step listener, and most others feed a fresh Rig, then look at its
// store and its list of calls. Each slot ending in _data fills the table that its namesake reads
// with QFETCH, so column names and types must agree on both sides. The metatype declaration lets a
// ParsedReport be such a column.
Q_DECLARE_METATYPE(orvex::ParsedReport)

namespace {

// Fills the whole payload with one byte; the rows for header packets then overwrite the first four
// bytes, because the payload keeps the raw header beside the decoded fields.
report::ScopePacket scopeValue(int seq, int channel, int window, int count, int fill)
{
    report::ScopePacket p {.seq = seq, .channel = channel, .window = window, .count = count};
    p.payload.fill(std::uint8_t(fill));
    return p;
}

// At the page step, the store must hold the new page and nothing of the report's data yet.
class PageStepCheck final : public InputReportSteps
{
public:
    // Copies the store as it is now, so construct this after the store is set up. The store must
    // outlive the check, which holds a reference to it.
    PageStepCheck(const MeasurementStore& store, int page)
        : m_store(store)
        , m_expected(std::make_unique<MeasurementStore>())
    {
        *m_expected = store;
        m_expected->DevicePage = page;
    }
    void pageReported() override
    {
        ++pages;
        // The comparison has to happen inside the callback: once applyReport returns, the report's
        // data is in the store too and the order can no longer be seen.
        sawOnlyThePage = m_store == *m_expected;
    }
    void reportDecoded() override { ++decoded; }
    int pages = 0;
    int decoded = 0;
    // Starts false, so a page step that is not called fails the test as well.
    bool sawOnlyThePage = false;

private:
    const MeasurementStore& m_store;
    std::unique_ptr<MeasurementStore> m_expected;
};

} // namespace

class TestDecoder : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots. The text expected by firmwareGate_data contains
    // this name, so the two must change together.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("OrvexTerminal")); }

    void parsedValues_data();
    void parsedValues();
    void pageStepComesBetweenPageAndData_data();
    void pageStepComesBetweenPageAndData();
    void firmwareTextNamesTheGivenTitle();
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
    void outOfRangePageSnapshots();
};

void TestDecoder::parsedValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ParsedReport>("expected");
    QTest::addColumn<int>("page"); // the data page, -1 for none
    QTest::addColumn<bool>("polls");

    using namespace report;
    // The alternative is wrapped in ParsedReport because QTest takes a value's type from the
    // argument and requires it to match the column's.
    QTest::newRow("empty") << QByteArray() << ParsedReport(Malformed {}) << -1 << false;
    QTest::newRow("pulse, 7 bytes")
        << QByteArray(Report(2, 7)) << ParsedReport(Malformed {}) << -1 << false;
    // The helper takes bytes 19 and 20 before busy, while DisplayLine holds busy first: 7, 4, 2
    // goes in and 2, 7, 4 comes out. The page a display report names is not a data page, hence -1.
    QTest::newRow("display, lower")
        << display(0, "0123456789abcdef", 3, 1, 7, 4, 2)
        << ParsedReport(DisplayLine {0, QStringLiteral("0123456789abcdef"), 3, 1, 2, 7, 4}) << -1
        << false;
    // Page, sub-page and busy are signed bytes, so 0xFF, 0x80 and 0xFE read as -1, -128 and -2.
    // Bytes 19 and 20 stay unsigned.
    QTest::newRow("display, upper, signed bytes")
        << display(1, "ABCDEFGHIJKLMNOP", 0xFF, 0x80, 0xF0, 0xFE, 0xFE)
        << ParsedReport(
               DisplayLine {1, QStringLiteral("ABCDEFGHIJKLMNOP"), -1, -128, -2, 0xF0, 0xFE})
        << -1 << false;
    QTest::newRow("resistance") << resistanceReport({1.5f, 2, 0, -4, 99.5f, 150})
                                << ParsedReport(Resistance {{1.5f, 2, 0, -4, 99.5f, 150}}) << 0
                                << true;
    // Bit 7 of the channel byte means continued and the low three bits are the channel: 0x83 gives
    // channel 3, continued. The value is sent in millionths, so 2500000 becomes 2.5.
    QTest::newRow("pulse, continued")
        << pulse(0x83, 500, 2500000) << ParsedReport(PulsePoint {3, true, 500, 2.5f}) << 1 << true;
    // 0x0F has bit 7 clear and its low three bits give 7; bit 3 has no effect.
    QTest::newRow("pulse, channel 7 anew")
        << pulse(0x0F, -2, -1000000) << ParsedReport(PulsePoint {7, false, -2, -1.0f}) << 1 << true;
    QTest::newRow("cleaning") << cleaning(4, 3000000.0f) << ParsedReport(CleaningPoint {4, 3.0f})
                              << 2 << true;
    QTest::newRow("cleaning, byte -5")
        << cleaning(0xFB, 1000000.0f) << ParsedReport(CleaningPoint {-5, 1.0f}) << 2 << true;
    // The results match a C++ remainder by 6 on the signed byte, which rounds toward zero: -5
    // stays -5, while -6 becomes 0.
    QTest::newRow("cleaning, byte -6 is channel 0")
        << cleaning(0xFA, 1000000.0f) << ParsedReport(CleaningPoint {0, 1.0f}) << 2 << true;
    // The count is sent low byte first: 1000 is 0x03E8, so the payload holds 0xE8 and then 0x03.
    QTest::newRow("scope header") << scopeHeaderReport(0, 2, 50, 1000) << ParsedReport([] {
        ScopePacket p = scopeValue(0, 2, 50, 1000, 0x11);
        p.payload[0] = 2;
        p.payload[1] = 50;
        p.payload[2] = 1000 & 0xFF;
        p.payload[3] = 1000 >> 8;
        return p;
    }()) << 8 << true;
    // Sequence 60 wraps to 0, which makes this a header. Channel 8 becomes 2, window 0xFF reads as
    // -1 and count 2500 becomes 0, yet the payload keeps the bytes as they were sent.
    QTest::newRow("scope header, count 2500 is 0") << scopeHeaderReport(
        60, 8, 0xFF, 2500) << ParsedReport([] {
        ScopePacket p = scopeValue(0, 2, -1, 0, 0x11);
        p.payload[0] = 8;
        p.payload[1] = 0xFF;
        p.payload[2] = 2500 & 0xFF;
        p.payload[3] = 2500 >> 8;
        return p;
    }()) << 8 << true;
    // Sequence 61 wraps to 1. Such a packet has no header, so channel, window and count stay 0 and
    // the payload is all data.
    QTest::newRow("scope packet 61 is 1")
        << scope(61, 0x22) << ParsedReport(scopeValue(1, 0, 0, 0, 0x22)) << 8 << true;
    // 0xC5 is -59 as a signed byte, and the wrap at 60 leaves it negative.
    QTest::newRow("scope packet, byte -59")
        << scope(0xC5, 0x22) << ParsedReport(scopeValue(-59, 0, 0, 0, 0x22)) << 8 << true;
    QTest::newRow("kind 5") << QByteArray(Report(5, 1)) << ParsedReport(PageOnly {4}) << 4 << false;
    QTest::newRow("kind 15, bit 0 set")
        << QByteArray(Report(15, 64, 1)) << ParsedReport(PageOnly {14}) << 14 << false;
}

void TestDecoder::parsedValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ParsedReport, expected);
    QFETCH(int, page);
    QFETCH(bool, polls);

    // The copy is exactly as long as the report. Reading past its end leaves the allocation, where
    // a memory checker can catch it, instead of hitting the zero that QByteArray keeps after its
    // data.
    const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    const ParsedReport parsed = parseInputReport(exact);
    // Compared first because a mismatch prints both indexes, while the QVERIFY below can't tell
    // which alternative came out.
    QCOMPARE(parsed.index(), expected.index());
    QVERIFY(parsed == expected);
    QCOMPARE(dataPage(parsed), page);
    QCOMPARE(pollFollows(parsed), polls);
}

void TestDecoder::pageStepComesBetweenPageAndData_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("page");
    QTest::newRow("resistance") << resistanceReport({1, 2, 3, 4, 5, 6}) << 0;
    QTest::newRow("pulse") << pulse(0x01, 500, 1000000) << 1;
    QTest::newRow("cleaning") << cleaning(2, 1000000.0f) << 2;
    QTest::newRow("scope header") << scopeHeaderReport(0, 1, 50, 1000) << 8;
    QTest::newRow("kind 7") << QByteArray(Report(7, 1)) << 6;
}

void TestDecoder::pageStepComesBetweenPageAndData()
{
    QFETCH(QByteArray, report);
    QFETCH(int, page);

    const auto store = std::make_unique<MeasurementStore>();
    // No row expects page 5, so a page that was not set shows up.
    store->DevicePage = 5;
    // The pulse row writes to this same channel. Clearing the series or adding the point before
    // the page step would therefore break the comparison.
    store->ChannelSeries[1].add(1, 1);
    PageStepCheck steps(*store, page);
    const std::vector<std::uint8_t> bytes(report.begin(), report.end());
    QCOMPARE(applyReport(*store, parseInputReport(bytes), &steps, {}), ReportOutcome::Stored);
    QCOMPARE(steps.pages, 1);
    QVERIFY(steps.sawOnlyThePage);
    QCOMPARE(steps.decoded, 0); // the link runs that one, after its own part
    QCOMPARE(store->DevicePage, page);
}

void TestDecoder::firmwareTextNamesTheGivenTitle()
{
    // The application's own name is set; the text must name the one given instead.
    const auto store = std::make_unique<MeasurementStore>();
    InputReportFeed feed(*store, nullptr, QStringLiteral("Стенд №2"));
    const QByteArray old = display(0, "old", 1, 0, 3, 6, 0);
    const std::vector<std::uint8_t> bytes(old.begin(), old.end());
    QCOMPARE(feed.feed(bytes), (LinkResponse {.linkAlive = true, .firmwareRejected = true}));
    QCOMPARE(store->FirmwareGate, firmwareMismatchText(QStringLiteral("Стенд №2"), 3));
    // The line above builds its expectation with the function under test; this one pins the
    // title's place and quotes independently.
    QVERIFY(store->FirmwareGate.startsWith(QStringLiteral("             \"Стенд №2\"\n")));
    QVERIFY(!store->FirmwareGate.contains(QCoreApplication::applicationName()));
}

void TestDecoder::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("polled");
    QTest::addColumn<bool>("onlyPage"); // a kind without a step changes nothing but the page

    // The 3 is not derived from the kind: it is byte 17 of the report, set in kinds(). In the
    // other rows the page is the kind minus 1.
    QTest::newRow("0 display") << 0 << 3 << false << false;
    QTest::newRow("1 resistance") << 1 << 0 << true << false;
    QTest::newRow("2 pulse point") << 2 << 1 << true << false;
    QTest::newRow("3 cleaning point") << 3 << 2 << true << false;
    QTest::newRow("9 scope packet") << 9 << 8 << true << false;
    for (int k : {4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15})
        QTest::addRow("%d without step", k) << k << k - 1 << false << true;
}

void TestDecoder::kinds()
{
    QFETCH(int, kind);
    QFETCH(int, page);
    QFETCH(bool, polled);
    QFETCH(bool, onlyPage);

    Rig rig;
    // No row expects 77, so it shows whether the page was set at all.
    rig.store->DevicePage = 77;
    // Bits 5-7 are not part of the kind; every other byte is busy so a stray step would show.
    Report r(kind, 64, 0xE0);
    for (int i = 1; i < 64; ++i)
        r.u8(i, 0x44);
    // Byte 17 is the page of a display report. Byte 19 keeps 0x44, which is 68 and well above
    // minor version 5, so the firmware gate can't trip here.
    r.u8(17, 3);
    rig.feed(r);

    QCOMPARE(rig.calls, polled ? Polled : NotPolled);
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
        // The shortest length that is accepted. Each kind is tried at this length and one byte
        // below: resistance needs the kind byte and six four-byte floats, 1 + 6 * 4 = 25.
        int needed;
    } kinds[] = {{"display", 0, 22}, {"resistance", 1, 25}, {"pulse", 2, 8}, {"cleaning", 3, 6},
        {"scope", 9, 64}, {"kind 5", 5, 1}};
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
    // 77 can't come out of an accepted report here: a display gives 0x42, which is 66, and the
    // other kinds give the kind minus 1.
    rig.store->DevicePage = 77;
    Report r(kind, size);
    // Plausible content, so that a decoder reading it would change the store.
    for (int i = 1; i < size; ++i)
        r.u8(i, 0x42);
    rig.feed(r);

    QCOMPARE(rig.store->DroppedReports, dropped ? 1u : 0u);
    if (dropped) {
        QCOMPARE(rig.calls, NotPolled);
        QCOMPARE(rig.store->DevicePage, 77);
        // A dropped report may change nothing but the counter, which is part of the comparison.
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
    // The QVERIFY2 leaves just this lambda. A row that fails it is not added and `next` stays put,
    // so the rows after a gap fail too. For example, 0x22 plus 94 ASCII characters gives 0x80, the
    // next row's start.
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
    // Together with the check in `row`, this proves that the table covers all 256 codes, each
    // once.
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
        // Short rows wrap round to fill the line: six codes repeat as 0-5, 0-5, 0-3. In the
        // 94-code row the last line takes 80-93 and then 0 and 1.
        for (int i = 0; i < 16; ++i)
            codes += char(first + (start + i) % expected.size());
        Rig rig;
        // This must be the upper line. On the lower one the 0 in byte 19 would be read as the
        // minor version and trip the firmware gate.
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
    // The literal is split after \xE6 because the A and b that follow are hex digits and would
    // join the escape. The explicit length is needed because the first code is 0, which would
    // otherwise end the string.
    const QByteArray codes("\x00\x21\xA0\xC8\xE6"
                           "Ab9\x7F\x80\x05\x06\xFF\xE7\xBF\xC7",
        16);
    rig.feed(display(1, codes, 0, 0, 0, 0, 0));
    QCOMPARE(rig.store->LcdLines[1], QStringLiteral("- БИщAb9\x7F - язтя"));
    // Codes that map to spaces still take up their place in the line.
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
    // On the lower line byte 19 is the firmware's minor version and byte 20 the keypad layout.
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
    // Both lines start with old text, so the test sees that one is replaced and the other kept.
    rig.store->LcdLines = {QStringLiteral("old lower"), QStringLiteral("old upper")};
    rig.feed(display(line, "0123456789abcdef", page, subPage, b19, b20, busy));

    QCOMPARE(rig.calls, NotPolled);
    QCOMPARE(rig.store->LcdLines[std::size_t(line)], QStringLiteral("0123456789abcdef"));
    QCOMPARE(rig.store->LcdLines[std::size_t(1 - line)],
        line ? QStringLiteral("old lower") : QStringLiteral("old upper"));
    // QTEST compares with the column of that name in the current row, and the types must match,
    // hence the cast to int for KeypadLayout.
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
    // replace() changes the string in place, so it works on a copy and leaves six4 as it was.
    QTest::newRow("lower 0") << 0 << 0 << QString(six4).replace("6.4", "6.0");
    QTest::newRow("lower 5") << 0 << 5 << QString();
    QTest::newRow("lower 200") << 0 << 200 << QString();
    // Shows that the minor version is unsigned: as a signed byte 255 would be -1, below 5.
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
        QCOMPARE(rig.calls, NotPolled);
        QVERIFY(rig.store->FirmwareGate.isEmpty());
        return;
    }
    QCOMPARE(rig.calls, NotPolled + QStringList {"firmware"});
    // The text handed to the firmware step and the one kept in the store must be the same.
    QCOMPARE(rig.firmwareTexts, QStringList {text});
    QCOMPARE(rig.store->FirmwareGate, text);
    QCOMPARE(text.split(u'\n').size(), 4);
}

void TestDecoder::firmwareGateStopsDecoding()
{
    Rig rig;
    rig.feed(display(0, "old", 1, 0, 4, 6, 0));
    QVERIFY(!rig.store->FirmwareGate.isEmpty());
    const std::string tripped = rig.state();

    // Without the gate each of these would leave a trace. The display even carries an acceptable
    // minor version, 9, and the empty report would count as dropped; neither lifts the gate.
    const QByteArray later[] = {resistanceReport({1, 2, 3, 4, 5, 6}), pulse(0, 500, 1000000),
        scopeHeaderReport(0, 1, 50, 1000), Report(5, 1), display(0, "new", 3, 0, 9, 6, 0),
        QByteArray()};
    for (const QByteArray& r : later) {
        rig.feed(r);
        // The first report's calls are no longer in the list, so this sees what the latest feed
        // caused: nothing, not even the calls of an unpolled report.
        QCOMPARE(rig.calls, QStringList());
    }
    QCOMPARE(rig.state(), tripped);
}

void TestDecoder::outOfRangePageSnapshots()
{
    Rig rig;
    rig.feed(pulse(0x00, 1000, 1000000));
    // 0xF0 is -16 as a signed byte, which is no valid index into the page snapshots.
    rig.feed(display(1, "negative page", 0xF0, 0, 0, 0, 0));
    QCOMPARE(rig.store->DevicePage, -16);
    rig.store->SaveModeSnapshot();
    rig.store->RestoreModeSnapshot();
    // With no snapshot for such a page, saving and restoring must leave the measured point alone,
    // and no real page may have gained a line.
    QCOMPARE(rig.store->ChannelSeries[0].count(), 1);
    for (int p = 0; p < ModeSnapshots::PageCount; ++p)
        QVERIFY(!rig.store->Snapshots.line(p, 0));
}

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
