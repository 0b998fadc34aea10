#include "terminal/TerminalRefresh.h"

#include "measure/EtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "measure/OscillogramAnalysis.h"
#include "measure/StandPages.h"
#include "terminal/PageSettings.h"

namespace orvex {

TerminalRefresh::TerminalRefresh(MeasurementStore& store, EtalonCurveSource& etalon)
    : m_store(store)
    , m_etalon(etalon)
{
}

void TerminalRefresh::pageReported()
{
    if (const PageSettings* settings = followPage())
        m_pending.settings = settings;
}

void TerminalRefresh::reportDecoded()
{
    pageReported();
    analyseCompleteOscillogram();
    if (const std::optional<bool> six = followKeypadLayout())
        m_pending.sixKeys = six;
}

TerminalRefresh::Outcome TerminalRefresh::step(bool terminalShown)
{
    reportDecoded();
    followEtalon(terminalShown); // a new curve marks the store with ChangeEtalon
    return takeOutcome();
}

TerminalRefresh::Outcome TerminalRefresh::takeOutcome()
{
    Outcome out = m_pending;
    m_pending = {};
    out.label1Changed = m_label1 != m_label1Taken;
    m_label1Taken = m_label1;
    return out;
}

const PageSettings* TerminalRefresh::followPage()
{
    if (m_store.DevicePage == ShownPage && m_store.DeviceSubPage == ShownSubPage) {
        // The stand starts on the page the charts start on: its settings still need applying,
        // once, or the first screen keeps titles that belong to no page.
        if (m_configured)
            return nullptr;
        m_configured = true;
        return &pageSettings(ShownPage, ShownSubPage);
    }
    // Leaving a page keeps what it measured: without this, curves measured in one mode and not
    // saved by an arrow key or a store would be gone once the stand moves to another mode. The
    // pressure view of the LPG page is not the page's curves and is not kept.
    if (m_configured && m_store.DevicePage != ShownPage
        && !(ShownPage == PageGb && ShownSubPage == SubPagePressure))
        m_store.saveModeSnapshotOf(ShownPage);
    m_configured = true;
    m_store.RestoreModeSnapshot();
    ShownPage = m_store.DevicePage;
    ShownSubPage = m_store.DeviceSubPage;
    const PageSettings& settings = pageSettings(ShownPage, ShownSubPage);
    if (settings.clearsLabel1)
        m_label1.clear();
    return &settings;
}

bool TerminalRefresh::analyseCompleteOscillogram()
{
    if (m_store.DevicePage != PageGb || !m_store.ScopeComplete)
        return false;
    m_store.ScopeComplete = false;
    m_store.BarSeries1.clear();
    m_store.markChanged(ChangeBars);
    if (m_store.DeviceSubPage == SubPagePressure)
        m_label1 = PlotPressure(m_store);
    else
        AnalyseOscillogram(m_store);
    return true;
}

bool TerminalRefresh::followEtalon(bool terminalShown)
{
    if (!terminalShown)
        return false;
    Series& shown = m_store.Series8;
    if (m_store.DevicePage == PageTx || m_store.DevicePage == PageGb) {
        const EtalonKind kind = m_store.DevicePage == PageTx ? EtalonKind::Tx : EtalonKind::Gb;
        if (m_etalon.kind() != kind)
            m_etalon.selectKind(kind);
        return copyEtalonCurve();
    } else {
        if (shown.isEmpty())
            return false;
        shown.clear();
    }
    m_store.markChanged(ChangeEtalon);
    return true;
}

bool TerminalRefresh::copyEtalonCurve()
{
    // Compared rather than copied each tick: a copy costs an allocation per point and a replot,
    // for a curve that changes only when the etalon view reloads it.
    const Series& curve = m_etalon.FastLineSeriesEtalon();
    if (m_store.Series8 == curve)
        return false;
    m_store.Series8.assign(curve);
    m_store.markChanged(ChangeEtalon);
    return true;
}

std::optional<bool> TerminalRefresh::followKeypadLayout()
{
    if (m_store.KeypadLayout == ShownKeypadLayout)
        return std::nullopt;
    ShownKeypadLayout = m_store.KeypadLayout;
    return ShownKeypadLayout == 6;
}

} // namespace orvex
