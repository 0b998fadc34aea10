#pragma once

// The JSON a replay writes, by hand so that every number reads back exactly.

#include "device/CaptureFile.h"
#include "measure/MeasurementStore.h"

#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex::capture {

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

} // namespace orvex::capture
