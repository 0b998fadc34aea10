// Capture files: line parsing, exact JSON numbers and the replay that orvex-decode prints.

#include "device/CaptureReplay.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <streambuf>

using namespace orvex;
using namespace orvex::capture;

// Checks the capture text format from single lines up to whole captures on disk. Table tests come
// in pairs: the function ending in _data fills the rows, and the slot of the same name fetches
// them by column name and type, so both must change together. The two enums are registered as
// metatypes because they serve as column types. Replay tests feed text in and read two streams
// back: JSON lines, one for each incoming report and then a state line, and the error text. A
// capture that is rejected must leave the JSON stream empty.
Q_DECLARE_METATYPE(orvex::capture::ParsedLine::Status)
Q_DECLARE_METATYPE(orvex::capture::Record::Direction)

namespace {

// One replay's outcome: its result code, the JSON lines without their line ends, and the error
// text unsplit.
struct Replayed
{
    ReplayResult result;
    QStringList lines;
    std::string err;
};

// The factory handed to replay ignores the store and returns the caller's steps. A test whose
// steps read the store has to call replay itself, as replayReports does.
Replayed replayText(const std::string& text, InputReportSteps* steps = nullptr)
{
    std::istringstream in(text);
    std::ostringstream out, err;
    Replayed r;
    r.result = replay(in, out, err, [steps](MeasurementStore&) { return steps; });
    // The output ends in a line break; skipping empty parts drops the piece after it, so the size
    // of the list is the number of JSON lines.
    r.lines = QString::fromStdString(out.str()).split(u'\n', Qt::SkipEmptyParts);
    r.err = err.str();
    return r;
}

// Records when the replay runs the model steps: the curve of channel 3 at each decoded report.
struct RecordingSteps : InputReportSteps
{
    // Stays null unless the test's factory sets it, since the store first becomes reachable as the
    // factory's argument.
    MeasurementStore* store = nullptr;
    int pages = 0;
    std::vector<int> curveAtDecoded;
    void pageReported() override { ++pages; }
    void reportDecoded() override
    {
        // Channel numbers start at 1 and the array at 0, so index 2 is channel 3. The value -1
        // cannot be a count and shows that no store was set.
        curveAtDecoded.push_back(store ? store->ChannelSeries[2].count() : -1);
    }
};

// Serves `text`, then fails as a disk does part-way through a file.
class FailingBuffer : public std::streambuf
{
public:
    explicit FailingBuffer(std::string text)
        : m_text(std::move(text))
    {
        // The read area has to point into the member, because the parameter has been moved from.
        // With the whole text in the area, underflow is called only after the last character has
        // been read.
        setg(m_text.data(), m_text.data(), m_text.data() + m_text.size());
    }

protected:
    // The stream's read functions catch this and set badbit. Returning end of file instead would
    // look like a capture that ended normally.
    int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
    std::string m_text;
};

// Text that does not parse gives an empty object after a warning with the line in it, so the
// caller's comparison fails with the cause in the log.
QJsonObject object(const QString& line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s (%s)", qPrintable(line), qPrintable(error.errorString()));
    return doc.object();
}

} // namespace

class TestCaptureFile : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other slots. The gate text compared in replayFirmwareGate has this name in
    // quotes.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("OrvexTerminal")); }

    void parseLine_data();
    void parseLine();
    void numbers_data();
    void numbers();
    void strings();
    void replayReports();
    void replayFirmwareGate();
    void replayMalformed();
    void tokensInErrors_data();
    void tokensInErrors();
    void replayFile_data();
    void replayFile();
    void readErrorPartWay();
};

// Rows with status Skip or Malformed carry filler in the time, direction and bytes columns,
// because parseLine returns before it compares them.
void TestCaptureFile::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<ParsedLine::Status>("status");
    QTest::addColumn<double>("time");
    QTest::addColumn<Record::Direction>("direction");
    QTest::addColumn<QByteArray>("bytes");

    using S = ParsedLine::Status;
    using D = Record::Direction;
    QTest::newRow("spaced") << "12 in 04 02 e8 03" << S::Report << 12.0 << D::In
                            << QByteArray("\x04\x02\xe8\x03");
    // The explicit length is needed: the first byte is zero, and a QByteArray built from the bare
    // literal would end there and be empty.
    QTest::newRow("packed, upper case")
        << "0 out 0040FF" << S::Report << 0.0 << D::Out << QByteArray("\x00\x40\xff", 3);
    // Blanks between byte pairs are optional and may be tabs, so "0a0B 0c", a tab and "0d" give
    // four bytes. The carriage return left over from a CRLF ending must not count as part of the
    // last token.
    QTest::newRow("mixed, tabs, CRLF")
        << "7.5\tin  0a0B 0c\t0d\r" << S::Report << 7.5 << D::In << QByteArray("\x0a\x0b\x0c\x0d");
    // A report without bytes is still a valid line; replayReports shows what the decoder makes of
    // it.
    QTest::newRow("no bytes") << "3 in" << S::Report << 3.0 << D::In << QByteArray();
    QTest::newRow("wired") << "4 wired 0a 0b" << S::Report << 4.0 << D::Wired
                           << QByteArray("\x0a\x0b");
    QTest::newRow("checkin") << "5 checkin" << S::Report << 5.0 << D::CheckIn << QByteArray();
    QTest::newRow("checkin with bytes")
        << "5 checkin 00" << S::Malformed << 0.0 << D::In << QByteArray();
    QTest::newRow("comment") << "# Orvex stand link capture" << S::Skip << 0.0 << D::In
                             << QByteArray();
    QTest::newRow("indented comment") << "  # 1 in zz" << S::Skip << 0.0 << D::In << QByteArray();
    QTest::newRow("blank") << " \t\r" << S::Skip << 0.0 << D::In << QByteArray();
    QTest::newRow("empty") << "" << S::Skip << 0.0 << D::In << QByteArray();
    QTest::newRow("odd digits") << "1 in 0a 0" << S::Malformed << 0.0 << D::In << QByteArray();
    // The four digits would make two bytes if joined, but each group between blanks must have an
    // even count, and "0a0" has three.
    QTest::newRow("odd across blank")
        << "1 in 0a0 b" << S::Malformed << 0.0 << D::In << QByteArray();
    QTest::newRow("bad hex") << "1 in 0g" << S::Malformed << 0.0 << D::In << QByteArray();
    QTest::newRow("0x prefix") << "1 in 0x12" << S::Malformed << 0.0 << D::In << QByteArray();
    QTest::newRow("no direction") << "1" << S::Malformed << 0.0 << D::In << QByteArray();
    // Directions are matched by case, unlike hex digits.
    QTest::newRow("bad direction") << "1 IN 00" << S::Malformed << 0.0 << D::In << QByteArray();
    QTest::newRow("bad time") << "1a in 00" << S::Malformed << 0.0 << D::In << QByteArray();
    QTest::newRow("negative time") << "-1 in 00" << S::Malformed << 0.0 << D::In << QByteArray();
    // Common number parsers accept "nan" as a floating-point value, so a successful parse alone is
    // not enough for a valid time.
    QTest::newRow("nan time") << "nan in 00" << S::Malformed << 0.0 << D::In << QByteArray();
}

void TestCaptureFile::parseLine()
{
    QFETCH(QString, line);
    QFETCH(ParsedLine::Status, status);
    QFETCH(double, time);
    QFETCH(Record::Direction, direction);
    QFETCH(QByteArray, bytes);

    // The qualifier is required: inside this class the plain name finds the test slot, which takes
    // no arguments.
    const ParsedLine p = capture::parseLine(line.toStdString());
    QCOMPARE(p.status, status);
    // An error text is present exactly when the line is malformed; a skipped comment or blank line
    // leaves it empty.
    QCOMPARE(p.error.empty(), status != ParsedLine::Status::Malformed);
    if (status != ParsedLine::Status::Report)
        return;
    QCOMPARE(p.record.timeMs, time);
    QCOMPARE(p.record.direction, direction);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(p.record.bytes.data()),
                 qsizetype(p.record.bytes.size())),
        bytes);
}

void TestCaptureFile::numbers_data()
{
    QTest::addColumn<bool>("isFloat");
    QTest::addColumn<double>("value"); // a float row holds a value exactly representable as float
    QTest::addColumn<QString>("text");

    const double inf = std::numeric_limits<double>::infinity();
    // A float must print as the shortest text that names that float. The same value in the double
    // row "double of float 0.1" needs 0.10000000149011612, so printing a float through the double
    // overload would fail here.
    QTest::newRow("float 0.1") << true << double(0.1f) << "0.1";
    QTest::newRow("float 99.9") << true << double(99.9f) << "99.9";
    QTest::newRow("float 1e-6") << true << double(1e-6f) << "1e-06";
    QTest::newRow("float 2.5") << true << 2.5 << "2.5";
    // JSON has no notation for NaN or infinity, so these become null.
    QTest::newRow("float NaN") << true << std::nan("") << "null";
    QTest::newRow("float -inf") << true << -inf << "null";
    QTest::newRow("double 0.1") << false << 0.1 << "0.1";
    QTest::newRow("double of float 0.1") << false << double(0.1f) << "0.10000000149011612";
    QTest::newRow("double 1/3") << false << 1.0 / 3 << "0.3333333333333333";
    QTest::newRow("double 2.6") << false << 2.6 << "2.6";
    QTest::newRow("double 0") << false << 0.0 << "0";
    QTest::newRow("double -0") << false << -0.0 << "-0";
    QTest::newRow("double 1000") << false << 1000.0 << "1000";
    QTest::newRow("double max") << false << std::numeric_limits<double>::max()
                                << "1.7976931348623157e+308";
    QTest::newRow("double inf") << false << inf << "null";
}

void TestCaptureFile::numbers()
{
    QFETCH(bool, isFloat);
    QFETCH(double, value);
    QFETCH(QString, text);

    std::string out;
    // The cast selects the float overload; a plain double argument would take the other one.
    if (isFloat)
        appendNumber(out, float(value));
    else
        appendNumber(out, value);
    QCOMPARE(QString::fromStdString(out), text);
    // The text is null for these values, so there is no number to read back.
    if (!std::isfinite(value))
        return;
    // And it reads back to the very same value of its type.
    double back = 0;
    std::from_chars(out.data(), out.data() + out.size(), back);
    if (isFloat)
        QVERIFY(float(back) == float(value));
    else
        QVERIFY(back == value || (back == 0 && value == 0));
}

void TestCaptureFile::strings()
{
    std::string out;
    appendString(out, "a\"b\\c\nd\x01\x1f\tБ");
    QCOMPARE(QString::fromStdString(out), QStringLiteral("\"a\\\"b\\\\c\\nd\\u0001\\u001f\\tБ\""));
    // A QJsonDocument holds an array or an object at its top level, so the bare string is wrapped
    // in brackets before parsing.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + out.c_str() + "]");
    QCOMPARE(doc.array().at(0).toString(), QStringLiteral("a\"b\\c\nd\x01\x1f\tБ"));
}

void TestCaptureFile::replayReports()
{
    // The first byte holds the kind shifted left by one: 02 is kind 1, 04 is kind 2 and 0a is kind
    // 5. Wider values are little-endian, so 0000c841 is the float 25 and e803 is 1000.
    const std::string capture = "# Orvex stand link capture\n"
                                "\n"
                                "0 in 00 2d2021a0c8e6414243444546474849 4a 01 00 05 06 00\n"
                                "1 out 0040\n"
                                "2.5 in 02 0000c841 00000000 0000c07f 6666c842 0000c842 cdcccc3d\n"
                                "3 in 04 02 e803 a0252600\n"
                                "4 in\n"
                                "5 in 0a\n";
    RecordingSteps steps;
    std::istringstream in(capture);
    std::ostringstream out, err;
    Replayed r;
    // The store belongs to the replay, and the factory is where the test gets hold of it, so that
    // the steps can look at the curve during decoding.
    r.result = replay(in, out, err, [&steps](MeasurementStore& s) {
        steps.store = &s;
        return &steps;
    });
    r.lines = QString::fromStdString(out.str()).split(u'\n', Qt::SkipEmptyParts);

    QCOMPARE(r.result, ReplayOk);
    QVERIFY(err.str().empty());
    // After every decoded report, the point of channel 3 already in; the page step before the
    // data of the three data reports (kinds 1, 2 and 5).
    QCOMPARE(steps.curveAtDecoded, (std::vector<int> {0, 0, 1, 1, 1}));
    QCOMPARE(steps.pages, 3);
    // The "out" line at time 1 yields no JSON. The empty report has no kind byte, hence null, and
    // the page stays at 1 from the report before it.
    const QStringList expected = {
        R"({"t":0,"kind":0,"DevicePage":1,"sent":[]})",
        R"({"t":2.5,"kind":1,"DevicePage":0,"sent":[64]})",
        R"({"t":3,"kind":2,"DevicePage":1,"sent":[64]})",
        R"({"t":4,"kind":null,"DevicePage":1,"sent":[]})",
        R"({"t":5,"kind":5,"DevicePage":4,"sent":[]})",
    };
    QCOMPARE(r.lines.mid(0, 5), expected);
    QCOMPARE(r.lines.size(), 6);

    // These checks work on the raw text because field order and the exact spelling of numbers are
    // lost once the JSON is parsed.
    const QString state = r.lines.last();
    QVERIFY(state.startsWith(QStringLiteral(R"({"state":{"LcdLines":["-  БИщABCDEFGHIJ",""],)")));
    // Six floats went in: 25, 0, NaN, about 100.2, 100 and 0.1. NaN and the two values from 100 up
    // come out as 0.
    QVERIFY(state.contains(QStringLiteral(R"("ChannelResistance":[25,0,0,0,0,0.1])")));
    QVERIFY(state.contains(QStringLiteral(R"("ChannelSeries":[[],[],[[2.6,2.5]],[],[],[]])")));
    QVERIFY(state.contains(QStringLiteral(R"("BarSeries1":[[2.5,"3",)")));
    QVERIFY(!state.contains(QStringLiteral("FirmwareGate")));

    const QJsonObject s = object(state).value("state").toObject();
    const QStringList keys
        = {"LcdLines", "DevicePage", "DeviceSubPage", "DeviceBusy", "KeypadLayout", "FirmwareMinor",
            "ChannelResistance", "LastPulse", "CleaningSum", "CleaningCount", "CurrentChannel",
            "ScopeCount", "ScopeWindow", "ScopeSeq", "ScopeExpectedPackets", "ScopeComplete",
            "ChannelSeries", "Series7", "BarSeries1", "DroppedReports", "CompletedOscillograms",
            "AnalysedOscillograms", "BrokenOscillograms", "StrayScopePackets", "ScopeAxisMax",
            "ScopeInProgress", "ScopeTraces", "ScopeBuffer", "Series8", "Snapshots"};
    // Equal sizes plus the lookup of each name below make the two sets identical, so a field added
    // to the state must also be added to this list. FirmwareGate is not in it because it is
    // written only when the gate has tripped.
    QCOMPARE(s.keys().size(), keys.size());
    for (const QString& key : keys)
        QVERIFY2(s.contains(key), qPrintable(key));
    QCOMPARE(s.value("FirmwareMinor").toInt(), 5);
    QCOMPARE(s.value("KeypadLayout").toInt(), 6);
    // This is the empty report at time 4. It changed no page, yet reportDecoded still ran for it,
    // which is why curveAtDecoded has five entries.
    QCOMPARE(s.value("DroppedReports").toInt(), 1);
    QCOMPARE(s.value("LastPulse").toArray().at(2).toDouble(), 2.5);
}

// The first report carries 4 in the byte that gave FirmwareMinor 5 in replayReports, and that
// trips the gate. The replay still prints the second report, but sends no poll for it and does not
// store its 10 ohm readings.
void TestCaptureFile::replayFirmwareGate()
{
    const Replayed r
        = replayText("0 in 00 41424344454647484950515253545556 00 00 04 06 00\n"
                     "1 in 02 00002041 00002041 00002041 00002041 00002041 00002041\n");
    QCOMPARE(r.result, ReplayFirmwareGate);
    QCOMPARE(r.lines.size(), 3);
    QCOMPARE(r.lines[1], QStringLiteral(R"({"t":1,"kind":1,"DevicePage":0,"sent":[]})"));
    const QJsonObject s = object(r.lines[2]).value("state").toObject();
    QCOMPARE(s.value("FirmwareGate").toString(),
        QStringLiteral("             \"OrvexTerminal\"\n\nВерсия модуля \"Orvex\" 6.4\n"
                       "требуется  6.5"));
    QCOMPARE(s.value("ChannelResistance").toArray().at(0).toDouble(), 0.0);
}

void TestCaptureFile::replayMalformed()
{
    RecordingSteps steps;
    const Replayed r = replayText("0 in 00\n# fine\n1 in 0\n2 in zz\n", &steps);
    QCOMPARE(r.result, ReplayMalformed);
    QVERIFY(r.lines.isEmpty());
    QVERIFY(steps.curveAtDecoded.empty());
    QVERIFY2(QString::fromStdString(r.err).startsWith("line 3:"), r.err.c_str());
}

void TestCaptureFile::tokensInErrors_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error");

    const QByteArray x40(40, 'x');
    // Quoted tokens are limited to 40 characters. One of exactly 40 is shown whole; at 41 the
    // first 40 are kept and an ellipsis follows.
    QTest::newRow("40 kept whole") << "1 "
            + x40 << QString::fromLatin1("expected in, wired, out or checkin, got \"" + x40 + "\"");
    QTest::newRow("41 cut") << "1 " + x40
            + "y" << QString::fromUtf8("expected in, wired, out or checkin, got \"" + x40 + "…\"");
    QTest::newRow("10 MB cut") << "1 in " + QByteArray(10'000'001, 'a')
                               << "odd number of hex digits in \"" + QString(40, u'a') + "…\"";
    // The quote and the backslash are escaped as bytes too, so the token cannot close its own
    // quotes in the message.
    QTest::newRow("control bytes")
        << QByteArray("\x01\x7f\"\\ in 00") << R"(bad time "\x01\x7f\x22\x5c")";
    QTest::newRow("bytes above ASCII")
        << QByteArray("0 \xd0\xb2 00") << R"(expected in, wired, out or checkin, got "\xd0\xb2")";
    // The length of 7 keeps the zero byte at the end, which the bare literal would lose.
    QTest::newRow("bad hex pair") << QByteArray("0 in 0\x00", 7) << R"(bad hex byte "0\x00")";
}

void TestCaptureFile::tokensInErrors()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    // Passing the size carries zero bytes through to the parser; a plain C string would stop at
    // the first one.
    const ParsedLine p = capture::parseLine(std::string_view(line.constData(), line.size()));
    QCOMPARE(p.status, ParsedLine::Status::Malformed);
    QCOMPARE(QString::fromStdString(p.error), error);
}

void TestCaptureFile::replayFile_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("times"); // of the decoded reports
    QTest::addColumn<QString>("error"); // after the path

    QTest::newRow("LF") << false << QByteArray("# c\n0 in 00\n1 in\n") << int(ReplayOk)
                        << QStringList {"0", "1"} << QString();
    QTest::newRow("CR only") << false << QByteArray("# c\r0 in 00\r1 in\r2 in 0a\r")
                             << int(ReplayOk) << QStringList {"0", "1", "2"} << QString();
    // Two reports and the last line, which has no line end, give times 0, 1 and 3. The check-in at
    // 2 is accepted but prints no JSON line.
    QTest::newRow("mixed endings, none at the end")
        << false << QByteArray("# c\r\n0 in 00\r1 in\n\r\n2 checkin\r\r3 in 0a") << int(ReplayOk)
        << QStringList {"0", "1", "3"} << QString();
    QTest::newRow("CR only, a bad line counted")
        << false << QByteArray("# c\r0 in 00\r1 in 0\r") << int(ReplayMalformed) << QStringList()
        << R"(line 3: odd number of hex digits in "0")";
    QTest::newRow("directory") << true << QByteArray() << int(ReplayMalformed) << QStringList()
                               << "is a directory";
    // At 60,000 characters the line stays below the 65,536 byte limit, so the bad token is
    // reported and not the length, which the next row covers.
    QTest::newRow("long bad token")
        << false << "0 in 00\n1 " + QByteArray(60'000, 'q') + "\n"
        << int(ReplayMalformed) << QStringList()
        << "line 2: expected in, wired, out or checkin, got \"" + QString(40, u'q') + "…\"";
    QTest::newRow("no line end in sight")
        << false << QByteArray(200'000, '0') << int(ReplayMalformed) << QStringList()
        << "line 1: no line end within 65536 bytes";
    // The literal is split after \x7f because E is a hex digit and would be read as part of the
    // escape. The explicit length keeps the zero bytes, and the quoted token runs up to the first
    // blank.
    QTest::newRow("binary garbage") << false
                                    << QByteArray("\x7f"
                                                  "ELF\x02\x01\x01\x00\x00\x00 garbage",
                                           19)
                                    << int(ReplayMalformed) << QStringList()
                                    << R"(line 1: bad time "\x7fELF\x02\x01\x01\x00\x00\x00")";
}

void TestCaptureFile::replayFile()
{
    QFETCH(bool, directory);
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QStringList, times);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QString path = dir.path();
    if (!directory) {
        path = dir.filePath(QStringLiteral("stand.log"));
        // The file object ends with this block, which closes it and flushes the content before
        // replayFile opens the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }
    std::ostringstream out, err;
    QCOMPARE(int(capture::replayFile(path.toStdString(), out, err)), result);
    const QStringList lines = QString::fromStdString(out.str()).split(u'\n', Qt::SkipEmptyParts);
    if (result == ReplayMalformed) {
        QVERIFY(lines.isEmpty());
        QCOMPARE(QString::fromStdString(err.str()), path + ": " + error + "\n");
        return;
    }
    QVERIFY2(err.str().empty(), err.str().c_str());
    // One line for each expected time, plus the closing state line.
    QCOMPARE(lines.size(), times.size() + 1);
    for (int i = 0; i < times.size(); ++i)
        QCOMPARE(object(lines[i]).value("t").toVariant().toString(), times[i]);
    QVERIFY(lines.last().startsWith(QStringLiteral("{\"state\":")));
}

void TestCaptureFile::readErrorPartWay()
{
    // Whole lines before the failure: cut short, the capture would still replay.
    FailingBuffer buffer("# c\n0 in 00\n1 in\n");
    std::istream in(&buffer);
    std::ostringstream out, err;
    QCOMPARE(replay(in, out, err), ReplayMalformed);
    QVERIFY(out.str().empty());
    QCOMPARE(QString::fromStdString(err.str()), QStringLiteral("read error\n"));
}

QTEST_GUILESS_MAIN(TestCaptureFile)
#include "tst_capture_file.moc"
