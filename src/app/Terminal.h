#pragma once

#include "DeviceSession.h"
#include "Keypad.h"
#include "MeasurementStore.h"
#include "PollTimer.h"
#include "StoreChangeRelay.h"
#include "Tables.h"

#include <QString>

#include <memory>

namespace orvex {

class CaptureWriter;
class HidTransport;
class FormAbout;
class FormImage;
class FormSetup;
class MainWindow;

struct TerminalOptions
{
    bool simulator = false;
    std::uint32_t simulatorSeed = 1;
    bool simOldFirmware = false;
    bool simShortReports = false;
    bool simUnplug = false;
    QString capturePath;
    QString baseDir; // the data folder; "base" in the working directory when empty
};

// The one place that builds and wires the terminal's objects, and takes them down in order.
class Terminal
{
public:
    explicit Terminal(const TerminalOptions& options);
    ~Terminal();

    MeasurementStore& store() { return m_store; }
    DeviceSession& session() { return *m_session; }
    KeypadActions& keypad() { return *m_keypad; }
    MainWindow& window() { return *m_window; }
    Tables& tables() { return m_tables; }

    // Runs FormCreate, shows the main window (which activates it), then creates the secondary
    // windows, hidden, in their order.
    void show();
    // The help file, the application title and ".html": in the working directory, else beside
    // the program, else in its installed share folder; the working directory's when none has it.
    static QString helpPath();
    // The first of `folders` that holds `fileName`, as a path; in the first folder when none does.
    static QString findFile(const QString& fileName, const QStringList& folders);
    // The data folder: "base" in the working directory.
    static QString defaultBaseDir();
    // Empty when the capture file could not be opened.
    QString captureError() const { return m_captureError; }

private:
    StoreChangeRelay m_storeChanges;
    MeasurementStore m_store {&m_storeChanges};
    Tables m_tables;
    std::unique_ptr<HidTransport> m_transport;
    QtPollTimer m_timer;
    std::unique_ptr<DeviceSession> m_session;
    std::unique_ptr<KeypadActions> m_keypad;
    std::unique_ptr<CaptureWriter> m_capture;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<FormImage> m_formImage;
    std::unique_ptr<FormAbout> m_formAbout;
    std::unique_ptr<FormSetup> m_formSetup;
    QString m_captureError;
};

} // namespace orvex
