#include "Terminal.h"

#include "CaptureWriter.h"
#include "EtalonTab.h"
#include "FormAbout.h"
#include "FormImage.h"
#include "FormSetup.h"
#include "HidapiTransport.h"
#include "MainWindow.h"
#include "OrvexApplication.h"
#include "SimulatedTransport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>

namespace orvex {

Terminal::Terminal(const TerminalOptions& options)
    : m_tables(options.baseDir.isEmpty() ? defaultBaseDir() : options.baseDir)
    , m_timer(protocol::PollIntervalMs)
{
    auto real = std::make_unique<HidapiTransport>();
    if (options.simulator) {
        SimulatedTransport::Options sim;
        sim.stand.seed = options.simulatorSeed;
        sim.stand.oldFirmware = options.simOldFirmware;
        sim.stand.shortReports = options.simShortReports;
        if (options.simUnplug)
            sim.unplugEveryMs = 5000;
        m_transport = std::make_unique<SimulatedTransport>(sim, std::move(real));
    } else {
        m_transport = std::move(real);
    }
    m_session = std::make_unique<DeviceSession>(*m_transport, m_store, m_timer);
    m_keypad = std::make_unique<KeypadActions>(*m_session, m_store);
    if (!options.capturePath.isEmpty()) {
        m_capture = std::make_unique<CaptureWriter>(*m_session, options.capturePath);
        // A capture is taken to find out what went wrong: a write that fails must not go unseen.
        QObject::connect(
            m_capture.get(), &CaptureWriter::writeFailed, &OrvexApplication::showError);
        if (!m_capture->isOpen())
            m_captureError = m_capture->errorString();
    }
    m_window = std::make_unique<MainWindow>(m_store, *m_session, *m_keypad, m_tables, helpPath());
    QObject::connect(
        &m_storeChanges, &StoreChangeRelay::changed, m_window.get(), &MainWindow::scheduleRefresh);

    m_session->setApplicationTitle(QCoreApplication::applicationName());
    const auto firmwareRejected = [this](const QString& text) {
        const QString caption = QStringLiteral("Аппаратное несоответствие");
        if (!OrvexApplication::interactive()) {
            OrvexApplication::message(caption, text, true);
            QCoreApplication::exit(1);
            return;
        }
        // Not modal: no nested event loop inside the report handler. The decoder stops at the
        // gate, and closing the box ends the program with exit code 1.
        auto* box = new QMessageBox(
            QMessageBox::Critical, caption, text, QMessageBox::Ok, m_window.get());
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The box sizes itself to its text, which is narrower than its caption: the window
        // manager would cut the caption short. Its title bar also holds the icon and buttons.
        const int captionWidth = QFontMetrics(QApplication::font()).horizontalAdvance(caption);
        box->setStyleSheet(
            QStringLiteral("QLabel#qt_msgbox_label { min-width: %1px; }").arg(captionWidth + 120));
        QObject::connect(box, &QMessageBox::finished, [] { QCoreApplication::exit(1); });
        box->open();
    };
    QObject::connect(m_session.get(), &DeviceSession::firmwareRejected, firmwareRejected);
}

void Terminal::show()
{
    m_window->FormCreate();
    m_window->show();
    OrvexApplication::guard([this] { m_window->FormActivate(); });
    m_formImage = std::make_unique<FormImage>();
    m_formAbout = std::make_unique<FormAbout>();
    m_formSetup
        = std::make_unique<FormSetup>(m_tables.TableOrvex, m_window->pastDates(), m_window.get());
    m_window->setSecondaryWindows({m_formImage.get(), m_formAbout.get(), m_formSetup.get()});
    m_window->TabSheetEtalon->showPicture = [this](const QImage& image, const QString& caption) {
        m_formImage->showPicture(image, caption);
    };
    QObject::connect(
        m_window->Setup, &QAction::triggered, m_formSetup.get(), &FormSetup::showCentred);
    QObject::connect(m_window->AboutProgram, &QAction::triggered, m_formAbout.get(),
        [this] { m_formAbout->AboutProgramClick(m_session->deviceIdentity()); });
}

QString Terminal::defaultBaseDir()
{
    return QDir::current().filePath(QStringLiteral("base"));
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
    // The windows go first (they read the session and store), then the link.
    m_window->TabSheetEtalon->showPicture = nullptr;
    m_formSetup.reset();
    m_formAbout.reset();
    m_formImage.reset();
    m_window.reset();
    m_capture.reset();
    m_keypad.reset();
    m_session.reset();
    // A write stalled on the stand finishes (at worst at the kernel's timeout) before the
    // transport closes the USB layer under it.
    DeviceWriter::waitForRetired(std::chrono::seconds(6));
    m_transport.reset();
}

} // namespace orvex
