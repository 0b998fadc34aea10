#pragma once

// The format of recorded captures of the stand link (their replay is CaptureReplay).
//
// A capture is text, one event a line: `<milliseconds since start> <what> [hex bytes]`.
//   in       an input report the terminal decoded: the data bytes after the report ID
//   wired    an input report that only wired the decoder in after a check-out: not decoded
//   out      an output report, whole
//   checkin  the stand was let go (unplugged, link failed): an oscillogram in progress is lost
// So a replay does what the terminal did. Hex pairs may be separated by blanks or not; `#`
// starts a comment line. A line ends at LF, CRLF or a lone CR.

#include <algorithm>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::capture {

struct Record
{
    enum class Direction { In, Wired, Out, CheckIn };

    double timeMs = 0;
    Direction direction = Direction::In;
    std::vector<std::uint8_t> bytes;
};

struct ParsedLine
{
    enum class Status { Report, Skip, Malformed };

    Status status = Status::Skip;
    Record record; // valid when status == Report
    std::string error; // why the line is malformed
};

// Parses one line of a capture (without its line break; a trailing '\r' is tolerated).
ParsedLine parseLine(std::string_view line);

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

} // namespace orvex::capture
