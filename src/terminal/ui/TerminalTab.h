#pragma once

#include "terminal/LiveTerminal.h"

#include <QWidget>

class QGridLayout;
class QLabel;

namespace orvex {

class BarChart;
class KeypadActions;
class ScopeChart;
class StandPanel;

// The terminal tab "Терминал": the scope chart and the bar chart over the stand's display and
// keypad: a view of the live terminal. The charts catch up when the live terminal says what
// changed, and only where something did.
class TerminalTab : public QWidget
{
    Q_OBJECT
public:
    TerminalTab(LiveTerminal& live, KeypadActions& keypad, QWidget* parent = nullptr);
    ~TerminalTab() override;

    StandPanel* standPanel() const { return m_panel; }
    ScopeChart* ChartScope = nullptr;
    BarChart* Chart1 = nullptr;
    QLabel* LabelEtalonName = nullptr;
    QLabel* Label1 = nullptr;

    // The share of the window's extra height that goes to the bar chart; the scope chart takes
    // the rest. The stand's face keeps its size at the bottom left.
    static constexpr double BarsShare = 0.3;
    // The window has grown by `growth` beyond its smallest size.
    void setGrowth(QSize growth);

    // Brings the tab in line with what the live terminal says changed.
    void showUpdate(const LiveTerminal::Update& update);
    // The terminal tab was shown.
    void TabSheetTerminalShow();
    // "Сброс графиков": resets the live graphs of the current page.
    void ButtonClearClick();
    // The full view of the scope chart, scroll bar hidden (keys 9 and 10).
    void resetZoom();
    // Marks the display lines and the bars that came before the stand was lost.
    void setOldData(bool display, bool bars);

private:
    void applyPageSettings(const PageSettings& settings);
    void chartScopeReleased(ScopeInteraction::Button button, int x, double xv, double yv);
    void redraw(unsigned changes);

    LiveTerminal& m_live;
    const MeasurementStore& m_store;
    StandPanel* m_panel = nullptr;
    QGridLayout* m_layout = nullptr;
};

} // namespace orvex
