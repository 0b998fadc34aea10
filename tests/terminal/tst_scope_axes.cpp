/*
 * Checks the arithmetic behind the chart axes without any widget: collecting the extent of the
 * data, turning it or a set span into a range to draw, and converting a view to scroll bar numbers
 * and back. Tests with a _data partner run once for each row of its table, while the bounds test
 * stands alone. The scroll bar test makes a round trip through scrollBarFor and scrolledView, so
 * it allows for rounding to whole steps.
 */
#include "terminal/ScopeAxes.h"

#include <QTest>

#include <limits>

using namespace orvex;

// Test data columns identify their values by metatype, so the span and its optional are both
// declared for use in addColumn and QFETCH.
Q_DECLARE_METATYPE(AxisSpan)
Q_DECLARE_METATYPE(std::optional<AxisSpan>)

class TestScopeAxes : public QObject
{
    Q_OBJECT

private slots:
    void automaticAxis_data()
    {
        QTest::addColumn<std::optional<AxisSpan>>("data");
        QTest::addColumn<AxisSpan>("range");
        QTest::newRow("no data: the empty range") << std::optional<AxisSpan>() << AxisSpan {0, 1};
        QTest::newRow("the data's extent exactly")
            << std::optional(AxisSpan {1.6, 2.4}) << AxisSpan {1.6, 2.4};
        // Equal ends would give an axis of no length. The rows fit a margin of 0.5 or 5 % of the
        // magnitude, whichever is larger: 5 % of 2 is only 0.1, so 0.5 is used, while 5 % of 400
        // is 20.
        QTest::newRow("one value in ms: half a unit each side")
            << std::optional(AxisSpan {2, 2}) << AxisSpan {1.5, 2.5};
        QTest::newRow("one large value: 5 % each side")
            << std::optional(AxisSpan {400, 400}) << AxisSpan {380, 420};
        QTest::newRow("one negative value")
            << std::optional(AxisSpan {-40, -40}) << AxisSpan {-42, -38};
    }
    void automaticAxis()
    {
        QFETCH(std::optional<AxisSpan>, data);
        QFETCH(AxisSpan, range);
        QCOMPARE(fitAxis(data), range);
    }

    void fixedAxis_data()
    {
        QTest::addColumn<AxisSpan>("set");
        QTest::addColumn<AxisSpan>("range");
        QTest::newRow("as set") << AxisSpan {0, 400} << AxisSpan {0, 400};
        QTest::newRow("a window not reported yet") << AxisSpan {0, 0} << AxisSpan {0, 1};
        QTest::newRow("a maximum below the minimum") << AxisSpan {0, -2} << AxisSpan {0, 1};
    }
    void fixedAxis()
    {
        QFETCH(AxisSpan, set);
        QFETCH(AxisSpan, range);
        // Qualified because inside the class the plain name means this test slot, which takes no
        // arguments.
        QCOMPARE(orvex::fixedAxis(set), range);
    }

    void boundsSkipWhatIsNotANumber()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        DataBounds b;
        QVERIFY(b.isEmpty());
        // A point with one bad coordinate is dropped whole: the good 1 of the second point must
        // not reach the x bounds.
        b.add(nan, 1);
        b.add(1, inf);
        QVERIFY(!b.x());
        b.add(3, 2);
        b.add(1, 5);
        DataBounds more;
        more.add(7, -1);
        b.add(more);
        // Merging empty bounds must change nothing.
        b.add(DataBounds());
        QCOMPARE(*b.x(), (AxisSpan {1, 7}));
        QCOMPARE(*b.y(), (AxisSpan {-1, 5}));
    }

    // A full span of 100 viewed 20 wide: the arrows move the view by 2, a page by 20, and the
    // handle's ends are the data's ends.
    void scrollBar_data()
    {
        QTest::addColumn<AxisSpan>("full");
        QTest::addColumn<AxisSpan>("view");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::newRow("at the start") << AxisSpan {0, 100} << AxisSpan {0, 20} << 0 << 8000;
        QTest::newRow("in the middle") << AxisSpan {0, 100} << AxisSpan {40, 60} << 4000 << 8000;
        QTest::newRow("at the end") << AxisSpan {0, 100} << AxisSpan {80, 100} << 8000 << 8000;
        QTest::newRow("away from zero")
            << AxisSpan {1000, 1100} << AxisSpan {1040, 1060} << 4000 << 8000;
        // The rows above give 8000 steps for 80 units, so the full span has 10000. Here it grows
        // to 0 ... 110 to hold the view, and a step is 0.011: the view's start, 90, and the
        // furthest start, 110 - 20, both come to 8182.
        QTest::newRow("a view past the data widens the bar")
            << AxisSpan {0, 100} << AxisSpan {90, 110} << 8182 << 8182;
        QTest::newRow("nothing to scroll") << AxisSpan {0, 100} << AxisSpan {0, 100} << 0 << 0;
    }
    void scrollBar()
    {
        QFETCH(AxisSpan, full);
        QFETCH(AxisSpan, view);
        QFETCH(int, value);
        QFETCH(int, maximum);
        const ScrollBarState bar = scrollBarFor(full, view);
        QCOMPARE(bar.value, value);
        QCOMPARE(bar.maximum, maximum);
        // Measured on bar.full, which can be wider than the fetched span. The bar holds whole
        // steps, hence the tolerance of one unit below.
        const double unit = bar.full.size() / ScrollResolution;
        const double width = view.size();
        // A page is the view's width, an arrow step a tenth of it.
        QVERIFY(qAbs(bar.pageStep * unit - width) <= unit);
        QVERIFY(qAbs(bar.singleStep * unit - width / 10) <= unit);

        // The view the bar's position stands for is the view it was made from.
        const AxisSpan back = scrolledView(bar, width, bar.value);
        QVERIFY(qAbs(back.lower - view.lower) <= unit);
        QCOMPARE(back.size(), width);
        // One arrow step right moves it by a tenth of its width; the ends stop at the data.
        if (bar.maximum > 0) {
            const AxisSpan step = scrolledView(bar, width, bar.value + bar.singleStep);
            // Skipped where the step would pass the maximum, as from 8000 of 8000, since the view
            // is then stopped at the end. Position and step are both rounded, so two units are
            // allowed.
            if (bar.value + bar.singleStep <= bar.maximum)
                QVERIFY(qAbs(step.lower - back.lower - width / 10) <= 2 * unit);
            QCOMPARE(scrolledView(bar, width, bar.maximum).upper, bar.full.upper);
            QCOMPARE(scrolledView(bar, width, 0).lower, bar.full.lower);
            QCOMPARE(scrolledView(bar, width, bar.maximum + 50).upper, bar.full.upper);
        }
    }
};

QTEST_GUILESS_MAIN(TestScopeAxes)
#include "tst_scope_axes.moc"
