#pragma once

// The stand's wire protocol: constants of its input and output reports. The pages and the
// oscillogram's limits are in StandPages.h.

#include "measure/StandPages.h"

#include <cstdint>

namespace orvex::protocol {

inline constexpr char ProductName[] = "Orvex HID";

inline constexpr std::uint8_t CmdPoll = 64;
inline constexpr std::uint8_t CmdModeBase = 32; // + page index 0 ... 8
inline constexpr std::uint8_t CmdKeyBase = 128; // + key number 1 ... 12

inline constexpr int RequiredFirmwareMinor = 5;
inline constexpr int FirmwareMajor = 6;
inline constexpr int PollIntervalMs = 100;
inline constexpr int DefaultOutputReportLength = 65;

// Report kinds (bits 1-4 of byte 0).
enum Kind : int {
    KindDisplay = 0,
    KindResistance = 1,
    KindPulsePoint = 2,
    KindCleaningPoint = 3,
    KindScopePacket = 9,
};

// Data bytes each kind reads (its largest offset + 1); a shorter report is dropped.
constexpr int requiredLength(int kind)
{
    switch (kind) {
    case KindDisplay:
        return 22;
    case KindResistance:
        return 25;
    case KindPulsePoint:
        return 8;
    case KindCleaningPoint:
        return 6;
    case KindScopePacket:
        return 64;
    default:
        return 1;
    }
}

} // namespace orvex::protocol
