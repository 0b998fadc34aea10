#pragma once

// A capture replayed through the decoder as the terminal did it, for tools and tests.

#include "device/CaptureJson.h"
#include "measure/InputReportSteps.h"
#include "measure/MeasurementStore.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace orvex::capture {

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
