#pragma once

#include "FakeTransport.h"
#include "FindChild.h"
#include "MainWindow.h"
#include "ScriptedDialogs.h"
#include "Terminal.h"

#include <QTest>

namespace orvex::test {

// The terminal as the program wires it, over a scripted transport and the tables of `baseDir`;
// what it says and asks (the tables' errors included) goes to `dialogs`.
struct WindowRig
{
    explicit WindowRig(const QString& baseDir = QStringLiteral("/nonexistent/base"),
        const QString& helpPath = QStringLiteral("/nonexistent/OrvexTerminal.html"))
        : terminal(options(baseDir, helpPath), dialogs, std::make_unique<FakeTransport>(),
            std::make_unique<ManualPollTimer>(100))
    {
        // The session writes on a thread of its own: let it catch up before reading back.
        transport.settle = [this] { QVERIFY(session.waitUntilWritten(std::chrono::seconds(5))); };
    }
    static TerminalOptions options(const QString& baseDir, const QString& helpPath)
    {
        TerminalOptions o;
        o.baseDir = baseDir;
        o.helpPath = helpPath;
        return o;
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
};

} // namespace orvex::test
