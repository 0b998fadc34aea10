#pragma once

#include <QtGlobal>

namespace orvex::bench {

// The longest event the GUI thread handled since the last reset, dispatch included: what the
// program itself holds up the thread for, apart from the system's scheduling.
qint64 longestEventNs();
void resetLongestEvent();

} // namespace orvex::bench
