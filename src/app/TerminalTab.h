#pragma once

#include <QWidget>

class QLabel;

namespace orvex {

class KeypadActions;
class MeasurementStore;
class StandPanel;

// The terminal tab "Терминал": the live charts over the stand's display and keypad.
class TerminalTab : public QWidget
{
    Q_OBJECT
public:
    TerminalTab(MeasurementStore& store, KeypadActions& keypad, QWidget* parent = nullptr);

    StandPanel* standPanel() const { return m_panel; }
    QLabel* LabelEtalonName = nullptr;

    // One refresh step: brings the tab in line with the store. `shown` tells whether the
    // terminal tab is the current one. Answers whether the stand's page or sub-page changed
    // (the main window then refreshes its tab-dependent controls).
    bool IdleRefresh(bool shown);
    // The terminal tab was shown.
    void TabSheetTerminalShow();
    // "Сброс графиков": resets the live graphs of the current page.
    void ButtonClearClick();

private:
    MeasurementStore& m_store;
    StandPanel* m_panel = nullptr;
    int m_shownKeypadLayout = -1;
};

} // namespace orvex
