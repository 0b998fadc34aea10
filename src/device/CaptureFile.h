#pragma once

// Recorded captures of the stand link and their replay through the decoder, for tools and tests.
//
// A capture is text, one event a line: `<milliseconds since start> <what> [hex bytes]`.
//   in       an input report the terminal decoded: the data bytes after the report ID
//   wired    an input report that only wired the decoder in after a check-out: not decoded
//   out      an output report, whole
//   checkin  the stand was let go (unplugged, link failed): an oscillogram in progress is lost
// So a replay does what the terminal did. Hex pairs may be separated by blanks or not; `#`
// starts a comment line. A line ends at LF, CRLF or a lone CR.

#include "measure/InputReportSteps.h"
#include "measure/MeasurementStore.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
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

// JSON pieces, written by hand so that every number reads back exactly: shortest round-trip
// text of the value's own type; NaN and infinities, which JSON cannot carry, become null.
void appendNumber(std::string& out, double value);
void appendNumber(std::string& out, float value);
void appendString(std::string& out, std::string_view utf8);

// One line per decoded report: {"t":…,"kind":…,"DevicePage":…,"sent":[…]}. An empty report has
// no kind (null).
std::string reportJson(
    const Record& record, const MeasurementStore& store, const std::vector<std::uint8_t>& sent);

// Text fields that a caller adds to the final state, after the store's own (name, value).
using StateFields = std::vector<std::pair<std::string, QString>>;

// {"state":{…}}: every field of the store, named as in the store; FirmwareGate only when it
// tripped; then `extra`. Oscillogram samples leave out their trailing zeros, and a snapshot says
// only whether its time is known.
std::string stateJson(const MeasurementStore& store, const StateFields& extra = {});

// Gives the model steps that run around each decoded report, as the terminal runs them, for
// the replay's own store; null for the decoder alone.
using StepsFactory = std::function<InputReportSteps*(MeasurementStore&)>;
// Asked once at the end for the extra fields of the final state.
using StateHook = std::function<StateFields()>;

// Exit codes of a replay.
enum ReplayResult { ReplayOk = 0, ReplayFirmwareGate = 1, ReplayMalformed = 2 };

// Checks the whole capture first (a malformed line, a line with no end in sight or a read error
// is reported on `err` with its line number and nothing goes to `out`), then replays its `in`
// reports through the parser into a fresh store, and its check-ins, writing one JSON line
// per decoded report and the final state.
ReplayResult replay(std::istream& in, std::ostream& out, std::ostream& err,
    const StepsFactory& steps = {}, const StateHook& finalState = {});

// replay() of the file at `path`; a directory or a file that cannot be opened or read is refused,
// and every message on `err` starts with the path.
ReplayResult replayFile(const std::string& path, std::ostream& out, std::ostream& err,
    const StepsFactory& steps = {}, const StateHook& finalState = {});

// The replay's final store, for a caller that compares it field by field.
ReplayResult replayInto(std::istream& in, MeasurementStore& store, std::ostream* out,
    std::ostream& err, InputReportSteps* steps = nullptr);

} // namespace orvex::capture
