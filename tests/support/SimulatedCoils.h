#pragma once

#include "RunUntil.h"
#include "measure/MeasurementStore.h"

#include <algorithm>

namespace orvex::test {

// Runs the events until the simulated stand's Rx page has read its five sound coils: its
// injector 5 is an open coil, out of range, never read. False on timeout.
inline bool readsTheFiveSoundCoils(const MeasurementStore& store, int timeoutMs = 20000)
{
    return runUntil(
        [&] {
            return std::count_if(store.ChannelResistance.begin(), store.ChannelResistance.end(),
                       [](float r) { return r > 0; })
                == 5;
        },
        timeoutMs);
}

} // namespace orvex::test
