#pragma once

#include "EmptyEtalonCurveSource.h"
#include "ScopeInteraction.h"
#include "TerminalRefresh.h"

#include <QWidget>

class QLabel;

namespace orvex {

class BarChart;
class KeypadActions;
class MeasurementStore;
class ScopeChart;
class StandPanel;

// The terminal tab "Терминал": the scope chart and the bar chart over the stand's display and
// keypad. The charts follow the store once per refresh tick, and only where something changed.
class TerminalTab : public QWidget
{
    Q_OBJECT
public:
    TerminalTab(MeasurementStore& store, KeypadActions& keypad, QWidget* parent = nullptr);
    ~TerminalTab() override;

    StandPanel* standPanel() const { return m_panel; }
    ScopeChart* ChartScope = nullptr;
    BarChart* Chart1 = nullptr;
    QLabel* LabelEtalonName = nullptr;
    QLabel* Label1 = nullptr;

    // The etalon tab's view, once it exists; until then the terminal shows no etalon.
    void setEtalonSource(EtalonCurveSource& source);

    // One refresh step: brings the tab in line with the store. `shown` tells whether the
    // terminal tab is the current one. Answers whether the stand's page or sub-page changed
    // (the main window then refreshes its tab-dependent controls).
    bool IdleRefresh(bool shown);
    // The terminal tab was shown.
    void TabSheetTerminalShow();
    // "Сброс графиков": resets the live graphs of the current page.
    void ButtonClearClick();
    // The full view of the scope chart, scroll bar hidden (keys 9 and 10).
    void resetZoom();
    // Marks the display lines and the bars that came before the stand was lost.
    void setOldData(bool display, bool bars);

    // The model steps; the link runs them around every report (DeviceSession::setReportSteps).
    TerminalRefresh& refresh() { return m_refresh; }
    const TerminalRefresh& refresh() const { return m_refresh; }
    const ScopeInteraction& interaction() const { return m_interaction; }

private:
    void applyPageSettings(const PageSettings& settings);
    void chartScopeReleased(ScopeInteraction::Button button, int x, double xv, double yv);
    void redraw(unsigned changes);

    MeasurementStore& m_store;
    KeypadActions& m_keypad;
    StandPanel* m_panel = nullptr;
    EmptyEtalonCurveSource m_noEtalon;
    TerminalRefresh m_refresh;
    ScopeInteraction m_interaction;
};

} // namespace orvex
