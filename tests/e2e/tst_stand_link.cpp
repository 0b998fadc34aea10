/*
 * Drives a simulated stand through a device session in real time and checks what reaches the
 * measurement store. Keypad clicks go out through the session, reports come back into the store,
 * and the tests wait on the event loop until the store or the link colour shows the expected
 * state. The last test also gives the session the terminal's refresh steps and samples the bars
 * while reports are cut short or the device is unplugged.
 */
#include "RunUntil.h"
#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "device/SimulatedTransport.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "terminal/TerminalRefresh.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace orvex;

// The simulated stand through the real transport threads, session and decoder.
class StandLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void liveDataThroughTheSession()
    {
        // The session is declared after the transport, store and timer it is given, so it is
        // destroyed before them.
        SimulatedTransport transport({});
        MeasurementStore store;
        QtPollTimer timer(100);
        DeviceSession session(transport, store, timer, nullptr);
        KeypadActions keypad(session, store);

        QTRY_VERIFY_WITH_TIMEOUT(session.hasDevice(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(session.linkColour(), DeviceSession::LinkAlive, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!store.LcdLines[1].trimmed().isEmpty(), 5000);

        keypad.ModeClick(1); // response time: six curves
        QTRY_COMPARE_WITH_TIMEOUT(store.DevicePage, 1, 5000);
        // The three conditions must hold at the same look: six bars, no busy flag and the ready
        // text on the first line.
        QTRY_VERIFY_WITH_TIMEOUT(store.BarSeries1.count() == 6 && store.DeviceBusy == 0
                && store.LcdLines[0].startsWith(QStringLiteral("Готов")),
            15000);
        for (const Series& s : store.ChannelSeries)
            QVERIFY(s.count() >= 20);

        keypad.ModeClick(8); // LPG: an oscillogram completes
        QTRY_VERIFY_WITH_TIMEOUT(store.ScopeComplete, 10000);
        QCOMPARE(store.DevicePage, 8);
        QCOMPARE(store.DroppedReports, 0u);
    }

    void unplugAndReplug()
    {
        SimulatedTransport transport({});
        MeasurementStore store;
        QtPollTimer timer(100);
        DeviceSession session(transport, store, timer, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(session.linkColour(), DeviceSession::LinkAlive, 5000);
        // Neither plug change is waited for, so hasDevice must follow setPlugged at once. The link
        // colour lags behind: it is grey right after the replug and turns alive later.
        transport.setPlugged(false);
        QVERIFY(!session.hasDevice());
        transport.setPlugged(true);
        QVERIFY(session.hasDevice());
        QCOMPARE(session.linkColour(), DeviceSession::LinkGrey);
        QTRY_COMPARE_WITH_TIMEOUT(session.linkColour(), DeviceSession::LinkAlive, 5000);
    }

    // A misbehaving stand: a broken oscillogram never becomes a curve or a bar.
    void brokenOscillogramsAreNotShown_data()
    {
        QTest::addColumn<bool>("shortReports");
        QTest::addColumn<int>("unplugEveryMs");
        QTest::newRow("every 7th report cut short") << true << 0;
        QTest::newRow("unplugged every 700 ms") << false << 700;
    }
    void brokenOscillogramsAreNotShown()
    {
        QFETCH(bool, shortReports);
        QFETCH(int, unplugEveryMs);
        SimulatedTransport::Options options;
        options.stand.shortReports = shortReports;
        options.unplugEveryMs = unplugEveryMs;
        options.unplugForMs = 200;
        SimulatedTransport transport(options);
        auto store = std::make_unique<MeasurementStore>();
        EmptyEtalonCurveSource etalon;
        TerminalRefresh steps(*store, etalon);
        QtPollTimer timer(100);
        DeviceSession session(transport, *store, timer, &steps);
        KeypadActions keypad(session, *store);
        QVERIFY(
            test::runUntil([&] { return session.linkColour() == DeviceSession::LinkAlive; }, 5000));
        keypad.ModeClick(PageGb);

        // Every bar on screen, at every moment, is an opening time of a whole oscillogram.
        QList<double> shown;
        QTimer look;
        // Runs inside the event loop that runUntil keeps turning, so bars are collected during the
        // wait. Ticks on another page are skipped, because the range checked below is meant for
        // this page's bars.
        connect(&look, &QTimer::timeout, [&] {
            if (steps.ShownPage != PageGb)
                return;
            for (const SeriesPoint& bar : store->BarSeries1.points())
                shown << bar.y;
        });
        look.start(5);
        QVERIFY(test::runUntil([&] { return store->BrokenOscillograms >= 4; }, 20000));
        QCOMPARE(store->AnalysedOscillograms, store->CompletedOscillograms);
        for (double ms : shown)
            QVERIFY2(ms > 1.0 && ms < 2.0, qPrintable(QString::number(ms)));
        // With every 7th report cut, 34 in a row hold at least four cut ones. With unplugging,
        // some oscillograms must still get through between the gaps.
        if (shortReports) // no run of 34 packets escapes a cut
            QVERIFY(shown.isEmpty());
        else
            QVERIFY(store->CompletedOscillograms > 0 && !shown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(StandLinkTest)
#include "tst_stand_link.moc"
