#pragma once

#include "measure/StandPages.h"

#include <array>
#include <cstdint>

namespace orvex {

// The oscillogram being received.
struct ScopeAssembly
{
    bool open = false; // a header came and the oscillogram has not ended yet
    int channel = 0; // the channel its header named: every packet goes there
    std::uint64_t received = 0; // bit k: packet k came
    bool operator==(const ScopeAssembly&) const = default;
};

// One channel's last whole oscillogram: its samples as they arrived, and as smoothed once by
// the analysis, with the sample of the opening dip found in them.
struct ScopeTrace
{
    int count = 0; // samples; 0 while the channel has no whole oscillogram
    bool analysed = false;
    int opening = 0; // 0: no peak, no bar
    std::array<std::int16_t, ScopeCountModulo> raw {};
    std::array<std::int16_t, ScopeCountModulo> conditioned {};
    bool operator==(const ScopeTrace&) const = default;
};

} // namespace orvex
