#include "MainWindow.h"
#include "Terminal.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

using namespace orvex;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvexTerminal"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("PC terminal of the Orvex injector stand"));
    parser.addHelpOption();
    const QCommandLineOption simulator(QStringLiteral("simulator"),
        QStringLiteral("Offer a simulated stand after the real ones."));
    const QCommandLineOption seed(QStringLiteral("sim-seed"),
        QStringLiteral("Seed of the simulated stand."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption fault(QStringLiteral("sim-fault"),
        QStringLiteral("Fault of the simulated stand: old-firmware, short-reports or unplug "
                       "(may be repeated)."),
        QStringLiteral("fault"));
    const QCommandLineOption capture(QStringLiteral("capture"),
        QStringLiteral("Write every report to FILE."), QStringLiteral("FILE"));
    parser.addOptions({ simulator, seed, fault, capture });
    parser.process(app);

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

    Terminal terminal(options);
    if (!terminal.captureError().isEmpty()) {
        std::fprintf(stderr, "cannot write the capture: %s\n", qPrintable(terminal.captureError()));
        return 2;
    }
    terminal.window().show();
    return app.exec();
}
