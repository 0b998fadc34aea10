/*
 * Feeds pixel positions and store contents straight into the terminal's mouse and reset logic,
 * with no chart or window. A simulated click is a ChartScopeMouseDown, which remembers the pressed
 * pixel, and a ChartScopeMouseUp, which compares it with the release pixel and edits the markers
 * in Series7 or answers with a zoom action. The outcome is read both from the returned Release and
 * from the store. Every test row starts from a new store and interaction, because both keep state
 * between calls.
 */
#include "measure/MeasurementStore.h"
#include "terminal/ScopeInteraction.h"

#include <QTest>

#include <memory>

using namespace orvex;

using Button = ScopeInteraction::Button;
using Zoom = ScopeInteraction::ZoomAction;

// QTest keeps column values as meta types, so both enums are declared here, at global scope,
// before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(ScopeInteraction::Button)
Q_DECLARE_METATYPE(ScopeInteraction::ZoomAction)

class TerminalInteractionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MeasurementStore> store;
    ScopeInteraction scope;

    // DevicePage has to be set before the call, since the release decides by page whether a marker
    // may be added. With the defaults the bar is hidden and zoom is off, so a drag ends in
    // ZoomAction None.
    ScopeInteraction::Release press(Button b, int from, int to, double xv = 1.25, double yv = 2,
        bool scrollBar = false, bool zoomAllowed = false)
    {
        scope.ChartScopeMouseDown(from);
        return scope.ChartScopeMouseUp(*store, b, to, xv, yv, scrollBar, zoomAllowed);
    }

private slots:
    void init()
    {
        store = std::make_unique<MeasurementStore>();
        scope = ScopeInteraction();
    }

    void releases_data()
    {
        QTest::addColumn<Button>("button");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("scrollBar");
        QTest::addColumn<bool>("zoomAllowed");
        QTest::addColumn<int>("markers");
        QTest::addColumn<Zoom>("zoom");

        QTest::newRow("click in place")
            << Button::Left << 1 << 100 << 100 << false << false << 1 << Zoom::None;
        // A travel of one pixel either way still counts as a click: 101 - 100 = 1 adds a marker,
        // 102 - 100 = 2 does not.
        QTest::newRow("one pixel is a click")
            << Button::Left << 1 << 100 << 101 << false << false << 1 << Zoom::None;
        QTest::newRow("one pixel back is a click")
            << Button::Left << 1 << 100 << 99 << false << false << 1 << Zoom::None;
        QTest::newRow("two pixels is a drag")
            << Button::Left << 1 << 100 << 102 << false << false << 0 << Zoom::None;
        // Zoom is allowed here, yet the answer is None: a release without travel is no zoom, even
        // on a page that takes no markers.
        QTest::newRow("no markers on page 2")
            << Button::Left << 2 << 100 << 100 << false << true << 0 << Zoom::None;
        QTest::newRow("Gb click") << Button::Left << 8 << 50 << 50 << false << false << 1
                                  << Zoom::None;
        QTest::newRow("zoom to the right")
            << Button::Left << 2 << 100 << 200 << false << true << 0 << Zoom::ShowScrollBar;
        QTest::newRow("right drag without zoom")
            << Button::Left << 1 << 100 << 200 << false << false << 0 << Zoom::None;
        // For a drag to the left only the visible bar matters: it is hidden with zoom on or off,
        // and with no bar there is nothing to hide.
        QTest::newRow("left drag hides the bar")
            << Button::Left << 2 << 200 << 100 << true << true << 0 << Zoom::HideScrollBar;
        QTest::newRow("left drag hides even without zoom")
            << Button::Left << 1 << 200 << 100 << true << false << 0 << Zoom::HideScrollBar;
        QTest::newRow("left drag, bar hidden")
            << Button::Left << 2 << 200 << 100 << false << true << 0 << Zoom::None;
        QTest::newRow("right drag with bar shown keeps it")
            << Button::Left << 2 << 100 << 200 << true << true << 0 << Zoom::ShowScrollBar;
        QTest::newRow("middle button")
            << Button::Other << 1 << 100 << 100 << false << false << 0 << Zoom::None;
    }
    void releases()
    {
        QFETCH(Button, button);
        QFETCH(int, page);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, scrollBar);
        QFETCH(bool, zoomAllowed);
        QFETCH(int, markers);
        QFETCH(Zoom, zoom);
        store->DevicePage = page;
        const auto r = press(button, from, to, 1.25, 2, scrollBar, zoomAllowed);
        QCOMPARE(r.zoom, zoom);
        QCOMPARE(store->Series7.count(), markers);
        QCOMPARE(r.markersChanged, markers > 0);
        if (markers) {
            QCOMPARE(store->Series7.xValue(0), 1.25);
            QCOMPARE(store->Series7.yValue(0), 2.0);
            QVERIFY(store->changes() & ChangeSeries);
        }
    }

    // A left click puts the remembered pixel back to -1, while a left drag (40 to 90) and a right
    // click leave it as pressed.
    void leftClickForgetsThePressPixel()
    {
        store->DevicePage = 1;
        press(Button::Left, 40, 40);
        QCOMPARE(scope.ScopeMouseDownX, -1);
        press(Button::Left, 40, 90);
        QCOMPARE(scope.ScopeMouseDownX, 40);
        scope.ChartScopeMouseDown(70);
        scope.ChartScopeMouseUp(*store, Button::Right, 70, 0, 0, false, false);
        QCOMPARE(scope.ScopeMouseDownX, 70);
    }

    // Markers go in as 3, 1, 2, so removing the last one added would take 2 first; the checks see
    // 3, then 2, then 1 go.
    void rightClickRemovesTheGreatestX()
    {
        store->DevicePage = 1;
        for (double x : {3.0, 1.0, 2.0})
            press(Button::Left, 10, 10, x, 0);
        QCOMPARE(store->Series7.count(), 3);

        QVERIFY(!press(Button::Right, 10, 14).markersChanged); // a right drag removes nothing
        QCOMPARE(store->Series7.count(), 3);

        press(Button::Right, 10, 11);
        QCOMPARE(store->Series7.count(), 2);
        QCOMPARE(store->Series7.xValue(1), 2.0);
        press(Button::Right, 10, 10);
        QCOMPARE(store->Series7.count(), 1);
        QCOMPARE(store->Series7.xValue(0), 1.0);
        press(Button::Right, 10, 10);
        QVERIFY(store->Series7.isEmpty());
        QVERIFY(!press(Button::Right, 10, 10).markersChanged);
    }

    // Each flag says which figures the page's reset zeroes: LastPulse on page 1, the cleaning sum
    // and count on page 2, the samples on page 8, none of them on pages 0 and 3.
    void resetClearsThePagesFigures_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("pulses");
        QTest::addColumn<bool>("cleaning");
        QTest::addColumn<bool>("samples");
        QTest::newRow("Rx") << 0 << false << false << false;
        QTest::newRow("Tx") << 1 << true << false << false;
        QTest::newRow("Cl") << 2 << false << true << false;
        QTest::newRow("Ph") << 3 << false << false << false;
        QTest::newRow("Gb") << 8 << false << false << true;
    }
    void resetClearsThePagesFigures()
    {
        QFETCH(int, page);
        QFETCH(bool, pulses);
        QFETCH(bool, cleaning);
        QFETCH(bool, samples);
        MeasurementStore& s = *store;
        s.DevicePage = page;
        for (int c = 0; c < ChannelCount; ++c) {
            s.ChannelSeries[c].add(1, c);
            s.LastPulse[c] = 1.5f;
            s.CleaningSum[c] = 4.0f;
            s.CleaningCount[c] = 2;
            s.ChannelResistance[c] = 14.5f;
            // Indexes 2499 and 2500 stand on both sides of the limit: on page 8 the reset zeroes
            // up to 2499 and leaves 2500 at 7.
            s.scopeChannel(c)[0] = 7;
            s.scopeChannel(c)[2499] = 7;
            s.scopeChannel(c)[2500] = 7;
        }
        s.Series7.add(1, 1);
        s.Series8.add(1, 1);
        s.BarSeries1.addBar(2, QStringLiteral("1"), 0);
        s.ScopeWindow = 30;
        s.ScopeCount = 1000;
        // Saved before the reset, so that the check below can show that the page's snapshot
        // outlives it.
        s.SaveModeSnapshot();

        ResetTerminalGraphs(s);

        for (int c = 0; c < ChannelCount; ++c) {
            QVERIFY(s.ChannelSeries[c].isEmpty());
            QCOMPARE(s.LastPulse[c], pulses ? 0.0f : 1.5f);
            QCOMPARE(s.CleaningSum[c], cleaning ? 0.0f : 4.0f);
            QCOMPARE(s.CleaningCount[c], cleaning ? 0 : 2);
            QCOMPARE(s.ChannelResistance[c], 14.5f);
            QCOMPARE(s.scopeChannel(c)[0], std::int16_t(samples ? 0 : 7));
            QCOMPARE(s.scopeChannel(c)[2499], std::int16_t(samples ? 0 : 7));
            QCOMPARE(s.scopeChannel(c)[2500], std::int16_t(7));
        }
        QVERIFY(s.Series7.isEmpty());
        QVERIFY(s.BarSeries1.isEmpty());
        QCOMPARE(s.Series8.count(), 1);
        QCOMPARE(s.ScopeWindow, 30);
        QCOMPARE(s.ScopeCount, 1000);
        QVERIFY(s.Snapshots.line(page, 0));
        QVERIFY(s.changes() & ChangeSeries);
        QVERIFY(s.changes() & ChangeBars);
    }
};

QTEST_GUILESS_MAIN(TerminalInteractionTest)
#include "tst_terminal_interaction.moc"
