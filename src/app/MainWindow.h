#pragma once

#include <QMainWindow>
#include <QTimer>

class QTabWidget;

namespace orvex {

class DeviceSession;
class KeypadActions;
class MeasurementStore;
class StandPanel;

// The main window `Form1`: the four tabs, the terminal tab with the stand's face.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(MeasurementStore& store, DeviceSession& session, KeypadActions& keypad,
        QWidget* parent = nullptr);

    StandPanel* standPanel() const { return m_panel; }
    QTabWidget* PageControl1 = nullptr;

    // One refresh step: brings the screen in line with the store.
    void IdleRefresh();

private:
    MeasurementStore& m_store;
    StandPanel* m_panel = nullptr;
    QTimer m_refreshTimer;
    int m_shownKeypadLayout = -1;
};

} // namespace orvex
