#pragma once

#include "FakeTransport.h"
#include "FindChild.h"
#include "ScriptedDialogs.h"
#include "app/BaseLife.h"
#include "app/MainWindow.h"
#include "app/Terminal.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace orvex::test {

// Whether the focus is in `w`'s window (a native control of it included). A dialog shares its
// main window's activation, so isActiveWindow() cannot tell which of the two has it.
inline bool holdsFocus(const QWidget& w)
{
    QWindow* focused = QGuiApplication::focusWindow();
    while (focused && focused->parent())
        focused = focused->parent();
    return focused && focused == w.windowHandle();
}

// The terminal as the program wires it, over a scripted transport and the tables of `baseDir`;
// what it says and asks (the tables' errors included) goes to `dialogs`.
struct WindowRig
{
    // With `stationFile` the window's place is read from and stored there, as at a station.
    explicit WindowRig(const QString& baseDir = QStringLiteral("/nonexistent/base"),
        const QString& helpPath = QStringLiteral("/nonexistent/OrvexTerminal.html"),
        const QString& stationFile = QString())
        : terminal(options(baseDir, helpPath, stationFile), dialogs,
            std::make_unique<FakeTransport>(), std::make_unique<ManualPollTimer>(100))
    {
        // The session writes on a thread of its own: let it catch up before reading back.
        transport.settle = [this] { QVERIFY(session.waitUntilWritten(std::chrono::seconds(5))); };
    }
    static TerminalOptions options(
        const QString& baseDir, const QString& helpPath, const QString& stationFile)
    {
        TerminalOptions o;
        o.baseLocation = baseDir;
        o.helpPath = helpPath;
        o.stationFile = stationFile;
        return o;
    }
    // Shows the window at the outer size `outer`, or maximised when `outer` is empty, once it
    // knows its frame; false when it does not get there.
    bool showAtOuterSize(QSize outer)
    {
        QWidget& w = window;
        if (!w.isVisible())
            w.show();
        if (!QTest::qWaitFor([&] {
                return w.minimumSize() != MainWindow::MinimumOuterSize
                    || w.frameGeometry().size() == w.size();
            }))
            return false;
        if (outer.isEmpty())
            w.showMaximized();
        else
            w.resize(outer - (w.frameGeometry().size() - w.size()));
        const QSize want = outer.isEmpty() ? w.screen()->availableGeometry().size() : outer;
        return QTest::qWaitFor([&] { return w.frameGeometry().size() == want; });
    }

    ScriptedDialogs dialogs;
    Terminal terminal;
    FakeTransport& transport = static_cast<FakeTransport&>(terminal.transport());
    LiveTerminal& live = terminal.live();
    MeasurementStore& store = terminal.store();
    DeviceSession& session = terminal.session();
    KeypadActions& keypad = terminal.keypad();
    Tables& tables = terminal.tables();
    MainWindow& window = terminal.window();
    BaseLife& base = terminal.base();
};

} // namespace orvex::test
