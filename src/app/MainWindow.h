#pragma once

#include "app/StationSettings.h"
#include "clients/ui/LookupMenus.h"
#include "widgets/Anchors.h"

#include <QMainWindow>

#include <array>
#include <functional>

class QComboBox;
class QKeyEvent;
class QMenu;
class QPushButton;
class QTabWidget;
class QWindow;

namespace orvex {

class ClientEditable;
class ClientTab;
class EtalonTab;
class HelpViewer;
class LiveTerminal;
class OperatorDialogs;
class ReportTab;
class TerminalTab;

// The main window `Form1`: lays out the four tabs it is given and the bar of controls over the
// right end of the tab row that serves all of them.
class MainWindow : public QMainWindow, public LookupTarget
{
    Q_OBJECT
public:
    enum Tab { TabTerminal = 0, TabKl = 1, TabReport = 2, TabEtalon = 3 };
    // The smallest outer size, frame included: the size every control was placed for.
    static constexpr QSize MinimumOuterSize {795, 582};
    static constexpr int HelpContexts[4] = {10200, 10300, 10400, 10500};

    // The tabs, built and wired by the terminal; the window becomes their parent.
    struct Tabs
    {
        TerminalTab* terminal = nullptr;
        ClientTab* clients = nullptr;
        ReportTab* report = nullptr;
        EtalonTab* etalon = nullptr;
    };

    // `dialogs` must outlive the window: its tabs ask and tell the operator through them.
    MainWindow(
        const Tabs& tabs, LiveTerminal& live, OperatorDialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the window's keys reach and what a pick from the lookup lists asks, built by the
    // terminal; given before the base is opened.
    struct Parts
    {
        HelpViewer& help;
        const ClientEditable& editable;
    };
    void setParts(const Parts& parts);
    // The help topic F1 opens.
    int HelpContext() const { return m_helpContext; }

    // What the base's life runs when the window asks: the colours again when the operator comes
    // back from another window of the program, the edits stored before the report is shown, and
    // at the close what was typed stored and the tables closed (`close` may throw: the window
    // stays open once; `abandon` closes them without storing).
    struct BaseSteps
    {
        std::function<void()> activate;
        std::function<void()> postEdits;
        std::function<void()> close;
        std::function<void()> abandon;
    };
    void setBaseSteps(BaseSteps steps) { m_steps = std::move(steps); }
    // The tabs of a table that is not open cannot be reached; then the bar follows.
    void followOpenTables(bool clients, bool etalons);
    bool tabEnabled(int tab) const;
    // The report's graph choice as stored in the positions, and as it is now.
    void restoreGraphChoice(int choice);
    int graphChoice() const;
    // A cell being typed into on the client or etalon tab is given to its record.
    void commitOpenEditors();

    // Where a pick from the lookup lists goes.
    bool etalonTabActive() const override;
    bool clientRecordEditable() const override;
    // Where the window's place is remembered between runs; none: nowhere (the tests' windows).
    // The station's file: the window's place at the close, the report's comparison at once.
    void setStationSettings(const StationSettings* station);
    // The place stored at the last close, applied before the window is first shown; fitted to
    // the screens again once the frame is known.
    void restorePlace(const WindowPlace& place);
    // The place to store: the outer rect of the normal (not maximised) window, and whether it
    // is maximised now.
    WindowPlace place() const;
    // How much larger than its smallest size the window is: what the tabs share out.
    QSize growth() const;

    // The program's other windows: coming back from one of them runs the `activate` step.
    void setSecondaryWindows(const QList<QWidget*>& windows);

    void RefreshTabControls();
    // The tab shown, and showing one (the etalon tab after a capture).
    int currentTab() const;
    void showTab(Tab tab);
    // The menu "Настройки" opens, built and wired by the terminal (a child of the window).
    void setSettingsMenu(QMenu* menu) { m_settingsMenu = menu; }
    void ButtonSetupClick();
    // The screen point where the settings menu opens.
    QPoint setupMenuPoint() const;
    void FormKeyUp(int key);
    // A PC key on the terminal tab acting as a key of the stand's keypad; true when it did.
    bool keypadKey(QKeyEvent* event);
    // "Сброс графиков" asks first when the page holds curves (No by default).
    // The button that makes an empty base where none is found at start-up.
    static inline const QString CreateBaseButton = QStringLiteral("Создать пустую базу");
    static inline const QString ResetQuestion
        = QStringLiteral("Сбросить графики «Терминала»?\nИзмерения на графиках будут потеряны.");
    void ButtonClearClick();

signals:
    // The bar followed the tab shown: the settings menu's commands follow it too.
    void tabControlsRefreshed(int tab);
    // The `close` step is done and the window is gone: the program may end.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void buildTopBar();
    // Lays the tabs and the bar out for the window's size.
    void followGrowth();
    // The normal outer rect, remembered while the window is neither maximised nor minimised.
    void noteNormalPlace();
    void followFrame();
    // The screens' free areas, the primary first.
    static QList<QRect> availableScreens();
    void tabShown(int index);
    // The live terminal refreshed the views: the stand's page may have changed.
    void liveRefreshed(bool pageChanged);
    // LabelEtalonName: on the terminal tab, on the pages with an etalon curve.
    void showEtalonName();

    QTabWidget* PageControl1 = nullptr;
    TerminalTab* TabSheetTerminal = nullptr;
    ClientTab* TabSheetKl = nullptr;
    ReportTab* TabSheetReport = nullptr;
    EtalonTab* TabSheetEtalon = nullptr;
    QComboBox* ComboBoxGrafic = nullptr;
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonPrint = nullptr;
    QPushButton* ButtonSetup = nullptr;
    QMenu* m_settingsMenu = nullptr;

    LiveTerminal& m_live;
    OperatorDialogs& m_dialogs;
    HelpViewer* m_help = nullptr;
    const ClientEditable* m_editable = nullptr;
    int m_helpContext = 10000;
    QWindow* m_lastFocusWindow = nullptr;
    QList<QWindow*> m_secondaryWindows;
    AnchoredPlaces m_bar; // the controls over the right end of the tab row
    const StationSettings* m_station = nullptr;
    BaseSteps m_steps;
    WindowPlace m_restored; // what restorePlace was given
    QSize m_frame; // the frame's width and height as last measured
    QRect m_normalFrame;
    QSize m_normalInner;
    bool m_outerSizeSet = false;
    bool m_frameKnown = false; // from the first turn of the event loop after the first show
    bool m_closeFailed = false; // storing the positions failed once: the next close just closes
};

} // namespace orvex
