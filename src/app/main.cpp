#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/Terminal.h"
#include "base/BaseCapabilities.h"
#include "base/BaseLock.h"
#include "base/BaseSwap.h"
#include "base/CreateBase.h"
#include "store/BaseLocation.h"
#include "store/TableError.h"
#include "widgets/BatchDialogs.h"
#include "widgets/FrameMemory.h"
#include "widgets/MessageBoxDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace orvex;

namespace {

// The title before it is set: the executable's name cut at its first dot, every letter after
// the first in lower case.
QString defaultTitle(const char* argv0)
{
    QString name = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    name = name.section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

int createBaseAndExit(int argc, char** argv, const QString& location)
{
    QCoreApplication app(argc, argv);
    try {
        createBase(location);
    } catch (const TableError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    reuseFreedFrameMemory();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("PC terminal of the Orvex injector stand"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
        QStringLiteral("Show this list of options and exit."));
    const QCommandLineOption createBaseOption(QStringLiteral("create-base"),
        QStringLiteral("Create ./base with the empty tables and exit (needs no screen)."));
    const QCommandLineOption baseOption(QStringLiteral("base"),
        QStringLiteral(
            "The base: a data folder or a PostgreSQL URI "
            "(postgresql://user@host:port/db?sslmode=require; the password in ~/.pgpass, never "
            "on the command line, which ps shows). "
            "Default: $ORVEX_BASE, else ./base."),
        QStringLiteral("LOCATION"));
    const QCommandLineOption simulator(QStringLiteral("simulator"),
        QStringLiteral("Offer a simulated stand after the real ones."));
    const QCommandLineOption seed(QStringLiteral("sim-seed"),
        QStringLiteral("Seed of the simulated stand."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption fault(QStringLiteral("sim-fault"),
        QStringLiteral("Fault of the simulated stand: old-firmware, short-reports or unplug "
                       "(may be repeated)."),
        QStringLiteral("fault"));
    const QCommandLineOption capture(QStringLiteral("capture"),
        QStringLiteral("Write what the link does to FILE, a line per report."),
        QStringLiteral("FILE"));
    const QCommandLineOption exitWhenShown(QStringLiteral("exit-when-shown"),
        QStringLiteral("Print the milliseconds to the shown main window and exit (measuring)."));
    const QCommandLineOption batch(QStringLiteral("batch"),
        QStringLiteral("No operator at the screen (scripts, tests): messages go to stderr as "
                       "\"caption: text\", questions stay unanswered."));
    parser.addOptions({help, baseOption, createBaseOption, simulator, seed, fault, capture,
        exitWhenShown, batch});
    // Parsed before the application exists: the list of options and creating the base need no
    // screen.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // What ps shows no longer holds a password; the one given is used from here on.
    if (const QString warning = BaseLocation::hideInArguments(argc, argv); !warning.isEmpty())
        std::fputs(qPrintable(warning), stderr);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) {
        // Without an application object the text has no program name of its own.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"),
            QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    const QString base = Terminal::baseLocation(parser.value(baseOption));
    if (parser.isSet(createBaseOption))
        return createBaseAndExit(argc, argv, base);
    OrvexApplication app(argc, argv);
    MessageBoxDialogs screenDialogs;
    BatchDialogs batchDialogs;
    OperatorDialogs& dialogs = parser.isSet(batch) ? static_cast<OperatorDialogs&>(batchDialogs)
                                                   : static_cast<OperatorDialogs&>(screenDialogs);
    // Errors that escape a handler are shown where everything else is.
    OrvexApplication::setDialogs(&dialogs);

    SingleInstance instance(QStringLiteral("OrvexTerminal_Name_Or_Other"));
    if (!instance.IsFirstInstance()) {
        dialogs.messageAndWait(QStringLiteral("Ошибка"),
            QStringLiteral("Программа \"%1\" уже запущена!").arg(defaultTitle(argv[0])), true);
        return 1;
    }
    // A lock that could not be made for another reason than a live copy: said, not mistaken for
    // "already running"; the terminal goes on.
    if (const QString problem = instance.problem(); !problem.isEmpty()) {
        if (instance.status() == SingleInstance::Status::NoLock)
            dialogs.messageAndWait(QStringLiteral("Ошибка"),
                QStringLiteral("Не удалось создать файл блокировки:\n%1").arg(problem), true);
        else
            qWarning(
                "single-instance lock in %s: %s", qPrintable(instance.path()), qPrintable(problem));
    }
    // The one-per-PC lock lives in the temp folder; another user or another TMPDIR would get past
    // it, and two copies on one base fight over its files. The base folder is locked as well.
    // A base several stations share (a server's) has no folder to lock: one terminal each.
    BaseLock baseLock(BaseCapabilities(base).tableFolder());
    if (baseLock.status() == BaseLock::Status::Busy) {
        dialogs.messageAndWait(QStringLiteral("Ошибка"),
            QStringLiteral("Программа \"%1\" уже запущена с базой %2!\n(another copy is using "
                           "this base)")
                .arg(defaultTitle(argv[0]), BaseLocation::shown(base)),
            true);
        return 1;
    }
    if (!baseLock.problem().isEmpty())
        qWarning("base lock not taken: %s", qPrintable(baseLock.problem()));
    // A restore or a conversion cut off by a kill or a power cut is finished (or undone) before
    // a table is opened, and the operator is told which.
    if (baseLock.status() == BaseLock::Status::Locked) {
        try {
            const BaseSwap::Recovery r = BaseSwap::recover(base);
            if (!r.text.isEmpty())
                dialogs.messageAndWait(QStringLiteral("Внимание!"), r.text, false);
        } catch (const TableError& e) {
            dialogs.messageAndWait(QStringLiteral("Ошибка"), e.message(), true);
        }
    }
    QApplication::setApplicationName(QStringLiteral("OrvexTerminal"));

    TerminalOptions options;
    options.simulator = parser.isSet(simulator);
    options.simulatorSeed = parser.value(seed).toUInt();
    for (const QString& f : parser.values(fault)) {
        if (f == QLatin1String("old-firmware"))
            options.simOldFirmware = true;
        else if (f == QLatin1String("short-reports"))
            options.simShortReports = true;
        else if (f == QLatin1String("unplug"))
            options.simUnplug = true;
        else {
            std::fprintf(stderr, "unknown --sim-fault %s\n", qPrintable(f));
            return 2;
        }
    }
    options.capturePath = parser.value(capture);
    options.stationFile = Terminal::defaultStationFile();
    options.baseLocation = base;

    Terminal terminal(options, dialogs);
    if (!terminal.captureError().isEmpty()) {
        std::fprintf(stderr, "cannot write the capture: %s\n", qPrintable(terminal.captureError()));
        return 2;
    }
    terminal.show();
    if (parser.isSet(exitWhenShown)) {
        // Once the first frame is out: queued after the show's paint.
        QTimer::singleShot(0, &app, [&] {
            std::printf("%lld\n", static_cast<long long>(sinceStart.elapsed()));
            QApplication::exit(0);
        });
    }
    return app.exec();
}
