#include "BarChart.h"
#include "DeviceSession.h"
#include "EtalonCurveSource.h"
#include "FakeTransport.h"
#include "FormatFloat.h"
#include "Keypad.h"
#include "MeasurementStore.h"
#include "ScopeChart.h"
#include "TerminalTab.h"
#include "TerminalTabRig.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace orvex::test;

namespace {

struct Rig : TerminalTabRig
{
    // Page `page` with six curves over x = 0 ... 10, drawn.
    void page(int page)
    {
        store->DevicePage = page;
        tab.IdleRefresh(true);
        for (int c = 0; c < ChannelCount; ++c)
            for (int i = 0; i <= 100; ++i)
                store->ChannelSeries[c].add(i * 0.1, c + 1);
        store->markChanged(ChangeSeries);
        tab.IdleRefresh(true);
        scope()->replot(QCustomPlot::rpImmediateRefresh);
    }
    QPoint at(double x, double y) const
    {
        return {int(scope()->xAxis->coordToPixel(x)), int(scope()->yAxis->coordToPixel(y))};
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(scope(), Qt::LeftButton, {}, from);
        QTest::mouseMove(scope(), (from + to) / 2);
        QTest::mouseMove(scope(), to);
        QTest::mouseRelease(scope(), Qt::LeftButton, {}, to);
    }
};

class NamedEtalon : public EtalonCurveSource
{
public:
    EtalonKind kind() const override { return m_kind; }
    void selectKind(EtalonKind kind) override { m_kind = kind; }
    const Series& FastLineSeriesEtalon() const override { return curve; }
    QString etalonName() const override { return QStringLiteral("Эталон: 0280150"); }
    Series curve {Series::Kind::Line, QStringLiteral("Etalon"), colourNumber(0, 0, 128)};

private:
    EtalonKind m_kind = EtalonKind::Tx;
};

} // namespace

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
        QCOMPARE(x, rig.scope()->xAxis->pixelToCoord(p.x()));
        QVERIFY(qAbs(x - 1.25) < 0.05);
        rig.tab.IdleRefresh(true);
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
        for (double x : {3.0, 1.0, 2.0})
            QTest::mouseClick(rig.scope(), Qt::LeftButton, {}, rig.at(x, 3));
        QTest::mouseClick(rig.scope(), Qt::RightButton, {}, rig.at(8, 3));
        QCOMPARE(rig.store->Series7.count(), 2);
        QVERIFY(qAbs(rig.store->Series7.xValue(1) - 2.0) < 0.05);
        rig.tab.IdleRefresh(true);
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
        rig.drag(rig.at(2, 5), rig.at(4, 2));
        QVERIFY(rig.scope()->ChartScrollBar1->isVisible());
        QVERIFY(rig.scope()->zoomed());
        QVERIFY(rig.scope()->xAxis->range().size() < full.size() / 2);

        // New data while zoomed keeps the operator's view.
        rig.store->ChannelSeries[0].add(20, 1);
        rig.store->markChanged(ChangeSeries);
        rig.tab.IdleRefresh(true);
        QVERIFY(rig.scope()->xAxis->range().size() < full.size() / 2);

        rig.drag(rig.at(4, 3), rig.at(2, 3));
        QVERIFY(!rig.scope()->ChartScrollBar1->isVisible());
        QVERIFY(!rig.scope()->zoomed());
        QCOMPARE(rig.scope()->xAxis->range().upper, 20.0);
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
        QVERIFY(!rig.scope()->ChartScrollBar1->isVisible());
        QVERIFY(!rig.scope()->zoomed());
        rig.tab.IdleRefresh(true);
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
        QVERIFY(!rig.scope()->zoomed());
        QVERIFY(!rig.scope()->ChartScrollBar1->isVisible());
    }

    void etalonCurveAndNameOnTheResponsePage()
    {
        Rig rig;
        NamedEtalon etalon;
        etalon.curve.add(1, 2);
        etalon.curve.add(2, 1.5);
        rig.tab.setEtalonSource(etalon);
        rig.page(1);
        QCOMPARE(rig.scope()->etalonGraph()->dataCount(), 2);
        QCOMPARE(rig.tab.LabelEtalonName->text(), etalon.etalonName());
        QCOMPARE(rig.scope()->etalonGraph()->pen().color(), QColor(0, 0, 128));

        rig.page(2);
        QCOMPARE(rig.scope()->etalonGraph()->dataCount(), 0);
        // Showing the tab copies the curve whatever the page; the next tick takes it away again.
        rig.tab.TabSheetTerminalShow();
        QCOMPARE(rig.store->Series8.count(), 2);
        rig.tab.IdleRefresh(true);
        QVERIFY(rig.store->Series8.isEmpty());
    }
};

QTEST_MAIN(TerminalMouseTest)
#include "tst_terminal_mouse.moc"
