#pragma once

#include "PastDatePermission.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>

class QComboBox;
class QKeyEvent;
class QMenu;
class QPushButton;
class QTabWidget;
class QWindow;

namespace orvex {

class DeviceSession;
class ClientTab;
class EtalonTab;
class HelpViewer;
class LookupMenus;
class ReportTab;
class KeypadActions;
class MeasurementStore;
class Tables;
class TerminalTab;

// The main window `Form1`: the four tabs and the bar of controls over the right end of the tab
// row that serves all of them.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum Tab { TabTerminal = 0, TabKl = 1, TabReport = 2, TabEtalon = 3 };
    static constexpr int HelpContexts[4] = {10200, 10300, 10400, 10500};

    MainWindow(MeasurementStore& store, DeviceSession& session, KeypadActions& keypad,
        Tables& tables, const QString& helpPath, QWidget* parent = nullptr);
    ~MainWindow() override;
    // The store went from unchanged to changed: a refresh is due 20 ms later.
    void scheduleRefresh();

    QTabWidget* PageControl1 = nullptr;
    TerminalTab* TabSheetTerminal = nullptr;
    ClientTab* TabSheetKl = nullptr;
    ReportTab* TabSheetReport = nullptr;
    EtalonTab* TabSheetEtalon = nullptr;
    QComboBox* ComboBoxGrafic = nullptr;
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonPrint = nullptr;
    QPushButton* ButtonSetup = nullptr;
    QMenu* PopupMenuSetup = nullptr;
    std::array<QAction*, 6> StoreEtalon {};
    // The three delete commands of the lookup lists (tags 1 injectors, 2 cars, 3 comments).
    std::array<QAction*, 3> DeleteLookup {};
    LookupMenus* lookups() const { return m_lookups; }
    QAction* Setup = nullptr;
    QAction* AboutProgram = nullptr;

    // The help topic F1 opens.
    int HelpContext() const { return m_helpContext; }
    HelpViewer& help() const { return *m_help; }

    // Opens the tables and restores the stored positions. A table-layer error is shown and
    // skips the rest; the window opens all the same.
    void FormCreate();
    // The curve colours from the settings row; runs at start and whenever the window is
    // activated again from another window of the program.
    void FormActivate();
    // Stores what was typed into a client or etalon record and not posted, then the positions
    // in the settings row (creating it if absent), and closes the tables.
    void FormClose();
    // Posts an edit of the client or etalon row still open (a cell being typed into included).
    void postPendingEdits();

    // The program's other windows: coming back from one of them runs FormActivate.
    void setSecondaryWindows(const QList<QWidget*>& windows);

    void RefreshTabControls();
    void ButtonSetupClick();
    // The screen point where the settings menu opens.
    QPoint setupMenuPoint() const;
    void FormKeyUp(int key);
    // A PC key on the terminal tab acting as a key of the stand's keypad; true when it did.
    bool keypadKey(QKeyEvent* event);
    void ButtonClearClick();
    // "Сохранить график N как эталон": channel N of the terminal becomes an etalon.
    void StoreEtalon1Click(int channel);
    // Whether client records of other days may be changed; the settings dialog sets it.
    PastDatePermission& pastDates() { return m_pastDates; }

    // The picture dialog's settings, for choosing an injector photo.
    QString OpenDialog1DefaultSuffix;
    QString OpenDialog1Filter;
    void IdleRefresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildTopBar();
    void buildSetupMenu();
    // Disables the tabs and commands whose table did not open.
    void followOpenTables();
    void tabShown(int index);

    PastDatePermission m_pastDates;
    MeasurementStore& m_store;
    DeviceSession& m_session;
    Tables& m_tables;
    HelpViewer* m_help = nullptr;
    LookupMenus* m_lookups = nullptr;
    int m_helpContext = 10000;
    QWindow* m_lastFocusWindow = nullptr;
    QList<QWindow*> m_secondaryWindows;
    bool m_outerSizeSet = false;
    bool m_closeFailed = false; // storing the positions failed once: the next close just closes
    QTimer m_refreshTimer;
};

} // namespace orvex
