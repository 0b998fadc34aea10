/*
 * Parses one capture line from the front: after trim, nextToken gives the time, the event word and
 * the hex tokens in turn, each a view into the caller's text. The first thing wrong ends the parse
 * through malformed, which carries only a message and no partial record. Blank and comment lines
 * come back as Skip, so a caller can tell them from errors.
 */
#include "device/CaptureFile.h"

#include <charconv>
#include <cmath>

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

// Takes the text up to the next blank and drops the blanks after it, so `rest` again starts at a
// token or is empty. It expects no blank in front, which trim provides for the first call;
// otherwise it would return an empty token.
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
        // Bytes from 0x7f up are escaped too, so cutting at 40 bytes cannot leave half a UTF-8
        // character in the message.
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

ParsedLine malformed(std::string error)
{
    ParsedLine p;
    p.status = ParsedLine::Status::Malformed;
    p.error = std::move(error);
    return p;
}

} // namespace

ParsedLine parseLine(std::string_view line)
{
    std::string_view rest = trim(line);
    if (rest.empty() || rest.front() == '#')
        return {};

    const std::string_view time = nextToken(rest);
    ParsedLine p;
    p.status = ParsedLine::Status::Report;
    // from_chars also reads "inf" and "nan" and stops quietly at trailing text, so "12ms" is
    // caught by the end check and the other two by isfinite.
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
        // Digits pair up within one token: "0a1b" and "0a 1b" both give two bytes, while "0 a" is
        // refused.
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

} // namespace orvex::capture
