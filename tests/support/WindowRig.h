#pragma once

#include "DeviceSession.h"
#include "FakeTransport.h"
#include "Keypad.h"
#include "MainWindow.h"
#include "StoreChangeRelay.h"
#include "Tables.h"

#include <QTest>

namespace orvex::test {

// The main window over a scripted transport and the tables of `baseDir`.
struct WindowRig
{
    explicit WindowRig(const QString& baseDir = QStringLiteral("/nonexistent/base"),
        const QString& helpPath = QStringLiteral("/nonexistent/OrvexTerminal.html"))
        : tables(baseDir)
        , window(store, session, keypad, tables, helpPath)
    {
        QObject::connect(
            &storeChanges, &StoreChangeRelay::changed, &window, &MainWindow::scheduleRefresh);
        // The session writes on a thread of its own: let it catch up before reading back.
        transport.settle = [this] { QVERIFY(session.waitUntilWritten(std::chrono::seconds(5))); };
    }
    FakeTransport transport;
    StoreChangeRelay storeChanges;
    MeasurementStore store {&storeChanges};
    ManualPollTimer timer {100};
    DeviceSession session {transport, store, timer};
    KeypadActions keypad {session, store};
    Tables tables;
    MainWindow window;
};

} // namespace orvex::test
