#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "device/PollTimer.h"
#include "device/SimulatedTransport.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "terminal/ui/ScopeChart.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/BarChart.h"

#include <QTest>
#include <QTimer>

#include <memory>

using namespace orvex;

// The simulated stand through the real transport, session, decoder and terminal refresh.
class TerminalStandTest : public QObject
{
    Q_OBJECT
private slots:
    void oscillogramBecomesSixCurvesAndBars()
    {
        SimulatedTransport transport({});
        EmptyEtalonCurveSource etalon;
        LiveTerminal live(etalon);
        MeasurementStore* store = &live.store();
        QtPollTimer timer(100);
        DeviceSession session(transport, *store, timer, &live);
        KeypadActions keypad(session, *store);
        TerminalTab tab(live, keypad);
        tab.resize(787, 550);
        tab.show();

        QTRY_VERIFY_WITH_TIMEOUT(!store->LcdLines[1].trimmed().isEmpty(), 5000);
        keypad.ModeClick(8);
        QTRY_COMPARE_WITH_TIMEOUT(live.steps().ShownPage, 8, 5000);
        // The model follows at once; the chart at the tab's next tick.
        QTRY_COMPARE_WITH_TIMEOUT(
            tab.ChartScope->title()->text(), QStringLiteral("Нарастание тока"), 5000);

        // The stand sends one channel's oscillogram after another; each analysis redraws all six.
        QTRY_VERIFY_WITH_TIMEOUT(tab.Chart1->barCount() == 6, 15000);
        QCOMPARE(store->BarSeries1.count(), 6);
        for (int c = 0; c < ChannelCount; ++c) {
            const Series& curve = store->ChannelSeries[c];
            QCOMPARE(curve.count(), store->ScopeCount - 30);
            QCOMPARE(tab.ChartScope->channelGraph(c)->dataCount(), curve.count());
            const double opening = store->BarSeries1.at(c).y;
            QVERIFY2(opening > 0 && opening < store->ScopeWindow * 0.1,
                qPrintable(QString::number(opening)));
            QCOMPARE(store->BarSeries1.at(c).label, QString::number(c + 1));
        }
        QCOMPARE(tab.ChartScope->xAxis->range().upper, store->ScopeWindow * 0.1);
        QCOMPARE(store->DroppedReports, 0u);

        // Round after round, every whole oscillogram is analysed, whatever the screen's pace.
        QTRY_VERIFY_WITH_TIMEOUT(store->CompletedOscillograms >= 12, 15000);
        QCOMPARE(store->AnalysedOscillograms, store->CompletedOscillograms);
        QCOMPARE(store->BrokenOscillograms, 0u);
    }
};

QTEST_MAIN(TerminalStandTest)
#include "tst_terminal_stand.moc"
