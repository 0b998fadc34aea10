#pragma once

#include "measure/InputReportSteps.h"
#include "measure/MeasurementStore.h"
#include "terminal/LiveVerdict.h"
#include "terminal/ScopeInteraction.h"
#include "terminal/TerminalRefresh.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace orvex {

class EtalonCurveSource;
struct PageSettings;

// The live terminal: the measurement store, the steps that follow every report, the etalon curve
// the terminal shows and the scope chart's marker rules, with the pace at which the views catch
// up. The link runs its report steps; the views observe refreshed() and send it commands. No
// widget holds any of this state.
class LiveTerminal : public QObject, public InputReportSteps, private StoreChangeObserver
{
    Q_OBJECT
public:
    // What the views have to catch up with since the last refresh.
    struct Update
    {
        unsigned changes = ChangeNone; // StoreChange flags
        // The stand's page or sub-page changed: its chart settings (of the page shown now).
        const PageSettings* settings = nullptr;
        bool label1Changed = false;
        // The keypad layout changed: whether keys 5 and 6 are shown.
        std::optional<bool> sixKeys;
        // The marks under the bars, or the etalon's tolerance band, changed.
        bool marksChanged = false;
        bool bandChanged = false;
    };

    // The screen follows the store at 50 Hz at most, however fast reports come in.
    static constexpr int RefreshIntervalMs = 20;

    explicit LiveTerminal(EtalonCurveSource& etalon, QObject* parent = nullptr);

    MeasurementStore& store() { return m_store; }
    const MeasurementStore& store() const { return m_store; }
    const TerminalRefresh& steps() const { return m_steps; }
    const QString& label1() const { return m_steps.Label1(); }
    QString etalonName() const;

    // InputReportSteps: the link runs these around every decoded report.
    void pageReported() override { m_steps.pageReported(); }
    void reportDecoded() override { m_steps.reportDecoded(); }

    // Whether the terminal tab is the current one: the etalon curve follows the page only then.
    void setTerminalShown(bool shown);
    // The terminal tab was shown: the etalon may have changed while another tab was.
    void terminalTabShown();
    // "Сброс графиков": the live graphs of the current page start anew.
    void resetGraphs();
    // Whether a channel's curve has points: a reset would lose measurements.
    bool holdsCurves() const;
    // The curves and the bars on the screen take the channels' colours.
    void setChannelColours(const std::array<ColourNumber, ChannelCount>& colours);
    void clearBars();
    // The etalon's curve, name or colour changed.
    void etalonChanged() { m_store.markChanged(ChangeEtalon); }
    // The etalon the live marks compare with (none: no etalon comparison) and the norms of its
    // type: the marks and the band follow at the next refresh.
    void setVerdictBasis(const std::optional<EtalonFigures>& etalon, const Norms& norms);
    // The marks under the bars of the page shown, and the band around the etalon's curve.
    const LiveVerdict& verdict() const { return m_verdict; }
    const EtalonBand& etalonBand() const { return m_band; }

    void chartPressed(int x) { m_interaction.ChartScopeMouseDown(x); }
    ScopeInteraction::Release chartReleased(ScopeInteraction::Button button, int x, double xv,
        double yv, bool scrollBarShown, bool zoomAllowed);

    // Runs the model's own steps and tells the views what changed; the refresh timer calls it
    // 20 ms after the first change since the last refresh, and only then.
    Update refresh();

signals:
    void refreshed(const orvex::LiveTerminal::Update& update);

private:
    // The store went from unchanged to changed: a refresh is due, unless one already is.
    void storeChanged() override;
    // The band around the etalon curve, for the page and the norms; answers whether it changed.
    bool followBand();

    MeasurementStore m_store {this};
    TerminalRefresh m_steps;
    ScopeInteraction m_interaction;
    QTimer m_refreshTimer;
    bool m_terminalShown = true;
    LiveVerdict m_verdict;
    EtalonBand m_band;
    // The marks are due again: their basis changed, or they were left while another tab showed.
    bool m_verdictDue = true;
};

} // namespace orvex

// Queued connections and signal spies carry it by value.
Q_DECLARE_METATYPE(orvex::LiveTerminal::Update)
