#pragma once

#include "DeviceSession.h"
#include "FakeTransport.h"
#include "Keypad.h"
#include "MeasurementStore.h"
#include "ScopeChart.h"
#include "TerminalTab.h"

#include <memory>

namespace orvex::test {

// The terminal tab alone, shown at its size in the main window, over a scripted transport.
struct TerminalTabRig
{
    TerminalTabRig()
        : tab(*store, keypad)
    {
        tab.resize(787, 550);
        tab.show();
        session.setReportSteps(&tab.refresh());
    }
    FakeTransport transport;
    std::unique_ptr<MeasurementStore> store = std::make_unique<MeasurementStore>();
    ManualPollTimer timer {100};
    DeviceSession session {transport, *store, timer};
    KeypadActions keypad {session, *store};
    TerminalTab tab;

    ScopeChart* scope() const { return tab.ChartScope; }
};

} // namespace orvex::test
