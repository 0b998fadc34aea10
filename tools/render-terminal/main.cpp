// orvex-render-terminal [DIR [CAPTURE]]: runs the terminal tab offscreen against the simulated
// stand and saves a picture of it per stand page (DIR/terminal-page0.png, 1, 2 and 8; DIR
// defaults to "docs"); with CAPTURE it also records the link, for orvex-decode --refresh.
// Exit code 1 when a page's data did not arrive in time.

#include "device/CaptureWriter.h"
#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "device/PollTimer.h"
#include "device/SimulatedTransport.h"
#include "device/ui/StandPanel.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "terminal/LiveTerminal.h"
#include "terminal/ui/ScopeChart.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/BarChart.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>

using namespace orvex;

namespace {

// The tab area of the main window.
constexpr int TabWidth = 787;
constexpr int TabHeight = 550;

// Runs the event loop until `done` holds; this is the tool's top level, not a handler.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void click(QWidget* w, QPoint at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs("Использование: orvex-render-terminal [ПАПКА [ЗАПИСЬ]]\n"
                   "  рисует вкладку терминала с имитатором стенда в PNG (по умолчанию в docs);\n"
                   "  ЗАПИСЬ: куда писать запись связи\n"
                   "usage: orvex-render-terminal [DIR [CAPTURE]]  (default DIR: docs)\n",
            stdout);
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(dir);

    SimulatedTransport transport({});
    EmptyEtalonCurveSource etalon;
    LiveTerminal live(etalon);
    MeasurementStore* store = &live.store();
    QtPollTimer timer(100);
    DeviceSession session(transport, *store, timer, &live);
    KeypadActions keypad(session, *store);
    std::unique_ptr<CaptureWriter> capture;
    if (argc > 2)
        capture = std::make_unique<CaptureWriter>(session, QString::fromLocal8Bit(argv[2]));
    TerminalTab tab(live, keypad);
    tab.resize(TabWidth, TabHeight);
    tab.show();
    // The display follows the link as in the main window.
    StandPanel* panel = tab.standPanel();
    QObject::connect(
        &session, &DeviceSession::linkColourChanged, panel, &StandPanel::setLinkColour);
    QObject::connect(&session, &DeviceSession::linkStateChanged, panel, &StandPanel::setLinkState);
    panel->setLinkState(session.linkState());

    if (!waitUntil([&] { return !store->LcdLines[1].trimmed().isEmpty(); }, 5000)) {
        std::cerr << "orvex-render-terminal: the simulated stand did not answer\n";
        return 1;
    }

    const auto everyChannel = [&](int atLeast) {
        for (const Series& s : store->ChannelSeries)
            if (s.count() < atLeast)
                return false;
        return true;
    };
    struct Shot
    {
        int page;
        std::function<bool()> ready;
    };
    const Shot shots[] = {
        {PageRx, [&] { return store->BarSeries1.count() >= 5; }}, // one open coil
        {PageTx,
            [&] {
                return store->BarSeries1.count() == 6 && store->DeviceBusy == 0 && everyChannel(5);
            }},
        {PageCl, [&] { return everyChannel(12); }},
        {PageGb, [&] { return store->BarSeries1.count() == 6 && everyChannel(100); }},
    };
    for (const Shot& shot : shots) {
        keypad.ModeClick(shot.page);
        const bool ok
            = waitUntil([&] { return live.steps().ShownPage == shot.page && shot.ready(); }, 30000);
        if (!ok) {
            std::cerr << "orvex-render-terminal: no data on page " << shot.page << '\n';
            return 1;
        }
        if (shot.page == PageTx) {
            // Two marker points, to show their marks.
            const QCPAxisRect* r = tab.ChartScope->axisRect();
            click(tab.ChartScope, {r->left() + r->width() / 3, r->top() + r->height() / 2});
            click(tab.ChartScope, {r->left() + 2 * r->width() / 3, r->top() + r->height() / 3});
        }
        // Two more ticks: whatever arrived with the last report is drawn.
        waitUntil([] { return false; }, 60);
        const QString path
            = QDir(dir).filePath(QStringLiteral("terminal-page%1.png").arg(shot.page));
        if (!tab.grab().save(path)) {
            std::cerr << "orvex-render-terminal: cannot write " << path.toStdString() << '\n';
            return 1;
        }
        std::cout << path.toStdString() << '\n';
    }
    return 0;
}
