#pragma once

#include "app/StationSettings.h"
#include "clients/ui/LookupMenus.h"
#include "records/RecordPositions.h"
#include "widgets/Anchors.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QKeyEvent;
class QMenu;
class QPushButton;
class QTabWidget;
class QWindow;

namespace orvex {

class BaseLock;
class ClientTab;
class EtalonSelection;
class EtalonTab;
class HelpViewer;
class LegacyBaseConversion;
class LiveTerminal;
class OperatorDialogs;
class ReportTab;
class Tables;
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
    MainWindow(const Tabs& tabs, LiveTerminal& live, EtalonSelection& etalon, Tables& tables,
        OperatorDialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the window's keys and commands reach, built and wired by the terminal (children of
    // the window); given before FormCreate.
    struct Parts
    {
        HelpViewer& help;
        LookupMenus& lookups;
        LegacyBaseConversion& legacy;
    };
    void setParts(const Parts& parts);
    // The help topic F1 opens.
    int HelpContext() const { return m_helpContext; }

    // Opens the tables and restores the stored positions. A table-layer error is shown and
    // skips the rest; the window opens all the same.
    void FormCreate();
    // The step that puts another base in place while the terminal runs: stores what was typed
    // and not posted (a failure there throws, and nothing has changed), closes every table,
    // runs `swap` on the closed base folder, then opens the tables again as FormCreate does,
    // so the tabs, lookup menus and colours follow the new files. An error of `swap` is thrown
    // on once the tables are open again on whatever the folder then holds.
    void reopenBase(const std::function<void()>& swap);
    // The two halves of reopenBase, for a swap that runs on another thread in between (the
    // legacy conversion): the edits stored and every table closed; then the tables opened
    // again where the operator was.
    void closeBase();
    void openBaseAgain();
    // Where a pick from the lookup lists goes.
    bool etalonTabActive() const override;
    bool clientRecordEditable() const override;
    // The curve colours from the settings row; runs at start and whenever the window is
    // activated again from another window of the program.
    void FormActivate();
    // Stores what was typed into a client or etalon record and not posted, then the positions
    // in the settings row (creating it if absent), and closes the tables.
    void FormClose();
    // Posts an edit of the client or etalon row still open (a cell being typed into included).
    void postPendingEdits();

    // Where the window's place is remembered between runs; none: nowhere (the tests' windows).
    // The station's file: the window's place at the close, the report's comparison at once.
    void setStationSettings(const StationSettings* station);
    // Where the record positions are kept: the settings row, or this station's file on a
    // server base.
    RecordPositions positions() const;
    // The place stored at the last close, applied before the window is first shown; fitted to
    // the screens again once the frame is known.
    void restorePlace(const WindowPlace& place);
    // The place to store: the outer rect of the normal (not maximised) window, and whether it
    // is maximised now.
    WindowPlace place() const;
    // How much larger than its smallest size the window is: what the tabs share out.
    QSize growth() const;

    // The program's other windows: coming back from one of them runs FormActivate.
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
    // The tabs followed the tables that are open: so do the menu's commands.
    void openTablesFollowed();
    // FormClose is done and the window is gone: the program may end.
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
    // No folder where the base should be: the operator may have an empty base made there.
    void offerNewBase();
    // Makes the empty base and opens it as a restored base is opened.
    void createNewBase();
    // FormCreate's tables: opened, the operator told of those that did not open, the menus
    // built and the stored positions restored.
    void openBase();
    // Disables the tabs and commands whose table did not open.
    void followOpenTables();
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
    EtalonSelection& m_etalon;
    Tables& m_tables;
    OperatorDialogs& m_dialogs;
    HelpViewer* m_help = nullptr;
    LookupMenus* m_lookups = nullptr;
    LegacyBaseConversion* m_legacy = nullptr;
    int m_tabBeforeSwap = TabTerminal;
    int m_helpContext = 10000;
    QWindow* m_lastFocusWindow = nullptr;
    QList<QWindow*> m_secondaryWindows;
    AnchoredPlaces m_bar; // the controls over the right end of the tab row
    const StationSettings* m_station = nullptr;
    std::unique_ptr<BaseLock> m_madeBaseLock; // the base made at start-up, held to the end
    WindowPlace m_restored; // what restorePlace was given
    QSize m_frame; // the frame's width and height as last measured
    QRect m_normalFrame;
    QSize m_normalInner;
    bool m_outerSizeSet = false;
    bool m_frameKnown = false; // from the first turn of the event loop after the first show
    bool m_closeFailed = false; // storing the positions failed once: the next close just closes
};

} // namespace orvex
