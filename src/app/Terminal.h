#pragma once

#include "base/Tables.h"
#include "clients/ClientEditable.h"
#include "clients/ClientFind.h"
#include "clients/FlowGrid.h"
#include "clients/PastDatePermission.h"
#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "device/PollTimer.h"
#include "etalons/EtalonSelection.h"
#include "records/NormsBook.h"
#include "report/ClientReport.h"
#include "terminal/LiveTerminal.h"

#include <QString>

#include <memory>

namespace orvex {

class BackupCommands;
class BaseLife;
class CaptureWriter;
class EtalonCaptureCommand;
class ClientTab;
class HidTransport;
class EtalonTab;
class FormAbout;
class FormImage;
class FormSetup;
class HelpViewer;
class LegacyBaseConversion;
class LookupMenus;
class MainWindow;
class OperatorDialogs;
class ReportTab;
class SettingsMenu;
class StationSettings;

struct TerminalOptions
{
    bool simulator = false;
    std::uint32_t simulatorSeed = 1;
    bool simOldFirmware = false;
    bool simShortReports = false;
    bool simUnplug = false;
    QString capturePath;
    QString
        baseLocation; // the data folder or server URI; "base" in the working directory when empty
    QString helpPath; // the help file; found by helpPath() when empty
    // This station's own settings (the window's place); none read or written when empty.
    QString stationFile;
};

// The one place that builds and wires the terminal's objects, and takes them down in order.
class Terminal
{
public:
    // The stand link of `options` (the USB devices, or the simulator beside them); a test gives
    // its own transport and poll timer instead. `dialogs` (the screen's or a batch run's) must
    // outlive the terminal; the tables report the errors they cannot throw there too.
    Terminal(const TerminalOptions& options, OperatorDialogs& dialogs,
        std::unique_ptr<HidTransport> transport = {}, std::unique_ptr<PollTimer> pollTimer = {});
    ~Terminal();

    LiveTerminal& live() { return m_live; }
    MeasurementStore& store() { return m_live.store(); }
    EtalonSelection& etalonSelection() { return m_etalon; }
    PastDatePermission& pastDates() { return m_pastDates; }
    const ClientEditable& clientEditable() const { return m_editable; }
    DeviceSession& session() { return *m_session; }
    HidTransport& transport() { return *m_transport; }
    KeypadActions& keypad() { return *m_keypad; }
    MainWindow& window() { return *m_window; }
    // The base's life: opened at start, put in place again after a restore or a conversion,
    // stored and closed in order at the close.
    BaseLife& base() { return *m_base; }
    Tables& tables() { return m_tables; }
    // The workshop's norms in the base, that every verdict of this terminal judges by.
    NormsBook& norms() { return m_norms; }
    // F1's help, the lookup lists' menus, the earlier version's base (its start-up question and
    // the menu command): the window's children, built and wired here.
    HelpViewer& help() { return *m_help; }
    LookupMenus& lookups() { return *m_lookups; }
    LegacyBaseConversion& legacyBase() { return *m_legacy; }
    // "Сохранить график N как эталон", and the menu of "Настройки" that holds it.
    EtalonCaptureCommand& etalonCapture() { return *m_etalonCapture; }
    SettingsMenu& settingsMenu() { return *m_settingsMenu; }
    // The copies of the base: at the close, now, and putting one back.
    BackupCommands& backups() { return *m_backups; }
    // The secondary windows, made by show(); null before.
    FormSetup* formSetup() const { return m_formSetup.get(); }
    FormAbout* formAbout() const { return m_formAbout.get(); }
    FormImage* formImage() const { return m_formImage.get(); }

    // Opens the base (FormCreate), shows the main window (which activates it), then creates the
    // secondary windows, hidden, in their order.
    void show();
    // The help file, the application title and ".html": in the working directory, else beside
    // the program, else in its installed share folder; the working directory's when none has it.
    static QString helpPath();
    // The first of `folders` that holds `fileName`, as a path; in the first folder when none does.
    static QString findFile(const QString& fileName, const QStringList& folders);
    // The data folder: "base" in the working directory.
    static QString defaultBaseDir();
    // This station's settings: orvex-station.ini in the working directory, beside base.
    static QString defaultStationFile();
    // Where the base is: `given` (--base), else the environment's ORVEX_BASE, else
    // defaultBaseDir(); a folder or a server URI.
    static QString baseLocation(const QString& given);
    // Empty when the capture file could not be opened.
    QString captureError() const { return m_captureError; }

private:
    void buildWindow(const QString& help);
    // What the window's keys and commands reach: the help, the conflict questions, the
    // conversion of an earlier base, the lookup menus.
    void buildWindowParts(const QString& help, ClientTab& clients, EtalonTab& etalon);
    // The base's life, and what the window asks of it.
    void buildBaseLife(ClientTab& clients, EtalonTab& etalon, ReportTab& report);
    // The settings menu and the etalon capture it runs; the window opens the menu.
    void buildSettingsMenu();

    OperatorDialogs& m_dialogs;
    Tables m_tables;
    NormsBook m_norms;
    PastDatePermission m_pastDates;
    EtalonSelection m_etalon;
    LiveTerminal m_live;
    // The models the client tab and the report show: the flow grid, the search, the report.
    FlowGrid m_flow;
    ClientFind m_find;
    ClientEditable m_editable; // whether the current client record may change
    ClientReport m_report;
    std::unique_ptr<HidTransport> m_transport;
    std::unique_ptr<PollTimer> m_timer;
    std::unique_ptr<DeviceSession> m_session;
    std::unique_ptr<KeypadActions> m_keypad;
    std::unique_ptr<CaptureWriter> m_capture;
    std::unique_ptr<StationSettings> m_station; // before the window, which reads it at close
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<BaseLife> m_base;
    EtalonTab* m_etalonTab = nullptr; // the window's; its photo opens in FormImage
    HelpViewer* m_help = nullptr; // these three are the window's children
    LookupMenus* m_lookups = nullptr;
    LegacyBaseConversion* m_legacy = nullptr;
    SettingsMenu* m_settingsMenu = nullptr; // the window's child
    std::unique_ptr<EtalonCaptureCommand> m_etalonCapture;
    std::unique_ptr<FormImage> m_formImage;
    std::unique_ptr<FormAbout> m_formAbout;
    std::unique_ptr<FormSetup> m_formSetup;
    std::unique_ptr<BackupCommands> m_backups;
    QString m_captureError;
};

} // namespace orvex
