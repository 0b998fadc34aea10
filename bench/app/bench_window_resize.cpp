// One step of resizing the main window, as a drag of its corner makes many: the window between
// 1280 x 800 and 1920 x 1080 with one tab shown, laid out and drawn whole. The terminal runs
// over an empty base in a temporary folder, without a stand.
#include "BenchFixture.h"
#include "app/MainWindow.h"
#include "app/Terminal.h"
#include "base/CreateBase.h"
#include "store/TableError.h"
#include "widgets/BatchDialogs.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>

#include <array>
#include <benchmark/benchmark.h>

namespace {

void BM_ResizeStep(benchmark::State& state)
{
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        orvex::bench::fixtureFailed(
            state, QStringLiteral("no temporary folder: ") + tmp.errorString());
        return;
    }
    const QString base = tmp.filePath(QStringLiteral("base"));
    try {
        orvex::createBase(base);
    } catch (const orvex::TableError& e) {
        orvex::bench::fixtureFailed(state, e.message());
        return;
    }
    orvex::BatchDialogs dialogs;
    orvex::TerminalOptions options;
    options.baseLocation = base;
    options.helpPath = tmp.filePath(QStringLiteral("none.html"));
    orvex::Terminal terminal(options, dialogs);
    terminal.show();
    orvex::MainWindow& window = terminal.window();
    QCoreApplication::processEvents();
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    if (!tabs || tabs->count() != 4) {
        orvex::bench::fixtureFailed(state, QStringLiteral("the window has not its four tabs"));
        return;
    }
    tabs->setCurrentIndex(int(state.range(0)));
    bool large = false;
    for (auto _ : state) {
        large = !large;
        window.resize(large ? QSize(1916, 1076) : QSize(1276, 796));
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(window.grab());
    }
    state.SetLabel(std::array {"terminal", "clients", "report", "etalon"}[state.range(0)]);
}

} // namespace

BENCHMARK(BM_ResizeStep)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
