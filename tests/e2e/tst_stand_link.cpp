#include "DeviceSession.h"
#include "Keypad.h"
#include "SimulatedTransport.h"

#include <QSignalSpy>
#include <QTest>

using namespace orvex;

// The simulated stand through the real transport threads, session and decoder.
class StandLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void liveDataThroughTheSession()
    {
        SimulatedTransport transport({});
        MeasurementStore store;
        QtPollTimer timer(100);
        DeviceSession session(transport, store, timer);
        KeypadActions keypad(session, store);

        QTRY_VERIFY_WITH_TIMEOUT(session.hasDevice(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(session.linkColour(), DeviceSession::LinkAlive, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!store.LcdLines[1].trimmed().isEmpty(), 5000);

        keypad.ModeClick(1); // response time: six curves
        QTRY_COMPARE_WITH_TIMEOUT(store.DevicePage, 1, 5000);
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
        DeviceSession session(transport, store, timer);
        QTRY_COMPARE_WITH_TIMEOUT(session.linkColour(), DeviceSession::LinkAlive, 5000);
        transport.setPlugged(false);
        QVERIFY(!session.hasDevice());
        transport.setPlugged(true);
        QVERIFY(session.hasDevice());
        QCOMPARE(session.linkColour(), DeviceSession::LinkGrey);
        QTRY_COMPARE_WITH_TIMEOUT(session.linkColour(), DeviceSession::LinkAlive, 5000);
    }
};

QTEST_GUILESS_MAIN(StandLinkTest)
#include "tst_stand_link.moc"
