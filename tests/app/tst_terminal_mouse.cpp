/*
 * Drives the terminal tab's scope chart with synthetic mouse events and checks what they leave in
 * the measurement store and on the chart. Each test fills the store's series, marks them changed
 * and refreshes, because the tab takes data over from the store at a refresh. Clicks on page 1 put
 * markers in the store, and they are drawn at the next refresh. Drags on page 2 change the chart's
 * own view at once. Pixel positions are computed from the current axes, so the chart has to be
 * replotted before the mouse is aimed.
 */
#include "FakeTransport.h"
#include "TerminalTabRig.h"
#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "measure/EtalonCurveSource.h"
#include "measure/FormatFloat.h"
#include "measure/MeasurementStore.h"
#include "terminal/ui/ScopeChart.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/BarChart.h"
#include "widgets/FormattedTicker.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace orvex::test;

namespace {

// Positions from at() hold only for the axes as they are at that moment: after a zoom or a new
// page they must be computed again.
struct Rig : TerminalTabRig
{
    // Page `page` with six curves over x = 0 ... 10, drawn.
    void page(int page)
    {
        store->DevicePage = page;
        // This first refresh makes the page change take effect before the points are added, since
        // a new page starts with empty curves.
        refresh();
        // Channel c is a flat line at c + 1, so the values run from 1 to 6 and the height 3 used
        // for clicks lies inside the plot.
        for (int c = 0; c < ChannelCount; ++c)
            for (int i = 0; i <= 100; ++i)
                store->ChannelSeries[c].add(i * 0.1, c + 1);
        store->markChanged(ChangeSeries);
        refresh();
        // Replots now rather than in a later event, so that coordToPixel() already answers for the
        // new ranges and layout.
        scope()->replot(QCustomPlot::rpImmediateRefresh);
    }
    QPoint at(double x, double y) const
    {
        // Cutting to whole pixels moves the point by up to a pixel, hence the tolerances in the
        // tests that read coordinates back.
        return {int(scope()->xAxis->coordToPixel(x)), int(scope()->yAxis->coordToPixel(y))};
    }
    // The cleaning page after the response page left its axis format, with a hundred rounds.
    void cleaningRun()
    {
        page(1);
        store->DevicePage = 2;
        refresh();
        // Rounds run from 1 to 100 and values from 1.6 to 2.16 (channel 5: 1.6 + 0.5 + 0.06), so
        // drags between 2.1 and 1.7 stay inside the plot.
        for (int c = 0; c < ChannelCount; ++c)
            for (int i = 1; i <= 100; ++i)
                store->ChannelSeries[c].add(i, 1.6 + 0.1 * c + (i % 7) * 0.01);
        store->markChanged(ChangeSeries);
        refresh();
        scope()->replot(QCustomPlot::rpImmediateRefresh);
    }
    // Both moves are sent before the release so that the chart sees the pointer travel, with the
    // last one at the end point.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(scope(), Qt::LeftButton, {}, from);
        QTest::mouseMove(scope(), (from + to) / 2);
        QTest::mouseMove(scope(), to);
        QTest::mouseRelease(scope(), Qt::LeftButton, {}, to);
    }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Each test builds its own Rig, so no zoom or marker carries over.
class TerminalMouseTest : public QObject
{
    Q_OBJECT
private slots:
    void clickPlacesAMarkerWithItsTime()
    {
        Rig rig;
        rig.page(1);
        const QPoint p = rig.at(1.25, 3);
        QTest::mouseClick(rig.scope(), Qt::LeftButton, {}, p);
        QCOMPARE(rig.store->Series7.count(), 1);
        const double x = rig.store->Series7.xValue(0);
        // Exact, because the marker must be the clicked pixel converted back; the looser check
        // below allows for at() having cut 1.25 to a whole pixel.
        QCOMPARE(x, rig.scope()->xAxis->pixelToCoord(p.x()));
        QVERIFY(qAbs(x - 1.25) < 0.05);
        rig.refresh();
        QCOMPARE(rig.scope()->markerGraph()->dataCount(), 1);
        QCOMPARE(rig.scope()->markCount(), 1);
        QCOMPARE(rig.scope()->markText(0), FormatFloat(QStringLiteral("#,##0.###"), x));
    }

    void onePixelIsAClickTwoADrag()
    {
        Rig rig;
        rig.page(1);
        const QPoint p = rig.at(5, 3);
        rig.drag(p, p + QPoint(1, 0));
        QCOMPARE(rig.store->Series7.count(), 1);
        // The count stays at 1: the two-pixel drag neither adds a second marker nor removes the
        // first.
        rig.drag(p, p + QPoint(2, 0));
        QCOMPARE(rig.store->Series7.count(), 1);
        // No zoom on page 1: the drag to the right leaves the view and the scroll bar alone.
        QVERIFY(!rig.scope()->ChartScrollBar1->isVisible());
        QVERIFY(!rig.scope()->zoomed());
    }

    void rightClicksTakeMarkersFromTheEnd()
    {
        Rig rig;
        rig.page(1);
        // Placed out of order on purpose. The series keeps markers sorted by time, so the right
        // click removes 3.0, the latest in time though the first placed, and 2.0 is left at index
        // 1.
        for (double x : {3.0, 1.0, 2.0})
            QTest::mouseClick(rig.scope(), Qt::LeftButton, {}, rig.at(x, 3));
        QTest::mouseClick(rig.scope(), Qt::RightButton, {}, rig.at(8, 3));
        QCOMPARE(rig.store->Series7.count(), 2);
        QVERIFY(qAbs(rig.store->Series7.xValue(1) - 2.0) < 0.05);
        rig.refresh();
        QCOMPARE(rig.scope()->markCount(), 2);
    }

    void zoomOnlyOnTheCleaningPage()
    {
        Rig rig;
        rig.page(2);
        QVERIFY(!rig.scope()->ChartScrollBar1->isVisible());
        QTest::mouseClick(rig.scope(), Qt::LeftButton, {}, rig.at(5, 3));
        QVERIFY(rig.store->Series7.isEmpty()); // no markers here

        const QCPRange full = rig.scope()->xAxis->range();
        // Dragging to the right zooms in: 2 to 4 shows about 2 of the 10 units, well under half of
        // the full range.
        rig.drag(rig.at(2, 5), rig.at(4, 2));
        QVERIFY(rig.scope()->ChartScrollBar1->isVisible());
        QVERIFY(rig.scope()->zoomed());
        QVERIFY(rig.scope()->xAxis->range().size() < full.size() / 2);

        // New data while zoomed keeps the operator's view.
        rig.store->ChannelSeries[0].add(20, 1);
        rig.store->markChanged(ChangeSeries);
        rig.refresh();
        QVERIFY(rig.scope()->xAxis->range().size() < full.size() / 2);

        // Dragging to the left undoes the zoom, wherever it ends. The axis then fits the data
        // again, including the point at 20 added while zoomed.
        rig.drag(rig.at(4, 3), rig.at(2, 3));
        QVERIFY(!rig.scope()->ChartScrollBar1->isVisible());
        QVERIFY(!rig.scope()->zoomed());
        QCOMPARE(rig.scope()->xAxis->range().upper, 20.0);
    }

    // While zoomed the cleaning page's hidden time axis shows where the view is, labelled in
    // the marks' format whatever an earlier page left on the axis; unzoomed it is hidden again.
    void zoomShowsWhereTheViewIs()
    {
        Rig rig;
        rig.cleaningRun();
        ScopeChart* scope = rig.scope();
        QVERIFY(!scope->xAxis->visible());
        rig.drag(rig.at(20, 2.1), rig.at(45, 1.7));
        QVERIFY(scope->zoomed());
        QVERIFY(scope->xAxis->visible());
        QCOMPARE(scope->xAxis->label(), QStringLiteral("Время, sec"));
        // The axis works out its ticks and labels during a replot, so without this one they would
        // still be those from before the zoom.
        scope->replot(QCustomPlot::rpImmediateRefresh);
        const QVector<QString> labels = scope->xAxis->tickVectorLabels();
        const QVector<double> ticks = scope->xAxis->tickVector();
        QVERIFY(labels.size() >= 3);
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(labels[i], FormatFloat(QStringLiteral("#,##0.###"), ticks[i], QLocale()));
        // One second of slack at either end of 20 ... 45 covers the rounding to pixels.
        QVERIFY(ticks.first() >= 19 && ticks.last() <= 46);

        rig.drag(rig.at(40, 2), rig.at(30, 2));
        QVERIFY(!scope->zoomed());
        QVERIFY(!scope->xAxis->visible());
        // The page's own format is back for when page 1 or 8 shows the axis.
        QCOMPARE(scope->xAxis->ticker().data(), scope->bottomTicker());
        QCOMPARE(scope->bottomTicker()->format(), QStringLiteral("#,##0.00;(#,##0.00)"));
    }

    // The scroll bar sits above the plot and below the title's text, as wide as the plot.
    void scrollBarCoversNeitherTitleNorAxes()
    {
        Rig rig;
        rig.cleaningRun();
        ScopeChart* scope = rig.scope();
        rig.drag(rig.at(20, 2.1), rig.at(45, 1.7));
        // Lays the chart out again with the bar showing, so that the rectangles compared below
        // belong to the same state.
        scope->replot(QCustomPlot::rpImmediateRefresh);
        const QRect bar = scope->ChartScrollBar1->geometry();
        QVERIFY(scope->ChartScrollBar1->isVisible());
        const QRect plot = scope->axisRect()->rect();
        QVERIFY(!bar.intersects(scope->title()->rect()));
        QVERIFY(bar.bottom() < plot.top() - 4); // room for the left axis' top label
        QCOMPARE(bar.left(), plot.left());
        QCOMPARE(bar.width(), plot.width());
        // The title has not moved for it.
        const QRect title = scope->title()->rect();
        rig.drag(rig.at(40, 2), rig.at(30, 2));
        scope->replot(QCustomPlot::rpImmediateRefresh);
        QCOMPARE(scope->title()->rect().top(), title.top());
    }

    // An arrow moves the view by a tenth of its width, a page by its width; the end of the bar
    // is the end of the data.
    void scrollStepsAreATenthAndAWholeView_data()
    {
        QTest::addColumn<int>("action");
        // The expected shift in widths of the view, negative to the left: on a view of 20 seconds,
        // 0.1 is 2 seconds.
        QTest::addColumn<double>("widths");
        QTest::newRow("right arrow") << int(QAbstractSlider::SliderSingleStepAdd) << 0.1;
        QTest::newRow("left arrow") << int(QAbstractSlider::SliderSingleStepSub) << -0.1;
        QTest::newRow("page right") << int(QAbstractSlider::SliderPageStepAdd) << 1.0;
        QTest::newRow("page left") << int(QAbstractSlider::SliderPageStepSub) << -1.0;
    }
    void scrollStepsAreATenthAndAWholeView()
    {
        QFETCH(int, action);
        QFETCH(double, widths);
        Rig rig;
        rig.cleaningRun();
        ScopeChart* scope = rig.scope();
        // A view of 40 ... 60 leaves room for a whole page on both sides, 20 ... 40 and 60 ... 80,
        // so no step is cut short by the ends of the data.
        rig.drag(rig.at(40, 2.1), rig.at(60, 1.7));
        const QCPRange view = scope->xAxis->range();
        scope->ChartScrollBar1->triggerAction(QAbstractSlider::SliderAction(action));
        const QCPRange moved = scope->xAxis->range();
        // Scrolling may only move the view; its width must stay the same.
        QVERIFY(qAbs(moved.size() - view.size()) < 1e-9);
        const double shift = (moved.lower - view.lower) / view.size();
        // The scroll bar counts in whole steps, so the shift may miss the exact fraction slightly.
        QVERIFY2(qAbs(shift - widths) < 0.01, qPrintable(QString::number(shift)));

        scope->ChartScrollBar1->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(scope->xAxis->range().upper, 100.0);
        scope->ChartScrollBar1->triggerAction(QAbstractSlider::SliderToMinimum);
        // The data starts at round 1, not at 0.
        QCOMPARE(scope->xAxis->range().lower, 1.0);
    }

    // A drag a few pixels high zooms the time only; a taller one the values too.
    void flatDragZoomsTimeOnly_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("valuesZoomed");
        QTest::newRow("flat") << 0 << false;
        QTest::newRow("nine pixels") << 9 << false;
        // The rows fix the behaviour at 9 and 60 pixels only; the limit itself lies somewhere
        // between and is not tested.
        QTest::newRow("a rectangle") << 60 << true;
    }
    void flatDragZoomsTimeOnly()
    {
        QFETCH(int, height);
        QFETCH(bool, valuesZoomed);
        Rig rig;
        rig.cleaningRun();
        ScopeChart* scope = rig.scope();
        const QCPRange values = scope->yAxis->range();
        const QPoint from = rig.at(20, 2);
        rig.drag(from, from + QPoint(150, height));
        QVERIFY(scope->zoomed());
        // The full range is about 99 seconds, so anything under 50 shows that the time was zoomed.
        QVERIFY(scope->xAxis->range().size() < 50);
        QCOMPARE(scope->yAxis->range() != values, valuesZoomed);
    }

    void resetEmptiesTheChartsAndTheZoom()
    {
        Rig rig;
        rig.page(2);
        rig.store->BarSeries1.addBar(2, QStringLiteral("1"), 0);
        rig.store->CleaningCount.fill(4);
        rig.drag(rig.at(2, 5), rig.at(4, 2));
        QVERIFY(rig.scope()->ChartScrollBar1->isVisible());

        rig.tab.ButtonClearClick();
        // The zoom must be gone right after the click, while the curves and bars are checked only
        // after the refresh that carries the emptied store to the charts.
        QVERIFY(!rig.scope()->ChartScrollBar1->isVisible());
        QVERIFY(!rig.scope()->zoomed());
        rig.refresh();
        for (int c = 0; c < ChannelCount; ++c)
            QCOMPARE(rig.scope()->channelGraph(c)->dataCount(), 0);
        QCOMPARE(rig.tab.Chart1->barCount(), 0);
        QCOMPARE(rig.store->CleaningCount[0], 0);
    }

    void arrowKeysResetTheZoom()
    {
        Rig rig;
        rig.page(2);
        rig.drag(rig.at(2, 5), rig.at(4, 2));
        QVERIFY(rig.scope()->zoomed());
        rig.keypad.JvShapedButtonClick(9);
        // No refresh comes in between: the key click itself resets the zoom.
        QVERIFY(!rig.scope()->zoomed());
        QVERIFY(!rig.scope()->ChartScrollBar1->isVisible());
    }

    void etalonCurveAndNameOnTheResponsePage()
    {
        Rig rig;
        RigEtalon& etalon = rig.etalon;
        etalon.name = QStringLiteral("Эталон: 0280150");
        etalon.curve.setColour(colourNumber(0, 0, 128));
        etalon.curve.add(1, 2);
        etalon.curve.add(2, 1.5);
        // Announces the new curve and name before the page is shown.
        rig.live.etalonChanged();
        rig.page(1);
        QCOMPARE(rig.scope()->etalonGraph()->dataCount(), 2);
        QCOMPARE(rig.tab.LabelEtalonName->text(), etalon.etalonName());
        QCOMPARE(rig.scope()->etalonGraph()->pen().color(), QColor(0, 0, 128));

        // The etalon's curve belongs to the response page, so its graph is emptied on the cleaning
        // page.
        rig.page(2);
        QCOMPARE(rig.scope()->etalonGraph()->dataCount(), 0);
        // Showing the tab copies the curve whatever the page; the next tick takes it away again.
        rig.tab.TabSheetTerminalShow();
        QCOMPARE(rig.store->Series8.count(), 2);
        rig.refresh();
        QVERIFY(rig.store->Series8.isEmpty());
    }
};

// Supplies main() with an application object. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TerminalMouseTest)
#include "tst_terminal_mouse.moc"
