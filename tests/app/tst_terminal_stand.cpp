#include "FindChild.h"
#include "RunUntil.h"
#include "ScriptedDialogs.h"
#include "app/MainWindow.h"
#include "app/Terminal.h"
#include "base/CreateBase.h"
#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "device/PollTimer.h"
#include "device/SimulatedTransport.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "store/Field.h"
#include "store/Table.h"
#include "terminal/ui/ScopeChart.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/BarChart.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace orvex;
using orvex::test::runUntil;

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

        // The live marks judge the six openings (against each other: there is no etalon).
        QTRY_VERIFY_WITH_TIMEOUT(tab.Chart1->channelMarkCount() == ChannelCount, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::none_of(live.verdict().marks().begin(), live.verdict().marks().end(),
                [](const LiveMark& m) { return m.grade == Grade::NotChecked; }),
            5000);

        // Round after round, every whole oscillogram is analysed, whatever the screen's pace.
        QTRY_VERIFY_WITH_TIMEOUT(store->CompletedOscillograms >= 12, 15000);
        QCOMPARE(store->AnalysedOscillograms, store->CompletedOscillograms);
        QCOMPARE(store->BrokenOscillograms, 0u);
    }

    // The whole terminal over a new base with one petrol etalon of 14 Ω: the simulated stand's
    // open coil (injector 5) keeps its place on the Rx page and says «обрыв», its neighbours
    // have their bars and marks.
    void theOpenCoilSaysSoOnTheRxPage()
    {
        QTemporaryDir dir;
        TerminalOptions options;
        options.simulator = true;
        options.baseLocation = dir.filePath(QStringLiteral("base"));
        createBase(options.baseLocation);
        test::ScriptedDialogs dialogs;
        Terminal terminal(options, dialogs);
        terminal.show();
        Table& etalons = terminal.tables().TableEt;
        etalons.Insert();
        etalons.FieldByName(QStringLiteral("Injector")).setAsString(QStringLiteral("0280150945"));
        etalons.FieldByName(QStringLiteral("InjType")).setAsInteger(int(InjectorType::Petrol));
        etalons.FieldByName(QStringLiteral("Rx")).setAsFloat(14.0);
        etalons.Post();
        // The live marks judge by that etalon once the etalon view has read it as stored.
        const auto& basis = terminal.live().verdict();
        QVERIFY(runUntil([&] { return basis.etalon() && basis.etalon()->rx == 14.0; }, 5000));
        QCOMPARE(basis.etalon()->type, InjectorType::Petrol);
        QCOMPARE(basis.etalon()->name, QStringLiteral("0280150945"));
        QCOMPARE(basis.norms(), Norms::defaults(InjectorType::Petrol));

        MeasurementStore& store = terminal.store();
        QVERIFY(runUntil([&] { return !store.LcdLines[1].trimmed().isEmpty(); }, 20000));
        terminal.keypad().ModeClick(PageRx);
        BarChart* bars = test::child<TerminalTab>(terminal.window(), "TabSheetTerminal")->Chart1;
        QVERIFY(runUntil(
            [&] {
                return store.DevicePage == PageRx && bars->barCount() == 5
                    && bars->channelMarkCount() == ChannelCount
                    && bars->channelMark(4).text == QStringLiteral("обрыв");
            },
            20000));
        QVERIFY(bars->inPlaceItem(4)->visible());
        QCOMPARE(bars->inPlaceItem(4)->text(), QStringLiteral("обрыв"));
        QCOMPARE(bars->barKey(4), 6.0);
        for (int c : {0, 1, 2, 5})
            QCOMPARE(bars->channelMark(c).text, QStringLiteral("норма"));
        // Injector 4 reads 2.1 Ω: below the window of 11 ... 17 Ω.
        QCOMPARE(bars->channelMark(3).text, QStringLiteral("КЗ"));
        // What «Добавить графики» stores is as before: no reading, no resistance.
        QCOMPARE(store.ChannelResistance[4], 0.0f);

        // The workshop widens the window down to 1 Ω: 2.1 Ω is no short any more, only far
        // from the etalon's 14 Ω.
        terminal.normsBook().setValue(InjectorType::Petrol, NormKey::RxMin, 1.0);
        QVERIFY(
            runUntil([&] { return bars->channelMark(3).text == QStringLiteral("замена"); }, 5000));
        QCOMPARE(basis.norms().source(NormKey::RxMin), NormSource::Workshop);
        // The etalon's own override wins over the workshop's.
        etalons.Edit();
        etalons.FieldByName(QStringLiteral("NormsOwn")).setAsString(QStringLiteral("RxMin=5"));
        etalons.Post();
        QVERIFY(runUntil([&] { return bars->channelMark(3).text == QStringLiteral("КЗ"); }, 5000));
        QCOMPARE(basis.norms()[NormKey::RxMin], 5.0);
        QCOMPARE(basis.norms().source(NormKey::RxMin), NormSource::Etalon);
    }
};

QTEST_MAIN(TerminalStandTest)
#include "tst_terminal_stand.moc"
