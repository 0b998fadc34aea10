#include "FakeTransport.h"
#include "TerminalTabRig.h"
#include "device/DeviceSession.h"
#include "device/InputReportFeed.h"
#include "device/Keypad.h"
#include "device/Protocol.h"
#include "device/ui/StandPanel.h"
#include "measure/FormatFloat.h"
#include "measure/MeasurementStore.h"
#include "measure/OscillogramAnalysis.h"
#include "terminal/ui/ScopeChart.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/BarChart.h"
#include "widgets/FormattedTicker.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <cmath>
#include <cstring>
#include <memory>

using namespace orvex;
using namespace orvex::test;

namespace {

// Adds stand-side shortcuts to the shared rig. Both helpers change only the store; the widgets
// follow at a refresh, which go() runs itself and curves() leaves to the caller.
struct Rig : TerminalTabRig
{
    // The stand moves to a page; one refresh tick follows it.
    bool go(int page, int subPage = 0)
    {
        // Page and sub-page are both written before the flag and the refresh, so the tab sees one
        // move, not two. The result is true when the page setup was applied and false when the tab
        // was already on that page.
        store->DevicePage = page;
        store->DeviceSubPage = subPage;
        store->markChanged(ChangeStatus);
        return refresh();
    }
    // A rising line of points per channel on the current page.
    void curves(int points, double step = 0.1)
    {
        // Points are appended, so a second call on the same page adds to the first. Channel c
        // starts at 1 + c and climbs 0.01 a point: with 31 points and step 0.1, channel 0 runs
        // from (0, 1.00) to (3, 1.30).
        for (int c = 0; c < ChannelCount; ++c)
            for (int i = 0; i < points; ++i)
                store->ChannelSeries[c].add(i * step, 1 + c + i * 0.01);
        store->markChanged(ChangeSeries);
    }
};

// A resistance report of the six channels through the decoder and the model steps.
void reportResistances(Rig& rig, const std::array<float, ChannelCount>& ohms)
{
    std::array<std::uint8_t, 64> report {};
    report[0] = std::uint8_t(protocol::KindResistance << 1);
    for (int c = 0; c < ChannelCount; ++c)
        std::memcpy(report.data() + 1 + 4 * c, &ohms[std::size_t(c)], sizeof(float));
    InputReportFeed(*rig.store, &rig.live).feed(report);
}

// A petrol etalon of 14 Ω whose response-time curve is `curve`.
EtalonFigures petrolEtalon(const Series& curve = {})
{
    EtalonFigures e;
    e.nr = 1;
    e.name = QStringLiteral("0280150945");
    e.type = InjectorType::Petrol;
    e.rx = 14.0;
    for (const SeriesPoint& p : curve.points()) {
        e.tx.x.push_back(p.x);
        e.tx.y.push_back(p.y);
    }
    return e;
}

Series responseCurve(double lag)
{
    Series s(Series::Kind::Line, QStringLiteral("Etalon"));
    for (int i = 0; i < 25; ++i) {
        const double reaction = 0.4 + 2.6 * i / 24;
        s.add(reaction, lag + 2.2 * std::exp(-(reaction - 0.4) / 0.7));
    }
    return s;
}

// The centre of an item's text box on the chart, in the chart's pixels.
QPoint centreOf(QCPItemText* item)
{
    return ((item->topLeft->pixelPosition() + item->bottomRight->pixelPosition()) / 2).toPoint();
}

// Lets QCustomPlot settle its layout so pixel positions are real.
void settle(QCustomPlot* plot)
{
    plot->replot(QCustomPlot::rpImmediateRefresh);
}

} // namespace

class TerminalTabTest : public QObject
{
    Q_OBJECT
private slots:
    void firstScreenShowsTheStandsPage()
    {
        // Built with the cleaning titles; the first refresh puts those of the page the stand
        // starts on, so resistances are never shown under "Среднее время, ms".
        Rig rig;
        QCOMPARE(rig.tab.Chart1->title()->text(), QStringLiteral("Среднее время, ms"));
        QVERIFY(rig.refresh());
        QCOMPARE(rig.scope()->title()->text(), QString());
        QCOMPARE(rig.scope()->yAxis->label(), QString());
        QCOMPARE(rig.tab.Chart1->title()->text(), QStringLiteral("Сопротивление, Om"));
        // A second refresh with nothing changed must report no reconfiguration.
        QVERIFY(!rig.refresh());
    }

    void pageTitlesAndAxes_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("subPage");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("bottom");
        QTest::addColumn<QString>("bars");
        QTest::addColumn<bool>("bottomVisible");
        QTest::addColumn<bool>("zoom");
        QTest::newRow("Rx") << 0 << 1 << ""
                            << ""
                            << ""
                            << "Сопротивление, Om" << true << false;
        QTest::newRow("Tx") << 1 << 0 << "Время открытия"
                            << "Время импульса, ms"
                            << "Время реакции, ms"
                            << "Мин.импульс, ms" << true << false;
        QTest::newRow("Cl") << 2 << 0 << "Время чистки"
                            << "Время открытия, ms"
                            << "Время, sec"
                            << "Среднее время, ms" << false << true;
        QTest::newRow("Gb pressure") << 8 << 2 << "Давление"
                                     << "Давление, Bar"
                                     << "Время, ms"
                                     << "Время открытия, ms" << true << false;
        // Page 8 has two setups: sub-page 2 above plots pressure, sub-page 0 here plots current,
        // and the bar title is the same for both.
        QTest::newRow("Gb current") << 8 << 0 << "Нарастание тока"
                                    << "Ток, А"
                                    << "Время, ms"
                                    << "Время открытия, ms" << true << false;
        // Empty titles are a real check, because the bar chart is built with a non-empty title
        // that this page has to clear.
        QTest::newRow("Uz") << 7 << 0 << ""
                            << ""
                            << ""
                            << "" << true << false;
    }
    void pageTitlesAndAxes()
    {
        QFETCH(int, page);
        QFETCH(int, subPage);
        QFETCH(QString, scope);
        QFETCH(QString, left);
        QFETCH(QString, bottom);
        QFETCH(QString, bars);
        QFETCH(bool, bottomVisible);
        QFETCH(bool, zoom);
        Rig rig;
        // True even for the page a fresh tab starts on, since its first refresh always applies a
        // page setup.
        QVERIFY(rig.go(page, subPage));
        QCOMPARE(rig.scope()->title()->text(), scope);
        QCOMPARE(rig.scope()->yAxis->label(), left);
        QCOMPARE(rig.scope()->xAxis->label(), bottom);
        QCOMPARE(rig.tab.Chart1->title()->text(), bars);
        QCOMPARE(rig.scope()->xAxis->visible(), bottomVisible);
        QCOMPARE(rig.scope()->zoomAllowed(), zoom);
        QCOMPARE(rig.scope()->selectionRectMode(), zoom ? QCP::srmZoom : QCP::srmNone);
        QVERIFY(!rig.go(page, subPage)); // no change, no reconfiguration
    }

    void bottomAxisStaysHiddenAfterCleaning()
    {
        Rig rig;
        rig.go(2);
        QVERIFY(!rig.scope()->xAxis->visible());
        rig.go(0);
        // Page 0 leaves the axis visibility as it finds it: visible in a fresh tab, hidden when
        // coming from page 2. Page 1 turns it on again, so the order of these visits matters.
        QVERIFY(!rig.scope()->xAxis->visible());
        QCOMPARE(rig.tab.Chart1->title()->text(), QStringLiteral("Сопротивление, Om"));
        rig.go(1);
        QVERIFY(rig.scope()->xAxis->visible());
    }

    void axisLabelsUseThePagesFormat()
    {
        Rig rig;
        rig.go(1);
        rig.curves(31); // x from 0 to 3
        rig.refresh();
        settle(rig.scope());
        const QVector<QString> labels = rig.scope()->xAxis->tickVectorLabels();
        const QVector<double> ticks = rig.scope()->xAxis->tickVector();
        QVERIFY(labels.size() >= 3);
        // Each label is checked against its own tick value, so the test does not depend on which
        // ticks the ticker picks.
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(
                labels[i], FormatFloat(QStringLiteral("#,##0.00;(#,##0.00)"), ticks[i], QLocale()));
        QVERIFY(labels.contains(QLocale().toString(1.0, 'f', 2)));
        // Ticks never come closer than the desired increment.
        QVERIFY(ticks[1] - ticks[0] >= 0.05 - 1e-9);
    }

    void gbBottomAxisFollowsTheOscillogramWindow()
    {
        Rig rig;
        // The window counts tenths of the axis unit, so 30 gives an upper bound of 3.0. It is set
        // before the move because the page setup reads it.
        rig.store->ScopeWindow = 30;
        rig.go(8, 0);
        QCOMPARE(rig.scope()->xAxis->range().lower, 0.0);
        QCOMPARE(rig.scope()->xAxis->range().upper, 3.0);
        QCOMPARE(rig.scope()->bottomTicker()->desiredIncrement(), 0.25);

        // A new oscillogram header with another window.
        rig.store->ScopeWindow = 45;
        // Matches the new window, 45 * 0.1 = 4.5. The flag below lets the axis move while the page
        // stays the same.
        rig.store->ScopeAxisMax = 4.5;
        rig.store->markChanged(ChangeScopeAxis);
        rig.refresh();
        QCOMPARE(rig.scope()->xAxis->range().upper, 4.5);

        rig.go(8, 2); // pressure: the left axis is fixed
        QCOMPARE(rig.scope()->yAxis->range().lower, 0.0);
        QCOMPARE(rig.scope()->yAxis->range().upper, 400.0);
        // These values stay below 10, so an automatic axis would shrink far under 400; the
        // unchanged bound proves the range is fixed.
        rig.curves(5);
        rig.refresh();
        QCOMPARE(rig.scope()->yAxis->range().upper, 400.0);
        rig.go(1); // automatic again: the curves decide
        rig.curves(5);
        rig.refresh();
        QVERIFY(rig.scope()->yAxis->range().upper < 10);
    }

    void pressurePlotShowsLabel1()
    {
        Rig rig;
        rig.go(8, 2);
        ScopeTrace& whole = rig.store->ScopeTraces[0]; // as the decoder leaves it
        // A complete trace of 400 samples yields 370 plotted points, 30 fewer than it holds.
        // Sample 10 is the one whose raw value Label1 shows.
        whole.count = 400;
        whole.raw[10] = 237;
        rig.store->ScopeComplete = true;
        rig.refresh();
        QCOMPARE(rig.tab.Label1->text(), QStringLiteral("237"));
        QCOMPARE(rig.scope()->channelGraph(0)->dataCount(), 370);
        rig.go(1);
        // Page 1 keeps the old text; page 0 clears it.
        QCOMPARE(rig.tab.Label1->text(), QStringLiteral("237"));
        rig.go(0);
        QVERIFY(rig.tab.Label1->text().isEmpty());
    }

    void snapshotComesBackOnScreen()
    {
        Rig rig;
        rig.go(1);
        rig.curves(10);
        rig.store->BarSeries1.addBar(1.5, QStringLiteral("1"), colourNumber(255, 0, 0));
        // The snapshot must be taken while page 1 still holds its data. Page 2 has none saved, so
        // its charts come up empty, and returning to page 1 brings back the 10 points and the bar.
        rig.store->SaveModeSnapshot();
        rig.go(2);
        QCOMPARE(rig.scope()->channelGraph(3)->dataCount(), 0);
        QCOMPARE(rig.tab.Chart1->barCount(), 0);
        rig.go(1);
        QCOMPARE(rig.scope()->channelGraph(3)->dataCount(), 10);
        QCOMPARE(rig.tab.Chart1->barCount(), 1);
        QCOMPARE(rig.tab.Chart1->markText(0), QStringLiteral("1.5"));
    }

    void onlyWhatChangedIsReplotted()
    {
        Rig rig;
        rig.go(1);
        // Drains the replots queued by building the tab and changing page; otherwise the spies
        // would count them.
        QCoreApplication::processEvents();
        QSignalSpy scope(rig.scope(), &QCustomPlot::afterReplot);
        QSignalSpy bars(rig.tab.Chart1, &QCustomPlot::afterReplot);

        rig.refresh();
        QCoreApplication::processEvents(); // the charts replot in events of their own
        QCOMPARE(scope.count(), 0);
        QCOMPARE(bars.count(), 0);

        // Only the bar flag is raised, so the bar chart replots once and the scope count stays at
        // 0.
        rig.store->BarSeries1.addBar(2.0, QStringLiteral("1"), 0);
        rig.store->markChanged(ChangeBars);
        rig.refresh();
        QCoreApplication::processEvents(); // the charts replot in events of their own
        QCOMPARE(scope.count(), 0);
        QCOMPARE(bars.count(), 1);

        // Many reports between two ticks: one replot.
        for (int i = 0; i < 20; ++i) {
            rig.store->ChannelSeries[0].add(i, i);
            rig.store->markChanged(ChangeSeries | ChangeLcd);
        }
        rig.refresh();
        QCoreApplication::processEvents(); // the charts replot in events of their own
        QCOMPARE(scope.count(), 1);
        QCOMPARE(bars.count(), 1);
        // All 20 points arrive although only one replot was made, so merging the reports loses no
        // data.
        QCOMPARE(rig.scope()->channelGraph(0)->dataCount(), 20);

        // Raw oscillogram packets draw nothing until the oscillogram is complete.
        rig.store->markChanged(ChangeScope);
        rig.refresh();
        QCoreApplication::processEvents(); // the charts replot in events of their own
        QCOMPARE(scope.count(), 1);
    }

    void keysFiveAndSixFollowTheLayout()
    {
        Rig rig;
        rig.refresh();
        // The array is zero-based, so keys[4] is key 5 and keys[5] is key 6. Visibility is asked
        // relative to the tab, which gives the right answer even if the tab's window is not shown.
        QPushButton* key5 = rig.tab.standPanel()->keys[4];
        QVERIFY(key5->isVisibleTo(&rig.tab));
        // No change flag is raised here: the refresh has to notice the new layout by itself.
        rig.store->KeypadLayout = 4;
        rig.refresh();
        QVERIFY(!key5->isVisibleTo(&rig.tab));
        QVERIFY(!rig.tab.standPanel()->keys[5]->isVisibleTo(&rig.tab));
        // An unchanged layout leaves the keys alone.
        key5->show();
        rig.refresh();
        QVERIFY(key5->isVisibleTo(&rig.tab));
    }

    // The open coil keeps its place on the Rx page and says «обрыв»; every place has its mark,
    // on its grade's colours, with the reasons as its tooltip.
    void theOpenCoilKeepsItsPlace()
    {
        Rig rig;
        rig.live.setVerdictBasis(petrolEtalon(), Norms::defaults(InjectorType::Petrol));
        rig.go(PageRx);
        reportResistances(rig, {14.2f, 13.9f, 14.5f, 14.1f, 250.0f, 14.0f});
        rig.refresh();
        BarChart* bars = rig.tab.Chart1;
        settle(bars);
        QCOMPARE(bars->barCount(), 5);
        QCOMPARE(bars->barKey(3), 4.0);
        QCOMPARE(bars->barKey(4), 6.0); // the sixth channel's bar stays at 6
        QCOMPARE(bars->channelMarkCount(), ChannelCount);
        QCOMPARE(bars->channelMark(4).text, QStringLiteral("обрыв"));
        QVERIFY(bars->inPlaceItem(4)->visible());
        QCOMPARE(bars->inPlaceItem(4)->text(), QStringLiteral("обрыв"));
        QVERIFY(bars->channelMark(4).toolTip.contains(QStringLiteral("обрыв обмотки")));
        for (int c : {0, 1, 2, 3, 5}) {
            QCOMPARE(bars->channelMark(c).text, QStringLiteral("норма"));
            QVERIFY(!bars->inPlaceItem(c)->visible());
        }
        // Green for «норма», red for a coil to replace.
        const QColor normal = bars->channelMarkItem(0)->brush().color();
        const QColor open = bars->channelMarkItem(4)->brush().color();
        QVERIFY(normal.green() > normal.red());
        QVERIFY(open.red() > open.green());
        // The empty place keeps its number under the bars.
        auto* labels = static_cast<QCPAxisTickerText*>(bars->xAxis->ticker().data());
        QCOMPARE(labels->ticks().value(5.0), QStringLiteral("5"));
        QCOMPARE(labels->ticks().value(6.0), QStringLiteral("6"));

        // The mark's tooltip is its reasons.
        QHelpEvent help(QEvent::ToolTip, centreOf(bars->channelMarkItem(4)),
            bars->mapToGlobal(centreOf(bars->channelMarkItem(4))));
        QCoreApplication::sendEvent(bars, &help);
        QCOMPARE(QToolTip::text(), bars->channelMark(4).toolTip);

        // The coil reads again: its bar comes back in its place, the word goes.
        reportResistances(rig, {14.2f, 13.9f, 14.5f, 14.1f, 13.8f, 14.0f});
        rig.refresh();
        QCOMPARE(bars->barCount(), 6);
        QCOMPARE(bars->barKey(4), 5.0);
        QVERIFY(!bars->inPlaceItem(4)->visible());
        QCOMPARE(bars->channelMark(4).text, QStringLiteral("норма"));
    }

    // Each page marks its own figure once something of it was measured; the pages without one
    // have no marks.
    void marksFollowThePage()
    {
        Rig rig;
        BarChart* bars = rig.tab.Chart1;
        rig.live.setVerdictBasis(
            petrolEtalon(responseCurve(1.0)), Norms::defaults(InjectorType::Petrol));
        rig.go(PageTx);
        QCOMPARE(bars->channelMarkCount(), 0); // nothing measured yet
        // One channel, judged against the etalon.
        rig.store->ChannelSeries[1] = responseCurve(1.02);
        rig.store->markChanged(ChangeSeries);
        rig.refresh();
        QCOMPARE(bars->channelMarkCount(), ChannelCount);
        QVERIFY(bars->xAxis->padding() > 0);
        QCOMPARE(bars->channelMark(0).text, QStringLiteral("нет данных"));
        QCOMPARE(bars->channelMark(1).text, QStringLiteral("норма"));
        rig.go(PageCl);
        QCOMPARE(bars->channelMarkCount(), 0);
        QCOMPARE(bars->xAxis->padding(), 0);
        rig.store->ScopeTraces[0].count = 2000;
        for (int m = 0; m < 2000; ++m)
            rig.store->ScopeTraces[0].raw[std::size_t(m)] = std::int16_t(m < 100 ? 4 * m : 400);
        AnalyseScopeTrace(rig.store->ScopeTraces[0]);
        rig.go(PageGb, SubPagePressure);
        QCOMPARE(bars->channelMarkCount(), 0);
        rig.go(PageGb, 0);
        QCOMPARE(bars->channelMarkCount(), ChannelCount);
        QCOMPARE(bars->channelMark(1).text, QStringLiteral("нет данных"));
    }

    // The etalon's band on Tx is ± TxEtalonNormal % around its curve, under it; on Rx none.
    void theEtalonsBandLiesAroundItsCurve()
    {
        Rig rig;
        const Norms norms = Norms::defaults(InjectorType::Petrol);
        rig.etalon.curve = responseCurve(1.0);
        rig.live.setVerdictBasis(petrolEtalon(rig.etalon.curve), norms);
        rig.go(PageTx);
        rig.refresh(); // the etalon's curve follows the page
        QCPGraph* lower = rig.scope()->bandLowerGraph();
        QCPGraph* upper = rig.scope()->bandUpperGraph();
        QCOMPARE(rig.scope()->etalonGraph()->dataCount(), 25);
        QCOMPARE(upper->dataCount(), 25);
        QCOMPARE(lower->dataCount(), 25);
        const double share = norms[NormKey::TxEtalonNormal] / 100;
        const double y = rig.etalon.curve.yValue(0);
        QCOMPARE(upper->data()->at(0)->value, y * (1 + share));
        QCOMPARE(lower->data()->at(0)->value, y * (1 - share));
        QCOMPARE(upper->channelFillGraph(), lower);
        QVERIFY(upper->brush().style() != Qt::NoBrush);
        QVERIFY(!rig.scope()->legend->hasItemWithPlottable(upper));
        QVERIFY(!rig.scope()->legend->hasItemWithPlottable(lower));
        // Drawn under the etalon's line.
        QCOMPARE(upper->layer(), rig.scope()->etalonGraph()->layer());
        QVERIFY(upper->layer()->children().indexOf(upper)
            < upper->layer()->children().indexOf(rig.scope()->etalonGraph()));
        rig.go(PageRx);
        rig.refresh();
        QCOMPARE(upper->dataCount(), 0);
    }

    void displayLinesReachThePanel()
    {
        Rig rig;
        // The lines cross over on the panel: index 0 goes to Str2 and index 1 to Str1.
        rig.store->LcdLines = {QStringLiteral("Готов 1/3"), QStringLiteral("Время реакции")};
        rig.store->markChanged(ChangeLcd);
        rig.refresh();
        QCOMPARE(rig.tab.standPanel()->Str1->text(), QStringLiteral("Время реакции"));
        QCOMPARE(rig.tab.standPanel()->Str2->text(), QStringLiteral("Готов 1/3"));
    }
};

// Widgets need the application object this macro creates. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TerminalTabTest)
#include "tst_terminal_tab.moc"
