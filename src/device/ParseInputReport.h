#pragma once

// The stand's input reports as values: parseInputReport() reads one report's bytes and nothing
// else; applyReport() stores what it says. Between them the link decides its own part (the poll,
// the link indicator) from the kind alone.

#include "device/Protocol.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <variant>

namespace orvex {

class MeasurementStore;
class InputReportSteps;

namespace report {

// Empty, or shorter than its kind reads: counted as dropped and otherwise ignored.
struct Malformed
{
    bool operator==(const Malformed&) const = default;
};

// One of the two display lines with the page and status it carries.
struct DisplayLine
{
    int line = 0; // 0 lower, 1 upper
    QString text; // 16 characters
    int page = 0;
    int subPage = 0;
    int busy = 0;
    // Meant only on the lower line; the upper one carries a value the terminal ignores there.
    int firmwareMinor = 0;
    std::uint8_t keypadLayout = 0;
    bool operator==(const DisplayLine&) const = default;
};

// The coil resistances; a value outside (0, 100) ohms means no reading on that channel.
struct Resistance
{
    static constexpr int page = PageRx;
    std::array<float, ChannelCount> ohms {};
    bool operator==(const Resistance&) const = default;
};

// One point of a response-time curve.
struct PulsePoint
{
    static constexpr int page = PageTx;
    int channel = 0; // 0 ... 7; 6 and 7 name no channel
    bool continuesCurve = false; // false: the channel's curve starts anew
    int step = 0; // the sweep's step; points of steps up to 10 are not drawn
    float value = 0;
    bool operator==(const PulsePoint&) const = default;
};

// One cleaning measurement of a channel.
struct CleaningPoint
{
    static constexpr int page = PageCl;
    int channel = 0; // -5 ... 5; a negative one names no channel
    float value = 0;
    bool operator==(const CleaningPoint&) const = default;
};

// One numbered packet of an oscillogram; packet 0 is its header.
struct ScopePacket
{
    static constexpr int page = PageGb;
    int seq = 0; // -59 ... 59; a negative one is not a packet number
    // Read from the header only (seq 0): the channel (negative names none), the window in tenths
    // of a millisecond and the samples (negative: none).
    int channel = 0;
    int window = 0;
    int count = 0;
    std::array<std::uint8_t, ScopePayload> payload {};
    bool operator==(const ScopePacket&) const = default;
};

// A kind without data of its own: it only moves the page.
struct PageOnly
{
    int page = 0;
    bool operator==(const PageOnly&) const = default;
};

} // namespace report

using ParsedReport = std::variant<report::Malformed, report::DisplayLine, report::Resistance,
    report::PulsePoint, report::CleaningPoint, report::ScopePacket, report::PageOnly>;

// Reads one input report (the data bytes after the report ID). Reads nothing outside `data` and
// depends on nothing else.
ParsedReport parseInputReport(std::span<const std::uint8_t> data);

// The page a data report names before its data is stored; -1 for a display line and a
// malformed report, whose page (if any) is not a data page.
int dataPage(const ParsedReport& report);

// Whether the stand is polled once the report is stored: it waits for that after every report
// of a kind with data, whatever the data.
bool pollFollows(const ParsedReport& report);

// The text of the "Аппаратное несоответствие" message for a firmware minor version.
QString firmwareMismatchText(const QString& applicationTitle, int firmwareMinor);

enum class ReportOutcome {
    Ignored, // the firmware gate was already shut: nothing stored
    Stored,
    FirmwareRejected, // this report shut the gate; its text is in the store's FirmwareGate
};

// Stores one parsed report. A data report's page is set first, then steps->pageReported() runs
// (when steps is not null), then its data is stored: bringing back the new page's snapshot must
// not wipe the data. `applicationTitle` names the program in the firmware gate's text. Never
// writes outside the store's arrays.
ReportOutcome applyReport(MeasurementStore& store, const ParsedReport& report,
    InputReportSteps* steps, const QString& applicationTitle);

} // namespace orvex
