#pragma once

#include "DeviceSession.h"
#include "FakeTransport.h"
#include "Keypad.h"
#include "MainWindow.h"
#include "ScriptedDialogs.h"
#include "Tables.h"

#include <QTest>

namespace orvex::test {

// The main window over a scripted transport and the tables of `baseDir`; what it says and asks
// (the tables' errors included) goes to `dialogs`.
struct WindowRig
{
    explicit WindowRig(const QString& baseDir = QStringLiteral("/nonexistent/base"),
        const QString& helpPath = QStringLiteral("/nonexistent/OrvexTerminal.html"))
        : tables(baseDir)
        , window(store, session, keypad, tables, dialogs, helpPath)
    {
        tables.OTSession.setErrorSink([this](const QString& m) { dialogs.showError(m); });
        // The session writes on a thread of its own: let it catch up before reading back.
        transport.settle = [this] { QVERIFY(session.waitUntilWritten(std::chrono::seconds(5))); };
    }
    ScriptedDialogs dialogs;
    FakeTransport transport;
    MeasurementStore store;
    ManualPollTimer timer {100};
    DeviceSession session {transport, store, timer};
    KeypadActions keypad {session, store};
    Tables tables;
    MainWindow window;
};

} // namespace orvex::test
