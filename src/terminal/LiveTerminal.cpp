/*
 * Paces the live terminal: a change in the store starts a single-shot timer, and its timeout runs
 * refresh(), which lets the steps follow the store, brings the band and the marks up to date and
 * emits one Update. Setters that affect the picture mark the store, so their effect shows at the
 * next refresh. Inside refresh() the step comes first, because the band and the marks read the
 * page it leaves shown.
 */
#include "terminal/LiveTerminal.h"

#include "measure/EtalonCurveSource.h"

#include <algorithm>

namespace orvex {

LiveTerminal::LiveTerminal(EtalonCurveSource& etalon, QObject* parent)
    : QObject(parent)
    , m_steps(m_store, etalon)
{
    m_refreshTimer.setInterval(RefreshIntervalMs);
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &LiveTerminal::refresh);
    // Whatever the store holds already is drawn once.
    m_store.markChanged(ChangeEtalon);
}

void LiveTerminal::storeChanged()
{
    // A running timer is left alone, since a restart would push the deadline back: started at 0 ms
    // and asked again at 15 ms, it still fires at 20.
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

QString LiveTerminal::etalonName() const
{
    return m_steps.etalonSource().etalonName();
}

void LiveTerminal::setTerminalShown(bool shown)
{
    m_terminalShown = shown;
}

void LiveTerminal::setVerdictBasis(const std::optional<EtalonFigures>& etalon, const Norms& norms)
{
    if (!m_verdict.setBasis(etalon, norms))
        return;
    m_verdictDue = true;
    // The band is drawn with the etalon's curve.
    m_store.markChanged(ChangeEtalon);
}

void LiveTerminal::terminalTabShown()
{
    m_steps.copyEtalonCurve();
    // The etalon's name too, and the marks, left alone while another tab was shown.
    m_store.markChanged(ChangeEtalon);
}

void LiveTerminal::resetGraphs()
{
    ResetTerminalGraphs(m_store);
}

bool LiveTerminal::holdsCurves() const
{
    return std::any_of(m_store.ChannelSeries.begin(), m_store.ChannelSeries.end(),
        [](const Series& s) { return !s.isEmpty(); });
}

void LiveTerminal::setChannelColours(const std::array<ColourNumber, ChannelCount>& colours)
{
    for (std::size_t c = 0; c < ChannelCount; ++c)
        m_store.ChannelSeries[c].setColour(colours[c]);
    // The bars the stand sent stay until it sends others: each takes its channel's colour (its
    // label is the channel's number).
    std::vector<SeriesPoint> bars = m_store.BarSeries1.points();
    // A bar labelled 3 takes colours[2]; one whose label is no number or out of range keeps its
    // colour.
    for (SeriesPoint& bar : bars) {
        bool number = false;
        const int channel = bar.label.toInt(&number);
        if (number && channel >= 1 && channel <= ChannelCount)
            bar.colour = colours[std::size_t(channel - 1)];
    }
    m_store.BarSeries1.assignPoints(std::move(bars));
    m_store.markChanged(ChangeSeries | ChangeBars);
}

void LiveTerminal::clearBars()
{
    m_store.BarSeries1.clear();
    m_store.markChanged(ChangeBars);
}

ScopeInteraction::Release LiveTerminal::chartReleased(ScopeInteraction::Button button, int x,
    double xv, double yv, bool scrollBarShown, bool zoomAllowed)
{
    return m_interaction.ChartScopeMouseUp(m_store, button, x, xv, yv, scrollBarShown, zoomAllowed);
}

bool LiveTerminal::followBand()
{
    // Qualified, since the member etalonBand() hides the free function of that name.
    EtalonBand band = orvex::etalonBand(m_store.Series8, m_steps.ShownPage, m_verdict.norms());
    if (band == m_band)
        return false;
    m_band = std::move(band);
    return true;
}

LiveTerminal::Update LiveTerminal::refresh()
{
    Update update;
    update.changes = m_store.takeChanges();
    const TerminalRefresh::Outcome out = m_steps.step(m_terminalShown);
    // The step may mark changes of its own; taken here, they reach the views with this update.
    update.changes |= m_store.takeChanges();
    update.settings = out.settings;
    update.label1Changed = out.label1Changed;
    update.sixKeys = out.sixKeys;
    // Judged here, at the screen's pace, and only while the tab shows it.
    const bool pageChanged = out.settings != nullptr;
    if (pageChanged || (update.changes & ChangeEtalon))
        update.bandChanged = followBand();
    if (pageChanged || LiveVerdict::concerns(update.changes))
        m_verdictDue = true;
    // While the tab is hidden the flag stays set, so no due judgement is lost.
    if (m_verdictDue && m_terminalShown) {
        m_verdictDue = false;
        update.marksChanged = m_verdict.judge(m_store, m_steps.ShownPage, m_steps.ShownSubPage);
    }
    // Emitted last, so a slot that reads verdict() or etalonBand() finds the state the update
    // describes.
    emit refreshed(update);
    return update;
}

} // namespace orvex
