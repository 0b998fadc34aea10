#include "TerminalTabRig.h"
#include "measure/MeasurementStore.h"
#include "terminal/ui/ScopeChart.h"

#include <QScrollBar>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

namespace {

// The stand's pages with their own kind of curves, the oscillogram window 2.5 ms.
struct Rig : TerminalTabRig
{
    Rig()
    {
        store->ScopeWindow = 25;
        store->ScopeAxisMax = 2.5;
    }
    // The stand moves to a page; the tick follows it, then draws the page's curves if it has
    // some (a page seen before; one never seen comes back empty).
    void go(int page, int subPage, bool withCurves)
    {
        store->DevicePage = page;
        store->DeviceSubPage = subPage;
        store->markChanged(ChangeStatus);
        refresh();
        if (!withCurves)
            return;
        for (int c = 0; c < ChannelCount; ++c) {
            Series& s = store->ChannelSeries[c];
            if (page == PageTx) { // response time: x 0.4 ... 3, y 1 ... 3.5
                s.add(0.4, 3.0 + 0.1 * c);
                s.add(3.0, 1.0 + 0.1 * c);
            } else if (page == PageCl) { // cleaning: x 1 ... 100, y 1.6 ... 2.4
                s.add(1, 2.4 - 0.05 * c);
                s.add(100, 1.6 + 0.05 * c);
            } else if (page == PageGb && subPage == SubPagePressure) { // raw samples 0 ... 300
                s.add(0, 0);
                s.add(2.4, 300);
            } else if (page == PageGb) { // current: x 0 ... 2.4, y 0 ... 4.2
                s.add(0, 0);
                s.add(2.4, 4.2);
            }
        }
        store->markChanged(ChangeSeries);
        refresh();
    }
};

struct Range
{
    double lower, upper;
};

} // namespace

Q_DECLARE_METATYPE(Range)

class ScopeAxesTest : public QObject
{
    Q_OBJECT

private slots:
    // No range of the page before survives a page change: automatic axes fit the new page's
    // curves (0 ... 1 with none), fixed ones show their values. Only the bottom axis' being
    // hidden after the cleaning page carries over, until page 1 or 8 shows it.
    void axesAfterAPageChange_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("fromSub");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("toSub");
        QTest::addColumn<bool>("toCurves");
        QTest::addColumn<Range>("left");
        QTest::addColumn<Range>("bottom");
        QTest::addColumn<bool>("bottomShown");

        const Range empty {0, 1}, window {0, 2.5};
        QTest::newRow("Cl -> Gb, no oscillogram yet")
            << 2 << 0 << 8 << 0 << false << empty << window << true;
        QTest::newRow("Cl -> Gb with curves")
            << 2 << 0 << 8 << 0 << true << Range {0, 4.2} << window << true;
        QTest::newRow("Cl -> Ph") << 2 << 0 << 3 << 0 << false << empty << empty << false;
        QTest::newRow("Cl -> Rx") << 2 << 0 << 0 << 0 << false << empty << empty << false;
        QTest::newRow("Cl -> Tx, no curves yet")
            << 2 << 0 << 1 << 0 << false << empty << empty << true;
        QTest::newRow("Tx -> Mg") << 1 << 0 << 4 << 0 << false << empty << empty << true;
        QTest::newRow("Tx -> Cl with curves")
            << 1 << 0 << 2 << 0 << true << Range {1.6, 2.4} << Range {1, 100} << false;
        QTest::newRow("Gb -> XX: the window goes too")
            << 8 << 0 << 5 << 0 << false << empty << empty << true;
        QTest::newRow("Gb -> Cl, no curves yet")
            << 8 << 0 << 2 << 0 << false << empty << empty << false;
        QTest::newRow("Gb -> Tx with curves")
            << 8 << 0 << 1 << 0 << true << Range {1.0, 3.5} << Range {0.4, 3.0} << true;
        QTest::newRow("Gb pressure -> Kl: the pressure scale goes")
            << 8 << 2 << 6 << 0 << false << empty << empty << true;
        QTest::newRow("Gb pressure -> Gb current")
            << 8 << 2 << 8 << 0 << false << empty << window << true;
        QTest::newRow("Gb current -> Gb pressure")
            << 8 << 0 << 8 << 2 << true << Range {0, 400} << window << true;
        QTest::newRow("Uz -> Gb with curves")
            << 7 << 0 << 8 << 0 << true << Range {0, 4.2} << window << true;
    }
    void axesAfterAPageChange()
    {
        QFETCH(int, from);
        QFETCH(int, fromSub);
        QFETCH(int, to);
        QFETCH(int, toSub);
        QFETCH(bool, toCurves);
        QFETCH(Range, left);
        QFETCH(Range, bottom);
        QFETCH(bool, bottomShown);

        Rig rig;
        rig.go(from, fromSub, true);
        ScopeChart* scope = rig.scope();
        // The page before had ranges of its own.
        QVERIFY(scope->yAxis->range().lower != left.lower
            || scope->yAxis->range().upper != left.upper
            || scope->xAxis->range().lower != bottom.lower
            || scope->xAxis->range().upper != bottom.upper);

        rig.go(to, toSub, toCurves);
        QCOMPARE(scope->yAxis->range().lower, left.lower);
        QCOMPARE(scope->yAxis->range().upper, left.upper);
        QCOMPARE(scope->xAxis->range().lower, bottom.lower);
        QCOMPARE(scope->xAxis->range().upper, bottom.upper);
        QCOMPARE(scope->xAxis->visible(), bottomShown);
        QVERIFY(!scope->zoomed());
    }

    // A page change ends a zoom: the new page shows its whole data, without the scroll bar.
    void aPageChangeEndsTheZoom()
    {
        Rig rig;
        rig.go(PageCl, 0, true);
        ScopeChart* scope = rig.scope();
        scope->replot(QCustomPlot::rpImmediateRefresh);
        const QPoint from(int(scope->xAxis->coordToPixel(20)), 100);
        const QPoint to(int(scope->xAxis->coordToPixel(40)), 200);
        QTest::mousePress(scope, Qt::LeftButton, {}, from);
        QTest::mouseMove(scope, to);
        QTest::mouseRelease(scope, Qt::LeftButton, {}, to);
        QVERIFY(scope->zoomed());
        QVERIFY(scope->ChartScrollBar1->isVisible());

        rig.go(PageRx, 0, false);
        QVERIFY(!scope->zoomed());
        QVERIFY(!scope->ChartScrollBar1->isVisible());
        QVERIFY(!scope->xAxis->visible()); // hidden after cleaning, zoom or not
        QCOMPARE(scope->xAxis->range().upper, 1.0);
    }
};

QTEST_MAIN(ScopeAxesTest)
#include "tst_scope_axes.moc"
