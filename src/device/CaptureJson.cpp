/*
 * Writes reports and the measurement store as compact JSON, appending to one string throughout.
 * reportJson makes the object for one record; stateJson walks the store's fields and hands each to
 * FieldJson, whose overload for the type calls the append helpers, down to single numbers and
 * strings. Keys follow the order of the walk and numbers ignore the locale, so equal input gives
 * equal text.
 */
#include "device/CaptureJson.h"

#include "measure/StoreFields.h"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace orvex::capture {

namespace {

template <typename T> void appendInteger(std::string& out, T value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// JSON has no infinity or NaN, so they become null. Otherwise to_chars writes the shortest text
// that reads back as the same value of type T: a float of 0.1 gives 0.1, where widening it to
// double first would give 0.10000000149011612. That is why appendNumber has an overload for each
// type.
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

// The key is written as it stands, so it must hold no quote, backslash or control character. This
// goes for the names in StateFields too.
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
    // N must be the real length behind the pointer, which carries none. Only the tail is cut: 5,
    // 0, 7, 0, 0 is written as [5,0,7], and all zeros as [].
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

// A missing copy is written as null rather than left out, so the entries of "lines" keep their
// positions.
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
    // The comma depends on what was written, not on the page number, because pages with nothing
    // are skipped: data on pages 2 and 5 only gives {"2":{…},"5":{…}}.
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
    // The trailing zeros are cut here as well, so the length of these arrays need not match
    // "count".
    appendSamples<ScopeCountModulo>(out, t.raw.data());
    out += ",\"conditioned\":";
    appendSamples<ScopeCountModulo>(out, t.conditioned.data());
    out += '}';
}

// One field's value as JSON, chosen by its type.
struct FieldJson
{
    std::string& out;

    // Takes the types no other overload fits better. bool is tested before the integers because it
    // is an integral type too and would otherwise be written as a number.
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
            // The condition depends on T, so it fails only when a field of an unhandled type is
            // visited; such a type needs its own overload here.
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
            // Elements that are not plain numbers go back through operator(), so each gets the
            // form of its own type.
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
            // The samples lie in one flat array, channel c starting at c * ScopeSamplesPerChannel.
            // Each channel loses its own trailing zeros, so the arrays can differ in length.
            appendSamples<ScopeSamplesPerChannel>(out, v.data() + c * ScopeSamplesPerChannel);
        }
        out += ']';
    }
    void operator()(const ModeSnapshots& v) const { appendSnapshots(out, v); }
};

} // namespace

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
    // The kind is bits 1 to 4 of the first byte: 0x0b shifted right by one is 5, and the mask
    // keeps 5. A record without bytes, such as a check-in, has no kind and gets null.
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
        // Reached only past the return for empty text, so a skipped field leaves no stray comma.
        if (!first)
            out += ',';
        first = false;
        appendKey(out, name);
        FieldJson {out}(value);
    });
    // These always start with a comma, which relies on at least one store field being written
    // before them. Unlike the store's texts, an empty one is kept as "".
    for (const auto& [name, value] : extra) {
        out += ',';
        appendKey(out, name.c_str());
        appendQString(out, value);
    }
    out += "}}";
    return out;
}

} // namespace orvex::capture
