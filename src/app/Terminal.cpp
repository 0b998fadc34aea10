/*
 * Puts the program together: the tables, the live model, the link to the stand and the windows,
 * with the signals between them. The constructor makes the model and the session first, then
 * buildWindow() makes the tabs and calls the helpers in the order their results are needed. show()
 * is a separate step that places and shows the main window and creates the secondary ones. Reports
 * reach the model through the session, which is given m_live; changes of etalon or norms reach it
 * through followLiveBasis(). The destructor takes the parts down from the windows to the
 * transport.
 */
#include "app/Terminal.h"

#include "app/BaseLife.h"
#include "app/EtalonCaptureCommand.h"
#include "app/FormAbout.h"
#include "app/FormImage.h"
#include "app/FormSetup.h"
#include "app/HelpViewer.h"
#include "app/KeptValuesQuestion.h"
#include "app/MainWindow.h"
#include "app/SettingsMenu.h"
#include "app/StationSettings.h"
#include "backup/BaseUpgrade.h"
#include "backup/ui/BackupCommands.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/LookupMenus.h"
#include "device/CaptureWriter.h"
#include "device/HidapiTransport.h"
#include "device/SimulatedTransport.h"
#include "device/ui/StandPanel.h"
#include "etalons/ui/EtalonTab.h"
#include "migrate/ui/LegacyBaseConversion.h"
#include "report/ui/ReportTab.h"
#include "store/BaseLocation.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orvex {

namespace {

std::unique_ptr<HidTransport> standTransport(const TerminalOptions& options)
{
    // The real transport is made in both cases: it is either returned as it is or handed over to
    // the simulated one, which then owns it.
    auto real = std::make_unique<HidapiTransport>();
    if (!options.simulator)
        return real;
    SimulatedTransport::Options sim;
    sim.stand.seed = options.simulatorSeed;
    sim.stand.oldFirmware = options.simOldFirmware;
    sim.stand.shortReports = options.simShortReports;
    if (options.simUnplug)
        sim.unplugEveryMs = 5000;
    return std::make_unique<SimulatedTransport>(sim, std::move(real));
}

} // namespace

// A transport or timer passed in is used as it is; null means that one is made here. Members are
// initialised in the order the class declares them, not in the order of this list, so m_tables
// must stay declared before the members built from its tables, and m_etalon before m_live and
// m_report.
Terminal::Terminal(const TerminalOptions& options, OperatorDialogs& dialogs,
    std::unique_ptr<HidTransport> transport, std::unique_ptr<PollTimer> pollTimer)
    : m_dialogs(dialogs)
    , m_tables(options.baseLocation.isEmpty() ? defaultBaseDir() : options.baseLocation)
    , m_etalon(m_tables.TableEt)
    , m_normsBook(m_tables.TableNorms)
    , m_live(m_etalon)
    , m_find(m_tables.TableKl)
    , m_report(m_tables.TableKl, m_tables.TableOrvex, m_flow, m_find, m_etalon)
    , m_transport(std::move(transport))
    , m_timer(std::move(pollTimer))
{
    // The sinks keep a reference to the dialogs, so the dialogs must outlive any use of the
    // session.
    m_tables.OTSession.setErrorSink([&dialogs](const QString& m) { dialogs.showError(m); });
    m_tables.OTSession.setNoticeSink([&dialogs](const QString& m) { dialogs.warn(m); });
    // A base of the previous version is copied as it is, then upgraded, on its first open.
    m_tables.setUpgradeStep(
        [](const QString& location) { return BaseUpgrade::upgradeWithCopy(location); });
    if (!m_timer)
        m_timer = std::make_unique<QtPollTimer>(protocol::PollIntervalMs);
    // The simulator options count only here: with a transport passed in they have no effect.
    if (!m_transport)
        m_transport = standTransport(options);
    // The terminal's model steps follow every report the link decodes.
    m_session = std::make_unique<DeviceSession>(*m_transport, m_live.store(), *m_timer, &m_live);
    m_keypad = std::make_unique<KeypadActions>(*m_session, m_live.store());
    if (!options.capturePath.isEmpty()) {
        m_capture = std::make_unique<CaptureWriter>(*m_session, options.capturePath);
        // A capture is taken to find out what went wrong: a write that fails must not go unseen.
        QObject::connect(m_capture.get(), &CaptureWriter::writeFailed,
            [&dialogs](const QString& m) { dialogs.showError(m); });
        // Asked directly, because a failure while the writer was being constructed would have come
        // before the connection above.
        if (!m_capture->isOpen())
            m_captureError = m_capture->errorString();
    }
    // Without a station file m_station stays null; the window and BaseLife are then given null,
    // and show() does not restore a place.
    if (!options.stationFile.isEmpty())
        m_station = std::make_unique<StationSettings>(options.stationFile);
    // This creates m_window and m_base, which the lines after it use.
    buildWindow(options.helpPath.isEmpty() ? helpPath() : options.helpPath);
    m_window->setStationSettings(m_station.get());
    m_base->setStationSettings(m_station.get());

    m_session->setApplicationTitle(QCoreApplication::applicationName());
    const auto firmwareRejected = [this](const QString& text) {
        // The decoder stops at the gate, and closing the box ends the program with exit code 1.
        m_dialogs.fatal(m_window.get(), QStringLiteral("Аппаратное несоответствие"), text,
            [] { QCoreApplication::exit(1); });
    };
    QObject::connect(m_session.get(), &DeviceSession::firmwareRejected, firmwareRejected);
}

void Terminal::buildWindow(const QString& help)
{
    MeasurementStore& store = m_live.store();
    MainWindow::Tabs tabs;
    tabs.terminal = new TerminalTab(m_live, *m_keypad);
    tabs.clients = new ClientTab(
        m_tables.TableKl, store, m_pastDates, m_dialogs, m_flow, m_find, m_editable);
    tabs.etalon = m_etalonTab = new EtalonTab(m_tables.TableEt, m_etalon, m_dialogs);
    tabs.report = new ReportTab(m_report, m_dialogs);
    m_window = std::make_unique<MainWindow>(tabs, m_live, m_dialogs);
    // The order matters: buildWindowParts() makes the help, lookup and conversion objects that
    // buildBaseLife() dereferences, and buildSettingsMenu() connects to the BaseLife made in
    // between.
    buildWindowParts(help, *tabs.clients, *tabs.etalon);
    buildBaseLife(*tabs.clients, *tabs.etalon, *tabs.report);
    buildSettingsMenu();
    MainWindow* window = m_window.get();
    // The steps reach m_base through `this` when they are called, so a restore can have pending
    // edits posted and the base reopened around the swap of its files.
    m_backups = std::make_unique<BackupCommands>(*window,
        BackupCommands::BaseSteps {[this] { m_base->postPendingEdits(); },
            [this](const std::function<void()>& swap) { m_base->reopenBase(swap); }},
        m_tables, m_dialogs);
    BackupCommands* backups = m_backups.get();
    QObject::connect(m_settingsMenu, &SettingsMenu::backupRequested, backups,
        OrvexApplication::guarded([backups] { backups->BackupBaseClick(); }));
    QObject::connect(m_settingsMenu, &SettingsMenu::restoreRequested, backups,
        OrvexApplication::guarded([backups] { backups->RestoreBaseClick(); }));
    // The program ends once today's copy of the base is made (or was made already).
    QObject::connect(m_window.get(), &MainWindow::closed, backups,
        [backups] { backups->atClose([] { QCoreApplication::quit(); }); });

    // The etalon the terminal shows is the selection's, whichever view changed it.
    QObject::connect(&m_etalon, &EtalonSelection::changed, &m_live, &LiveTerminal::etalonChanged);
    // The live marks compare with the same etalon, by the norms of its type.
    QObject::connect(&m_etalon, &EtalonSelection::changed, &m_live, [this] { followLiveBasis(); });
    QObject::connect(&m_normsBook, &NormsBook::changed, &m_live, [this] { followLiveBasis(); });
    // The signals report only later changes, so the starting basis is set by hand.
    followLiveBasis();

    StandPanel* panel = tabs.terminal->standPanel();
    DeviceSession* session = m_session.get();
    // Each connection to the panel and the tab is followed by a call with the present value, since
    // a signal brings only changes; without it they would not show the session's state until the
    // next change.
    QObject::connect(session, &DeviceSession::linkColourChanged, panel, &StandPanel::setLinkColour);
    panel->setLinkColour(session->linkColour());
    QObject::connect(session, &DeviceSession::linkStateChanged, panel, &StandPanel::setLinkState);
    panel->setLinkState(session->linkState());
    TerminalTab* terminal = tabs.terminal;
    // The session reports one word of flags, and the masks split it into the two arguments the tab
    // takes.
    auto showOld = [terminal](unsigned old) {
        terminal->setOldData(old & DeviceSession::OldDisplay, old & DeviceSession::OldBars);
    };
    QObject::connect(session, &DeviceSession::oldDataChanged, terminal, showOld);
    showOld(session->oldData());
}

void Terminal::followLiveBasis()
{
    const std::optional<EtalonFigures>& etalon = m_etalon.figures();
    // With no etalon chosen the norms are those of the Unknown type. The etalon's own norms are
    // then laid over the type's, and both go to the model in one call, so the marks never compare
    // a new etalon by the norms of the previous type.
    const Norms norms = m_normsBook.forType(etalon ? etalon->type : InjectorType::Unknown);
    m_live.setVerdictBasis(etalon, NormsBook::withOverrides(norms, m_etalon.normsOwn()));
}

void Terminal::buildWindowParts(const QString& help, ClientTab& clients, EtalonTab& etalon)
{
    MainWindow* window = m_window.get();
    m_help = new HelpViewer(help, m_dialogs, window);
    // On a shared base another station's change may refuse a post: what was typed is offered back.
    for (Table* t : {&m_tables.TableKl, &m_tables.TableEt, &m_tables.TableOrvex})
        new KeptValuesQuestion(*t, window, m_dialogs);
    // m_base is still null here, as buildBaseLife() runs later. The lambdas therefore capture
    // `this` and read the member when called; a copy of the pointer taken now would stay null.
    m_legacy = new LegacyBaseConversion(window, m_tables, m_dialogs,
        {[this] { m_base->closeBase(); }, [this] { m_base->openBaseAgain(); }});
    // The lookup lists serve the client tab (and the etalon tab): their menus are the tab's.
    m_lookups = new LookupMenus(
        {m_tables.TableInj, m_tables.TableCar, m_tables.TableComment, m_tables.TableKl},
        clients.lookupMenus(), *window, m_dialogs, window, window);
    m_lookups->growFrom(m_tables.TableKl);
    m_lookups->setEtalonTable(&m_tables.TableEt);
    m_lookups->growFrom(m_tables.TableEt);
    // Both tabs share the same three menus, so a change made to one of them shows in either tab.
    const LookupMenuSet shared = clients.lookupMenus();
    etalon.setLookupMenus(shared.PopupMenuInj, shared.PopupMenuCar, shared.PopupMenuComment);
    m_window->setParts({*m_help, m_editable});
}

void Terminal::buildBaseLife(ClientTab& clients, EtalonTab& etalon, ReportTab& report)
{
    // Parts is filled by dereferencing pointers, so the window, help, lookups and conversion must
    // already exist.
    m_base = std::make_unique<BaseLife>(BaseLife::Parts {*m_window, m_tables, m_dialogs, m_live,
        m_etalon, clients, etalon, report, *m_help, *m_lookups, *m_legacy});
    BaseLife* base = m_base.get();
    // The window gets its base steps as callables instead of knowing BaseLife. Three go through
    // BaseLife, while the last, abandoning, goes straight to the tables.
    m_window->setBaseSteps({[base] { base->FormActivate(); }, [base] { base->postPendingEdits(); },
        [base] { base->FormClose(); }, [this] { m_tables.abandonAtFormClose(); }});
}

void Terminal::buildSettingsMenu()
{
    MainWindow* window = m_window.get();
    // The command gets the tab switch as a callable, so it can bring up the etalon tab without
    // knowing the main window.
    m_etalonCapture = std::make_unique<EtalonCaptureCommand>(m_live.store(), m_tables.TableEt,
        m_dialogs, [window] { window->showTab(MainWindow::TabEtalon); });
    m_settingsMenu
        = new SettingsMenu(*window, {m_tables, m_dialogs, *m_etalonCapture, *m_legacy, *m_lookups});
    SettingsMenu* menu = m_settingsMenu;
    QObject::connect(window, &MainWindow::tabControlsRefreshed, menu,
        [menu](int tab) { menu->followTab(tab == MainWindow::TabTerminal); });
    QObject::connect(
        m_base.get(), &BaseLife::tablesFollowed, menu, &SettingsMenu::followOpenTables);
    // Sets the capture commands for the tab that is open now, since the signal above tells only of
    // later refreshes.
    menu->followTab(window->currentTab() == MainWindow::TabTerminal);
    window->setSettingsMenu(menu->menu());
}

void Terminal::show()
{
    // The stored place is restored before the window is shown, so it does not appear elsewhere
    // first. FormActivate comes after showing and under guard(), so an error escaping it is
    // displayed and the secondary windows are still created.
    m_base->FormCreate();
    if (m_station)
        m_window->restorePlace(m_station->readWindow());
    m_window->show();
    OrvexApplication::guard([this] { m_base->FormActivate(); });
    m_formImage = std::make_unique<FormImage>();
    m_formAbout = std::make_unique<FormAbout>();
    m_formAbout->baseText = BaseLocation::shown(m_tables.baseLocation());
    m_formSetup = std::make_unique<FormSetup>(m_tables.TableOrvex, m_pastDates, m_window.get());
    // The window receives plain pointers; ownership stays with the members here, which the
    // destructor resets before the main window.
    m_window->setSecondaryWindows({m_formImage.get(), m_formAbout.get(), m_formSetup.get()});
    QObject::connect(
        m_etalonTab, &EtalonTab::pictureRequested, m_formImage.get(), &FormImage::showPicture);
    QObject::connect(
        m_settingsMenu, &SettingsMenu::setupRequested, m_formSetup.get(), &FormSetup::showCentred);
    // The device identity is read at the click, so the box tells of the device as known then, not
    // at start-up.
    QObject::connect(m_settingsMenu, &SettingsMenu::aboutRequested, m_formAbout.get(),
        [this] { m_formAbout->AboutProgramClick(m_session->deviceIdentity()); });
}

QString Terminal::defaultBaseDir()
{
    return QDir::current().filePath(QStringLiteral("base"));
}

QString Terminal::defaultStationFile()
{
    return QDir::current().filePath(QLatin1String(StationSettings::FileName));
}

// The given location wins, then ORVEX_BASE, then the folder under the working folder. The
// constructor does not call this: with an empty location it takes defaultBaseDir() directly, so
// the environment counts only if the caller resolves the location here first.
QString Terminal::baseLocation(const QString& given)
{
    if (!given.isEmpty())
        return given;
    if (const QString env = qEnvironmentVariable("ORVEX_BASE"); !env.isEmpty())
        return env;
    return defaultBaseDir();
}

QString Terminal::helpPath()
{
    // The working folder first, where the help has always been; a terminal started from a data
    // folder finds it beside the program or where the package installed it.
    const QString programDir = QCoreApplication::applicationDirPath();
    return findFile(QCoreApplication::applicationName() + QStringLiteral(".html"),
        {QDir::currentPath(), programDir,
            QDir(programDir).filePath(QStringLiteral("../share/orvex-terminal"))});
}

// The first folder that has the file wins, and cleanPath folds the ".." away: /opt/bin/../share
// becomes /opt/share. When no folder has it, the path in the first folder is returned although
// nothing exists there, so a result is no proof of a file. value(0) gives an empty string for an
// empty list instead of failing.
QString Terminal::findFile(const QString& fileName, const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    return QDir(folders.value(0)).filePath(fileName);
}

Terminal::~Terminal()
{
    // The windows go first (they read the session and store), then the link, then the model.
    m_formSetup.reset();
    m_formAbout.reset();
    m_formImage.reset();
    // A copy still being made is finished before the files go.
    m_backups.reset();
    m_window.reset();
    m_base.reset();
    m_etalonCapture.reset();
    // The capture writer and the keypad were built on the session, so both go before it.
    m_capture.reset();
    m_keypad.reset();
    m_session.reset();
    // A write stalled on the stand finishes (at worst at the kernel's timeout) before the
    // transport closes the USB layer under it.
    DeviceWriter::waitForRetired(std::chrono::seconds(6));
    // The session was built on the transport, so the transport may go only after it.
    m_transport.reset();
}

} // namespace orvex
