#include "device/CaptureFile.h"

#include "device/InputReportFeed.h"
#include "measure/StoreFields.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <type_traits>

namespace orvex::capture {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view nextToken(std::string_view& rest)
{
    std::size_t i = 0;
    while (i < rest.size() && !isBlank(rest[i]))
        ++i;
    const std::string_view token = rest.substr(0, i);
    rest.remove_prefix(i);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    return token;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A token in an error message: a line of garbage must not flood the terminal or reach it raw.
std::string quoted(std::string_view token)
{
    static constexpr std::size_t limit = 40;
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : token.substr(0, limit)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    if (token.size() > limit)
        out += "\u2026";
    out += '"';
    return out;
}

// Lines of a capture, however they end: LF, CRLF or a lone CR (editors on other systems).
class LineReader
{
public:
    // Longer than any report line by far: a longer one is not a capture.
    static constexpr std::size_t maxLine = 65536;
    enum class Result { Line, End, TooLong };

    explicit LineReader(std::istream& in)
        : m_in(in)
    {
    }

    Result next(std::string& line)
    {
        line.clear();
        bool started = false;
        for (;;) {
            if (m_pos == m_end && !fill())
                return started ? Result::Line : Result::End;
            if (m_afterCr) {
                m_afterCr = false;
                if (m_buf[m_pos] == '\n') {
                    ++m_pos;
                    continue;
                }
            }
            started = true;
            const char* begin = m_buf.data() + m_pos;
            const char* end = m_buf.data() + m_end;
            const char* stop
                = std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
            if (line.size() + std::size_t(stop - begin) > maxLine)
                return Result::TooLong;
            line.append(begin, stop);
            m_pos = std::size_t(stop - m_buf.data());
            if (stop != end) {
                m_afterCr = *stop == '\r';
                ++m_pos;
                return Result::Line;
            }
        }
    }

private:
    bool fill()
    {
        if (!m_in)
            return false;
        // read() turns a failing stream buffer into badbit, which the caller checks.
        m_in.read(m_buf.data(), std::streamsize(m_buf.size()));
        m_pos = 0;
        m_end = std::size_t(m_in.gcount());
        return m_end > 0;
    }

    std::istream& m_in;
    std::vector<char> m_buf = std::vector<char>(65536);
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_afterCr = false;
};

ParsedLine malformed(std::string error)
{
    ParsedLine p;
    p.status = ParsedLine::Status::Malformed;
    p.error = std::move(error);
    return p;
}

template <typename T> void appendInteger(std::string& out, T value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

template <typename T> void appendFloating(std::string& out, T value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void appendQString(std::string& out, const QString& s)
{
    appendString(out, s.toStdString());
}

template <typename T, std::size_t N> void appendArray(std::string& out, const std::array<T, N>& a)
{
    out += '[';
    for (std::size_t i = 0; i < N; ++i) {
        if (i)
            out += ',';
        if constexpr (std::is_floating_point_v<T>)
            appendNumber(out, a[i]);
        else
            appendInteger(out, a[i]);
    }
    out += ']';
}

// [[x, y], …] of a line or point series.
void appendPoints(std::string& out, const Series& s)
{
    out += '[';
    for (int i = 0; i < s.count(); ++i) {
        if (i)
            out += ',';
        out += '[';
        appendNumber(out, s.xValue(i));
        out += ',';
        appendNumber(out, s.yValue(i));
        out += ']';
    }
    out += ']';
}

void appendKey(std::string& out, const char* key)
{
    out += '"';
    out += key;
    out += "\":";
}

// The oscillogram samples of a channel's area or trace, without the zeros at their end: the
// store's arrays are mostly empty, and the zeros left out read back as zeros.
template <std::size_t N> void appendSamples(std::string& out, const std::int16_t* samples)
{
    std::size_t n = N;
    while (n > 0 && samples[n - 1] == 0)
        --n;
    out += '[';
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            out += ',';
        appendInteger(out, samples[i]);
    }
    out += ']';
}

// A series as its kind shows it: [[x, y], …] for lines and points, [[y, label, colour], …] for
// bars.
void appendSeries(std::string& out, const Series& s)
{
    if (s.kind() != Series::Kind::Bars) {
        appendPoints(out, s);
        return;
    }
    out += '[';
    for (int i = 0; i < s.count(); ++i) {
        const SeriesPoint& bar = s.at(i);
        if (i)
            out += ',';
        out += '[';
        appendNumber(out, bar.y);
        out += ',';
        appendQString(out, bar.label);
        out += ',';
        appendInteger(out, bar.colour);
        out += ']';
    }
    out += ']';
}

void appendCopy(std::string& out, const std::optional<Series>& copy)
{
    if (copy)
        appendSeries(out, *copy);
    else
        out += "null";
}

// The snapshots of the pages that have one, by page number. When a page's curves were measured is
// the wall clock's, not the reports': only whether it is known is written, so a replay of a capture
// ends in the same text as the live run did.
void appendSnapshots(std::string& out, const ModeSnapshots& snapshots)
{
    out += '{';
    bool first = true;
    for (int page = 0; page < ModeSnapshots::PageCount; ++page) {
        const ModeSnapshots::Entry& e = snapshots.entry(page);
        const bool any = e.points || e.bars || e.linesChangedAt.isValid()
            || std::any_of(
                e.lines.begin(), e.lines.end(), [](const auto& l) { return l.has_value(); });
        if (!any)
            continue;
        if (!first)
            out += ',';
        first = false;
        out += '"';
        appendInteger(out, page);
        out += "\":{\"lines\":[";
        for (std::size_t c = 0; c < e.lines.size(); ++c) {
            if (c)
                out += ',';
            appendCopy(out, e.lines[c]);
        }
        out += "],\"points\":";
        appendCopy(out, e.points);
        out += ",\"bars\":";
        appendCopy(out, e.bars);
        out += ",\"dated\":";
        out += e.linesChangedAt.isValid() ? "true" : "false";
        out += '}';
    }
    out += '}';
}

void appendTrace(std::string& out, const ScopeTrace& t)
{
    out += "{\"count\":";
    appendInteger(out, t.count);
    out += ",\"analysed\":";
    out += t.analysed ? "true" : "false";
    out += ",\"opening\":";
    appendInteger(out, t.opening);
    out += ",\"raw\":";
    appendSamples<ScopeCountModulo>(out, t.raw.data());
    out += ",\"conditioned\":";
    appendSamples<ScopeCountModulo>(out, t.conditioned.data());
    out += '}';
}

// One field's value as JSON, chosen by its type.
struct FieldJson
{
    std::string& out;

    template <typename T> void operator()(const T& v) const
    {
        if constexpr (std::is_same_v<T, bool>) {
            out += v ? "true" : "false";
        } else if constexpr (std::is_floating_point_v<T>) {
            appendNumber(out, v);
        } else if constexpr (std::is_integral_v<T>) {
            // Bytes are numbers here, not characters.
            appendInteger(out, std::conditional_t<(sizeof(T) < sizeof(int)), int, T>(v));
        } else {
            static_assert(sizeof(T) == 0, "a store field without a JSON form");
        }
    }
    void operator()(const QString& v) const { appendQString(out, v); }
    void operator()(const std::array<QString, 2>& v) const
    {
        out += '[';
        appendQString(out, v[0]);
        out += ',';
        appendQString(out, v[1]);
        out += ']';
    }
    template <typename T> void operator()(const std::array<T, ChannelCount>& v) const
    {
        if constexpr (std::is_arithmetic_v<T>) {
            appendArray(out, v);
        } else {
            out += '[';
            for (std::size_t c = 0; c < v.size(); ++c) {
                if (c)
                    out += ',';
                (*this)(v[c]);
            }
            out += ']';
        }
    }
    void operator()(const Series& v) const { appendSeries(out, v); }
    void operator()(const ScopeTrace& v) const { appendTrace(out, v); }
    void operator()(const ScopeAssembly& v) const
    {
        out += "{\"open\":";
        out += v.open ? "true" : "false";
        out += ",\"channel\":";
        appendInteger(out, v.channel);
        out += ",\"received\":";
        appendInteger(out, v.received);
        out += '}';
    }
    // The area of each channel, as six arrays.
    void operator()(const std::array<std::int16_t, ChannelCount * ScopeSamplesPerChannel>& v) const
    {
        out += '[';
        for (int c = 0; c < ChannelCount; ++c) {
            if (c)
                out += ',';
            appendSamples<ScopeSamplesPerChannel>(out, v.data() + c * ScopeSamplesPerChannel);
        }
        out += ']';
    }
    void operator()(const ModeSnapshots& v) const { appendSnapshots(out, v); }
};

} // namespace

ParsedLine parseLine(std::string_view line)
{
    std::string_view rest = trim(line);
    if (rest.empty() || rest.front() == '#')
        return {};

    const std::string_view time = nextToken(rest);
    ParsedLine p;
    p.status = ParsedLine::Status::Report;
    const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), p.record.timeMs);
    if (ec != std::errc() || end != time.data() + time.size() || !std::isfinite(p.record.timeMs)
        || p.record.timeMs < 0)
        return malformed("bad time " + quoted(time));

    const std::string_view direction = nextToken(rest);
    if (direction == "in")
        p.record.direction = Record::Direction::In;
    else if (direction == "wired")
        p.record.direction = Record::Direction::Wired;
    else if (direction == "out")
        p.record.direction = Record::Direction::Out;
    else if (direction == "checkin")
        p.record.direction = Record::Direction::CheckIn;
    else
        return malformed("expected in, wired, out or checkin, got " + quoted(direction));
    if (p.record.direction == Record::Direction::CheckIn && !rest.empty())
        return malformed("checkin carries no bytes");

    while (!rest.empty()) {
        const std::string_view token = nextToken(rest);
        if (token.size() % 2 != 0)
            return malformed("odd number of hex digits in " + quoted(token));
        for (std::size_t i = 0; i < token.size(); i += 2) {
            const int hi = hexDigit(token[i]);
            const int lo = hexDigit(token[i + 1]);
            if (hi < 0 || lo < 0)
                return malformed("bad hex byte " + quoted(token.substr(i, 2)));
            p.record.bytes.push_back(std::uint8_t(hi << 4 | lo));
        }
    }
    return p;
}

void appendNumber(std::string& out, double value)
{
    appendFloating(out, value);
}

void appendNumber(std::string& out, float value)
{
    appendFloating(out, value);
}

void appendString(std::string& out, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

std::string reportJson(
    const Record& record, const MeasurementStore& store, const std::vector<std::uint8_t>& sent)
{
    std::string out = "{\"t\":";
    appendNumber(out, record.timeMs);
    out += ",\"kind\":";
    if (record.bytes.empty())
        out += "null";
    else
        appendInteger(out, (record.bytes[0] >> 1) & 15);
    out += ",\"DevicePage\":";
    appendInteger(out, store.DevicePage);
    out += ",\"sent\":[";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (i)
            out += ',';
        appendInteger(out, int(sent[i]));
    }
    out += "]}";
    return out;
}

std::string stateJson(const MeasurementStore& s, const StateFields& extra)
{
    std::string out = "{\"state\":{";
    bool first = true;
    visitStoreFields(s, [&](const char* name, const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // The gate's text only when it tripped.
        if constexpr (std::is_same_v<T, QString>)
            if (value.isEmpty())
                return;
        if (!first)
            out += ',';
        first = false;
        appendKey(out, name);
        FieldJson {out}(value);
    });
    for (const auto& [name, value] : extra) {
        out += ',';
        appendKey(out, name.c_str());
        appendQString(out, value);
    }
    out += "}}";
    return out;
}

ReplayResult replayInto(std::istream& in, MeasurementStore& store, std::ostream* out,
    std::ostream& err, InputReportSteps* steps)
{
    std::vector<Record> records;
    LineReader reader(in);
    std::string line;
    long number = 0;
    for (;;) {
        const LineReader::Result read = reader.next(line);
        if (read == LineReader::Result::End)
            break;
        ++number;
        if (read == LineReader::Result::TooLong) {
            err << "line " << number << ": no line end within " << LineReader::maxLine
                << " bytes\n";
            return ReplayMalformed;
        }
        ParsedLine p = parseLine(line);
        if (p.status == ParsedLine::Status::Malformed) {
            err << "line " << number << ": " << p.error << '\n';
            return ReplayMalformed;
        }
        if (p.status == ParsedLine::Status::Report && p.record.direction != Record::Direction::Out)
            records.push_back(std::move(p.record));
    }
    // A read error looks like the end of the file to the loop: without this check a capture
    // would replay cut short as if it were whole.
    if (in.bad()) {
        err << "read error\n";
        return ReplayMalformed;
    }

    // The firmware message names the application, as the terminal does.
    InputReportFeed feed(store, steps, QCoreApplication::applicationName());
    std::vector<std::uint8_t> sent;
    for (const Record& r : records) {
        switch (r.direction) {
        case Record::Direction::CheckIn:
            store.abandonOscillogram(true);
            continue;
        case Record::Direction::In:
            break;
        default:
            continue; // a report that only wired the decoder in
        }
        sent.clear();
        if (feed.feed(r.bytes).polled)
            sent.push_back(protocol::CmdPoll);
        if (out)
            *out << reportJson(r, store, sent) << '\n';
    }
    return store.FirmwareGate.isEmpty() ? ReplayOk : ReplayFirmwareGate;
}

ReplayResult replay(std::istream& in, std::ostream& out, std::ostream& err,
    const StepsFactory& steps, const StateHook& finalState)
{
    // The store holds the oscillogram buffer and 128 snapshot entries: keep it off the stack.
    auto store = std::make_unique<MeasurementStore>();
    const ReplayResult result = replayInto(in, *store, &out, err, steps ? steps(*store) : nullptr);
    if (result == ReplayMalformed)
        return result;
    out << stateJson(*store, finalState ? finalState() : StateFields {}) << '\n';
    out.flush();
    return result;
}

ReplayResult replayFile(const std::string& path, std::ostream& out, std::ostream& err,
    const StepsFactory& steps, const StateHook& finalState)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        err << path << ": is a directory\n";
        return ReplayMalformed;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << path << ": cannot open: " << std::strerror(errno) << '\n';
        return ReplayMalformed;
    }
    std::ostringstream why;
    const ReplayResult result = replay(file, out, why, steps, finalState);
    if (!why.str().empty())
        err << path << ": " << why.str();
    return result;
}

} // namespace orvex::capture
