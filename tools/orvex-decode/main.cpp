// orvex-decode [--refresh] FILE: replays the input reports of a recorded capture through the
// decoder and prints what it made of them as JSON lines, following the capture's marks (reports
// that only wired the decoder in are not decoded, a check-in loses the oscillogram in progress).
// With --refresh the terminal's model steps run around every report exactly as the terminal runs
// them: the stand's pages bring back their snapshots, whole oscillograms become curves and bars,
// and the final state carries Label1. Exit code 1 when the firmware gate tripped, 2 for a malformed
// capture or a file that cannot be read (a directory, a read error part-way).

#include "device/CaptureReplay.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "terminal/TerminalRefresh.h"

#include <QCoreApplication>

#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

const char* const Usage
    = "Использование: orvex-decode [--refresh] ФАЙЛ\n"
      "  воспроизводит запись связи со стендом и печатает каждое разобранное сообщение (JSON);\n"
      "  коды выхода: 0 готово, 1 стенд со старой прошивкой, 2 испорченная или нечитаемая запись\n"
      "usage: orvex-decode [--refresh] FILE\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << Usage;
        return 0;
    }
    bool refresh = false;
    bool usage = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--refresh") == 0 && !refresh)
            refresh = true;
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else
            usage = true;
    }
    if (usage || !path) {
        std::cerr << Usage;
        return 2;
    }
    // The firmware message names the application, as the terminal does.
    QCoreApplication::setApplicationName(QStringLiteral("OrvexTerminal"));
    std::ios::sync_with_stdio(false);
    // Messages name the file; the tool's name goes in front of each.
    std::ostringstream why;
    const auto finish = [&why](orvex::capture::ReplayResult result) {
        std::istringstream lines(why.str());
        for (std::string line; std::getline(lines, line);)
            std::cerr << "orvex-decode: " << line << '\n';
        return int(result);
    };
    if (!refresh)
        return finish(orvex::capture::replayFile(path, std::cout, why));

    // The replay owns its store: the steps attach to it before the first report.
    orvex::EmptyEtalonCurveSource etalon;
    std::unique_ptr<orvex::TerminalRefresh> steps;
    const auto makeSteps = [&](orvex::MeasurementStore& store) {
        steps = std::make_unique<orvex::TerminalRefresh>(store, etalon);
        return steps.get();
    };
    const auto finalState = [&] {
        return orvex::capture::StateFields {
            {"Label1", steps ? steps->Label1() : QString()},
        };
    };
    return finish(orvex::capture::replayFile(path, std::cout, why, makeSteps, finalState));
}
