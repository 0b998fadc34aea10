#pragma once

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>

class QComboBox;
class QMenu;
class QPushButton;
class QTabWidget;

namespace orvex {

class DeviceSession;
class HelpViewer;
class KeypadActions;
class MeasurementStore;
class TerminalTab;

// The main window `Form1`: the four tabs and the bar of controls over the right end of the tab
// row that serves all of them.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum Tab { TabTerminal = 0, TabKl = 1, TabReport = 2, TabEtalon = 3 };
    static constexpr int HelpContexts[4] = { 10200, 10300, 10400, 10500 };

    MainWindow(MeasurementStore& store, DeviceSession& session, KeypadActions& keypad,
        const QString& helpPath, QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget* PageControl1 = nullptr;
    TerminalTab* TabSheetTerminal = nullptr;
    QWidget* TabSheetKl = nullptr;
    QWidget* TabSheetReport = nullptr;
    QWidget* TabSheetEtalon = nullptr;
    QComboBox* ComboBoxGrafic = nullptr;
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonPrint = nullptr;
    QPushButton* ButtonSetup = nullptr;
    QMenu* PopupMenuSetup = nullptr;
    std::array<QAction*, 6> StoreEtalon {};
    QAction* Setup = nullptr;
    QAction* AboutProgram = nullptr;

    // The help topic F1 opens.
    int HelpContext() const { return m_helpContext; }
    HelpViewer& help() const { return *m_help; }

    void RefreshTabControls();
    void ButtonSetupClick();
    // The screen point where the settings menu opens.
    QPoint setupMenuPoint() const;
    void FormKeyUp(int key);
    void ButtonClearClick();
    // Stores the terminal's graphs into the selected client record ("Добавить графики").
    std::function<void()> StoreGraphsToClient;
    void IdleRefresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTopBar();
    void buildSetupMenu();
    void tabShown(int index);

    MeasurementStore& m_store;
    DeviceSession& m_session;
    HelpViewer* m_help = nullptr;
    int m_helpContext = 10000;
    QTimer m_refreshTimer;
};

} // namespace orvex
