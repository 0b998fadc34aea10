#include "app/MainWindow.h"

#include "app/HelpViewer.h"
#include "clients/ClientEditable.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/LookupMenus.h"
#include "device/Keypad.h"
#include "device/ui/StandPanel.h"
#include "etalons/ui/EtalonTab.h"
#include "report/ui/ReportTab.h"
#include "terminal/LiveTerminal.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/DBGrid.h"
#include "widgets/InterfaceFont.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

namespace orvex {

MainWindow::MainWindow(
    const Tabs& tabs, LiveTerminal& live, OperatorDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent)
    , TabSheetTerminal(tabs.terminal)
    , TabSheetKl(tabs.clients)
    , TabSheetReport(tabs.report)
    , TabSheetEtalon(tabs.etalon)
    , m_live(live)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvex Terminal"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The frame is not known before the window is shown: until then the outer size stands in
    // for the inner one.
    setMinimumSize(MinimumOuterSize);
    resize(MinimumOuterSize);
    setFont(interfaceFont());
    move(fitWindow(QRect(), availableScreens(), MinimumOuterSize).topLeft());

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->tabBar()->setFont(interfaceFont(TabCaptionPixels));
    PageControl1->addTab(TabSheetTerminal, QStringLiteral("Терминал"));
    PageControl1->addTab(TabSheetKl, QStringLiteral("Клиенты"));
    PageControl1->addTab(TabSheetReport, QStringLiteral("Отчет"));
    PageControl1->addTab(TabSheetEtalon, QStringLiteral("Эталон"));
    setCentralWidget(PageControl1);

    buildTopBar();

    connect(&live, &LiveTerminal::refreshed, this,
        [this](const LiveTerminal::Update& update) { liveRefreshed(update.settings != nullptr); });
    connect(PageControl1, &QTabWidget::currentChanged, this,
        OrvexApplication::guarded([this](int index) { tabShown(index); }));

    // F1 is seen before any control gets it.
    qApp->installEventFilter(this);
    // Coming back from another window of the program re-applies the settings' colours; coming
    // back from another program does not.
    connect(qApp, &QApplication::focusWindowChanged, this, [this](QWindow* focused) {
        // A native child's window stands for its window: the focus may land on it directly.
        QWindow* now = focused;
        while (now && now->parent())
            now = now->parent();
        QWindow* before = m_lastFocusWindow;
        m_lastFocusWindow = now;
        // A PC key let go in another window leaves no on-screen key held down.
        TabSheetTerminal->standPanel()->releaseAll();
        if (now && now == windowHandle() && before && m_secondaryWindows.contains(before))
            if (m_steps.activate)
                OrvexApplication::guard(m_steps.activate);
    });
    tabShown(0);
}

void MainWindow::setParts(const Parts& parts)
{
    m_help = &parts.help;
    m_editable = &parts.editable;
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
}

void MainWindow::buildTopBar()
{
    // The bar sits on the window itself, over the right end of the tab row.
    ComboBoxGrafic = new QComboBox(this);
    ComboBoxGrafic->setObjectName(QStringLiteral("ComboBoxGrafic"));
    ComboBoxGrafic->addItems({QStringLiteral(" График \"Время реакции\""),
        QStringLiteral(" График \"ГБО.Импульс\""), QStringLiteral(" График \"История чистки\"")});
    ComboBoxGrafic->setGeometry(416, 1, 161, 21);
    ComboBoxGrafic->setCurrentIndex(0);
    // Only the operator's choice builds the report: the choice restored at start-up does not.
    ComboBoxGrafic->setEditable(false);
    connect(
        ComboBoxGrafic, &QComboBox::activated, this, OrvexApplication::guarded([this](int choice) {
            m_helpContext = HelpContexts[TabReport];
            TabSheetReport->ComboBoxGraficChange(choice);
        }));

    auto button = [this](const char* name, const QString& caption, QRect geometry) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    ButtonClear = button("ButtonClear", QStringLiteral("Сброс графиков"), {600, 2, 99, 18});
    ButtonPrint = button("ButtonPrint", QStringLiteral("Печать"), {600, 2, 75, 18});
    connect(ButtonPrint, &QPushButton::clicked, this,
        OrvexApplication::guarded([this] { TabSheetReport->ButtonPrintClick(); }));
    // The comparison belongs to the station, like the window's place; a file that cannot be
    // written costs the operator one click at the next start, not a box now.
    connect(TabSheetReport, &ReportTab::compareChanged, this, [this](bool on) {
        if (QString error; m_station && !m_station->writeReportCompare(on, &error))
            qWarning("report comparison not stored: %s", qPrintable(error));
    });
    ButtonSetup = button("ButtonSetup", QStringLiteral("Настройки"), {704, 2, 75, 18});
    ButtonSetup->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ButtonSetup, &QPushButton::clicked, this,
        OrvexApplication::guarded([this] { ButtonSetupClick(); }));
    connect(ButtonClear, &QPushButton::clicked, this,
        OrvexApplication::guarded([this] { ButtonClearClick(); }));
    connect(ButtonSetup, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (m_settingsMenu)
            m_settingsMenu->popup(ButtonSetup->mapToGlobal(at));
    });
    // The client search stands above the grid, between the tabs and "Добавить графики".
    QLineEdit* find = TabSheetKl->searchField();
    find->setParent(this);
    find->setGeometry(296, 1, 278, 20);
    find->hide();
    // The bar keeps to the right end of the tab row as the window grows.
    for (QWidget* w : {static_cast<QWidget*>(ComboBoxGrafic), static_cast<QWidget*>(find),
             static_cast<QWidget*>(ButtonClear), static_cast<QWidget*>(ButtonPrint),
             static_cast<QWidget*>(ButtonSetup)}) {
        w->raise();
        m_bar.add(w, {Move, Stay});
    }
}

QSize MainWindow::growth() const
{
    return (size() - minimumSize()).expandedTo({0, 0});
}

void MainWindow::followGrowth()
{
    const QSize g = growth();
    m_bar.setGrowth(g);
    TabSheetTerminal->setGrowth(g);
    TabSheetKl->setGrowth(g);
    TabSheetEtalon->setGrowth(g);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    followFrame();
    followGrowth();
    noteNormalPlace();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    followFrame();
    noteNormalPlace();
}

void MainWindow::followFrame()
{
    // A window manager may tell the frame only after the window is shown: the smallest size
    // follows, and a window still at its smallest stays 795 x 582 outside.
    const QSize frame = frameGeometry().size() - size();
    if (!m_frameKnown || frame == m_frame || isMaximized() || isFullScreen() || isMinimized())
        return;
    const bool atSmallest = size() == minimumSize();
    m_frame = frame;
    setMinimumSize(MinimumOuterSize - frame);
    if (atSmallest)
        resize(minimumSize());
    followGrowth();
}

void MainWindow::noteNormalPlace()
{
    // Only a shown window has a frame to measure; a maximised one keeps its normal place.
    if (!m_frameKnown
        || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    m_normalFrame = frameGeometry();
    m_normalInner = size();
}

QList<QRect> MainWindow::availableScreens()
{
    QList<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (const QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            areas << s->availableGeometry();
    return areas;
}

void MainWindow::restorePlace(const WindowPlace& place)
{
    m_restored = place;
    if (place.frame.isValid()) {
        // The frame as it was last time: the normal size is right even if the window is shown
        // maximised and never measures its frame in the normal state.
        const QRect fitted = fitWindow(place.frame, availableScreens(), MinimumOuterSize);
        move(fitted.topLeft());
        resize(fitted.size() - place.frameExtra());
    }
    if (place.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

WindowPlace MainWindow::place() const
{
    return {m_normalFrame, m_normalInner, isMaximized()};
}

void MainWindow::tabShown(int index)
{
    if (index < 0 || index > 3)
        return;
    m_helpContext = HelpContexts[index];
    m_live.setTerminalShown(index == TabTerminal);
    // The report shows what the base holds: an edit still open on the client tab is stored
    // first. If that fails the operator is told, and the page shows the record as typed.
    if (index == TabReport && m_steps.postEdits)
        OrvexApplication::guard(m_steps.postEdits);
    RefreshTabControls();
    if (index == TabTerminal)
        TabSheetTerminal->TabSheetTerminalShow();
    else if (index == TabKl)
        TabSheetKl->TabSheetKlShow();
    else if (index == TabEtalon)
        TabSheetEtalon->TabSheetEtalonShow();
}

void MainWindow::ButtonClearClick()
{
    if (PageControl1->currentIndex() == TabKl) {
        TabSheetKl->StoreGraphsToClient();
        return;
    }
    // An empty page has nothing to lose; curves may be an hour of cleaning.
    if (!m_live.holdsCurves()) {
        TabSheetTerminal->ButtonClearClick();
        return;
    }
    m_dialogs.askDelete(this, ResetQuestion, [self = QPointer<MainWindow>(this)] {
        if (self)
            self->TabSheetTerminal->ButtonClearClick();
    });
}

int MainWindow::currentTab() const
{
    return PageControl1->currentIndex();
}

void MainWindow::showTab(Tab tab)
{
    PageControl1->setCurrentIndex(tab);
}

bool MainWindow::etalonTabActive() const
{
    return PageControl1->currentIndex() == TabEtalon;
}

bool MainWindow::clientRecordEditable() const
{
    return m_editable && m_editable->KlEditable();
}

void MainWindow::setSecondaryWindows(const QList<QWidget*>& windows)
{
    m_secondaryWindows.clear();
    for (QWidget* w : windows) {
        // Its QWindow exists from now on. Not by Qt::WA_NativeWindow: on a window with a parent
        // (the settings) that makes every control of the main window a native window too.
        w->winId();
        m_secondaryWindows.append(w->windowHandle());
    }
}

void MainWindow::followOpenTables(bool clients, bool etalons)
{
    PageControl1->setTabEnabled(TabKl, clients);
    PageControl1->setTabEnabled(TabReport, clients);
    PageControl1->setTabEnabled(TabEtalon, etalons);
}

bool MainWindow::tabEnabled(int tab) const
{
    return PageControl1->isTabEnabled(tab);
}

void MainWindow::restoreGraphChoice(int choice)
{
    if (choice >= 0 && choice < ComboBoxGrafic->count()) {
        ComboBoxGrafic->setCurrentIndex(choice);
        TabSheetReport->setGraphChoice(choice);
    }
}

int MainWindow::graphChoice() const
{
    return ComboBoxGrafic->currentIndex();
}

void MainWindow::commitOpenEditors()
{
    TabSheetKl->commitOpenEdits();
    TabSheetEtalon->DBGridEt->commitOpenEditor();
}

void MainWindow::setStationSettings(const StationSettings* station)
{
    m_station = station;
    if (m_station)
        TabSheetReport->setComparePrevious(m_station->readReportCompare());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window's place belongs to the station, not to the base: stored whatever the base
    // does. Losing it costs the operator one resize, so it is not worth a box.
    if (QString error; m_station && !m_station->writeWindow(place(), &error))
        qWarning("window place not stored: %s", qPrintable(error));
    try {
        if (m_steps.close)
            m_steps.close();
    } catch (...) {
        const QString detail = OrvexApplication::escapedText(std::current_exception());
        if (!m_closeFailed) {
            // Said once, and the window stays open so the operator can free the file and try
            // again; a second close always ends the program.
            m_closeFailed = true;
            m_dialogs.showError(
                QStringLiteral("Не удалось сохранить изменения при выходе: %1\n\n"
                               "Записи, сохраненные раньше, не потеряны. Закройте окно еще "
                               "раз, чтобы выйти без сохранения.")
                    .arg(detail));
            event->ignore();
            return;
        }
        qWarning("closing without storing the positions: %s", qPrintable(detail));
        if (m_steps.abandon)
            OrvexApplication::guard(m_steps.abandon);
    }
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whatever other window is open, once the
    // terminal has done what it does after the close (today's copy of the base).
    emit closed();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_outerSizeSet)
        return;
    m_outerSizeSet = true;
    // 795 x 582 is the outer size, frame included; the frame is known once the window is shown.
    QTimer::singleShot(0, this, [this] {
        const QSize frame = m_frame = frameGeometry().size() - size();
        setMinimumSize(MinimumOuterSize - frame);
        const QRect fitted = fitWindow(m_restored.frame, availableScreens(), MinimumOuterSize);
        m_frameKnown = true;
        m_normalFrame = fitted;
        // A maximised window's frame is not the normal one: the normal size stays what the
        // last session's frame made it.
        m_normalInner = fitted.size() - (isMaximized() ? m_restored.frameExtra() : frame);
        if (!isMaximized()) {
            resize(fitted.size() - frame);
            move(fitted.topLeft());
        }
        followGrowth();
    });
}

void MainWindow::RefreshTabControls()
{
    const int tab = PageControl1->currentIndex();
    const bool report = tab == TabReport;
    // Left and width as at the smallest size; the bar moves them with the right edge.
    const auto placeClear = [this](int left, int width) {
        const QRect design = m_bar.design(ButtonClear);
        m_bar.setDesign(ButtonClear, {left, design.y(), width, design.height()});
    };
    ComboBoxGrafic->setVisible(report);
    if (report)
        TabSheetReport->rebuild();
    ButtonPrint->setVisible(report);
    TabSheetKl->searchField()->setVisible(tab == TabKl);
    if (tab == TabTerminal) {
        placeClear(600, 99);
        ButtonClear->setText(QStringLiteral("Сброс графиков"));
        ButtonClear->setToolTip(QStringLiteral("Сбросить графики \"Терминала\""));
        ButtonClear->show();
    } else if (tab == TabKl) {
        placeClear(580, 119);
        ButtonClear->setText(QStringLiteral("Добавить графики"));
        ButtonClear->setToolTip(QStringLiteral("Добавить графики из \"Терминала\" в \"Клиент\""));
        ButtonClear->show();
    } else {
        ButtonClear->hide();
    }
    showEtalonName();
    emit tabControlsRefreshed(tab);
}

void MainWindow::showEtalonName()
{
    const int page = m_live.store().DevicePage;
    TabSheetTerminal->LabelEtalonName->setVisible(
        PageControl1->currentIndex() == TabTerminal && (page == PageTx || page == PageGb));
}

QPoint MainWindow::setupMenuPoint() const
{
    // Just below the middle of the button, measured from the window's outer top-left corner.
    const QRect frame = frameGeometry();
    return {frame.left() + ButtonSetup->x() + ButtonSetup->width() / 2,
        frame.top() + ButtonSetup->y() + ButtonSetup->height() + 20};
}

void MainWindow::ButtonSetupClick()
{
    if (m_settingsMenu)
        m_settingsMenu->popup(setupMenuPoint());
}

void MainWindow::FormKeyUp(int key)
{
    if (key == Qt::Key_F1)
        m_help->ApplicationHelp(15, m_helpContext);
}

bool MainWindow::keypadKey(QKeyEvent* event)
{
    if (PageControl1->currentIndex() != TabTerminal)
        return false;
    // Digits, Space and Enter belong to a text field that has the focus.
    if (const QWidget* focus = QApplication::focusWidget();
        focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    const int key = keypadKeyFor(event->key(), event->modifiers());
    if (key == 0)
        return false;
    StandPanel* panel = TabSheetTerminal->standPanel();
    if (event->type() == QEvent::KeyRelease) {
        if (!event->isAutoRepeat())
            panel->release(key);
        return true;
    }
    // Held down, a PC key sends once, as a click does.
    return event->isAutoRepeat() || panel->press(key);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if ((press || event->type() == QEvent::KeyRelease) && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!press && key->key() == Qt::Key_F1 && !key->isAutoRepeat()) {
            FormKeyUp(key->key());
            return true;
        }
        if (keypadKey(key))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::liveRefreshed(bool pageChanged)
{
    // Only the etalon's name depends on the stand's page; the report is not built again.
    if (pageChanged)
        showEtalonName();
}

} // namespace orvex
