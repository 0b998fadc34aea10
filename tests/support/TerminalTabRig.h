#pragma once

#include "FakeTransport.h"
#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "measure/EtalonCurveSource.h"
#include "terminal/LiveTerminal.h"
#include "terminal/ui/ScopeChart.h"
#include "terminal/ui/TerminalTab.h"

namespace orvex::test {

// An etalon whose curve and name a test sets.
class RigEtalon : public EtalonCurveSource
{
public:
    EtalonKind kind() const override { return m_kind; }
    void selectKind(EtalonKind kind) override { m_kind = kind; }
    const Series& FastLineSeriesEtalon() const override { return curve; }
    QString etalonName() const override { return name; }
    Series curve {Series::Kind::Line, QStringLiteral("Etalon")};
    QString name;

private:
    EtalonKind m_kind = EtalonKind::Tx;
};

// The terminal tab alone over its live terminal, shown at its size in the main window, over a
// scripted transport.
struct TerminalTabRig
{
    TerminalTabRig()
        : tab(live, keypad)
    {
        tab.resize(787, 550);
        tab.show();
    }
    // The views catch up now rather than at the next tick; answers whether the page changed.
    bool refresh() { return live.refresh().settings != nullptr; }

    RigEtalon etalon;
    LiveTerminal live {etalon};
    MeasurementStore* store = &live.store();
    FakeTransport transport;
    ManualPollTimer timer {100};
    DeviceSession session {transport, *store, timer, &live};
    KeypadActions keypad {session, *store};
    TerminalTab tab;

    ScopeChart* scope() const { return tab.ChartScope; }
};

} // namespace orvex::test
