// Series ordering and the per-page snapshots of the live chart set.

#include "measure/MeasurementStore.h"

#include <QTest>

#include <memory>

using namespace orvex;

namespace {

// The page set here is the one under which SaveModeSnapshot stores the charts and from which
// RestoreModeSnapshot takes them.
std::unique_ptr<MeasurementStore> makeStore(int page)
{
    auto s = std::make_unique<MeasurementStore>();
    s->DevicePage = page;
    return s;
}

// Returns the x values in stored order without sorting, so that a wrong order shows up in a
// comparison.
QList<double> xs(const Series& s)
{
    QList<double> out;
    for (const SeriesPoint& p : s.points())
        out << p.x;
    return out;
}

QList<double> ys(const Series& s)
{
    QList<double> out;
    for (const SeriesPoint& p : s.points())
        out << p.y;
    return out;
}

// True if an entry holds nothing: no channel line, no point series and no bars. The members test
// as false when there is no saved series.
bool noEntry(const ModeSnapshots::Entry& e)
{
    for (const auto& line : e.lines)
        if (line)
            return false;
    return !e.points && !e.bars;
}

} // namespace

// Each test builds its own series or store, so no state passes from one test to another. The store
// tests fill the live charts, save or restore them under the current page, then look at the stored
// entry or at the live charts again.
class TestSnapshots : public QObject
{
    Q_OBJECT

private slots:
    void ascendingInsert_data();
    void ascendingInsert();
    void barsKeepOrderAdded();
    void saveReflectsLiveChartsExactly();
    void restoreUnsavedPageClearsAll();
    void restoreBringsBackTitleColourAndPoints();
    void snapshotIsACopy();
    void pagesAreSeparate();
    void invalidPageDoesNothing_data();
    void invalidPageDoesNothing();
};

void TestSnapshots::ascendingInsert_data()
{
    QTest::addColumn<QList<double>>("added"); // x values in the order added; y is the index
    QTest::addColumn<QList<double>>("expectedYs");

    QTest::newRow("ascending") << QList<double> {1, 2, 3} << QList<double> {0, 1, 2};
    QTest::newRow("descending") << QList<double> {3, 2, 1} << QList<double> {2, 1, 0};
    QTest::newRow("middle") << QList<double> {1, 5, 3} << QList<double> {0, 2, 1};
    // Point 1 goes to the front, then points 2 and 3 each go behind the points already at x = 2.
    // The order is therefore 1, 0, 2, 3.
    QTest::newRow("equal x after earlier")
        << QList<double> {2, 1, 2, 2} << QList<double> {1, 0, 2, 3};
    // The second point at x = 2 goes after the first one but still before x = 5, giving 1, 2, 0.
    QTest::newRow("equal x before larger") << QList<double> {5, 2, 2} << QList<double> {1, 2, 0};
    QTest::newRow("negative") << QList<double> {0, -1, -0.5} << QList<double> {1, 2, 0};
}

void TestSnapshots::ascendingInsert()
{
    QFETCH(QList<double>, added);
    QFETCH(QList<double>, expectedYs);

    // Lines and point series must follow the same ordering rule.
    for (Series::Kind kind : {Series::Kind::Line, Series::Kind::Points}) {
        Series s(kind, QStringLiteral("t"), 0x123456);
        for (int i = 0; i < added.size(); ++i)
            s.add(added[i], i);
        QCOMPARE(ys(s), expectedYs);
        QList<double> sorted = added;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(xs(s), sorted);
        for (const SeriesPoint& p : s.points()) {
            // add() takes no colour or label, so each point gets the colour of its series and an
            // empty label.
            QCOMPARE(p.colour, ColourNumber(0x123456));
            QVERIFY(p.label.isEmpty());
        }
    }
}

void TestSnapshots::barsKeepOrderAdded()
{
    Series bars(Series::Kind::Bars);
    bars.addBar(3.0, QStringLiteral("5"), 5);
    bars.addBar(1.0, QStringLiteral("1"), 1);
    bars.addBar(2.0, QStringLiteral("3"), 3);
    // Bars stay in the order they were added. Sorting by value would give 1, 2, 3 here.
    QCOMPARE(ys(bars), (QList<double> {3.0, 1.0, 2.0}));
    QCOMPARE(bars.at(0).label, QStringLiteral("5"));
    QCOMPARE(bars.at(2).colour, ColourNumber(3));
}

void TestSnapshots::saveReflectsLiveChartsExactly()
{
    auto s = makeStore(1);
    s->ChannelSeries[0].add(1, 1);
    s->ChannelSeries[2].add(2, 2);
    s->Series7.add(1.5, 0);
    s->BarSeries1.addBar(4, QStringLiteral("1"), 1);
    // This first save fills slots that the second one has to empty again.
    s->SaveModeSnapshot();
    QVERIFY(s->Snapshots.line(1, 0));
    QVERIFY(s->Snapshots.line(1, 2));

    s->ChannelSeries[0].clear();
    s->Series7.clear();
    s->BarSeries1.clear();
    // Saving replaces the whole entry of the page. A chart that is empty now must lose its earlier
    // copy, otherwise a later restore would bring back old points.
    s->SaveModeSnapshot();

    const ModeSnapshots::Entry& e = s->Snapshots.entry(1);
    // Channel index 2 is the one curve that still has a point, so just its slot may be filled; an
    // empty series is stored as no series.
    for (int c = 0; c < 6; ++c)
        QCOMPARE(bool(e.lines[std::size_t(c)]), c == 2);
    QCOMPARE(ys(*e.lines[2]), QList<double> {2});
    QVERIFY(!e.points);
    QVERIFY(!e.bars);
}

void TestSnapshots::restoreUnsavedPageClearsAll()
{
    auto s = makeStore(3);
    for (auto& curve : s->ChannelSeries)
        curve.add(1, 1);
    s->Series7.add(1, 1);
    s->BarSeries1.addBar(1, QStringLiteral("1"), 1);
    s->Series8.add(0.5, 7);
    // Takes the change flags raised by the setup, so that the check at the end sees those of the
    // restore.
    s->takeChanges();

    // Nothing was saved for page 3. Restoring it must empty the charts, not leave those of another
    // page on show.
    s->RestoreModeSnapshot();

    for (const auto& curve : s->ChannelSeries)
        QVERIFY(curve.isEmpty());
    QVERIFY(s->Series7.isEmpty());
    QVERIFY(s->BarSeries1.isEmpty());
    // The etalon curve is not part of a snapshot.
    QCOMPARE(ys(s->Series8), QList<double> {7});
    // The mask picks out the two flags of interest; other flags may be set as well.
    QCOMPARE(s->changes() & (ChangeSeries | ChangeBars), unsigned(ChangeSeries | ChangeBars));
}

void TestSnapshots::restoreBringsBackTitleColourAndPoints()
{
    auto s = makeStore(2);
    // The reference is used again after the restore, so it must go on naming the live curve of
    // this channel.
    Series& curve = s->ChannelSeries[4];
    curve.add(3, 30);
    curve.add(1, 10);
    curve.addBar(2, QStringLiteral("label"), 0xABCDEF); // a point with its own label and colour
    s->Series7.add(9, 9);
    s->BarSeries1.addBar(6, QStringLiteral("5"), 77);
    // These copies are independent of the snapshot, so the comparison below would also notice a
    // mistake made while saving.
    const Series savedCurve = curve;
    const Series savedPoints = s->Series7;
    const Series savedBars = s->BarSeries1;
    s->SaveModeSnapshot();

    // Title, colour and points are all changed, so each has to be brought back.
    curve.setTitle(QStringLiteral("renamed"));
    curve.setColour(1);
    curve.add(0, 0);
    s->Series7.clear();
    // The bars still hold the old bar as well as a new one, so the restore must replace them, not
    // add to them.
    s->BarSeries1.addBar(1, QStringLiteral("1"), 1);
    s->RestoreModeSnapshot();

    QCOMPARE(curve, savedCurve);
    QCOMPARE(s->Series7, savedPoints);
    QCOMPARE(s->BarSeries1, savedBars);
    // The title was not set before saving, so this is the one the store gives the channel with
    // index 4.
    QCOMPARE(curve.title(), QStringLiteral("5"));
}

void TestSnapshots::snapshotIsACopy()
{
    auto s = makeStore(1);
    s->ChannelSeries[1].add(1, 1);
    s->SaveModeSnapshot();
    // A snapshot sharing its data with the live curve would now show two points and colour 99.
    s->ChannelSeries[1].add(2, 2);
    s->ChannelSeries[1].setColour(99);
    QCOMPARE(s->Snapshots.line(1, 1)->count(), 1);
    QCOMPARE(s->Snapshots.line(1, 1)->colour(), MeasurementStore::DefaultChannelColours[1]);
}

void TestSnapshots::pagesAreSeparate()
{
    auto s = makeStore(1);
    s->ChannelSeries[0].add(1, 1);
    s->SaveModeSnapshot();
    // Changing the page does not touch the charts by itself. The test changes them by hand before
    // saving under the new number.
    s->DevicePage = 8;
    s->ChannelSeries[0].clear();
    s->ChannelSeries[5].add(8, 8);
    s->SaveModeSnapshot();

    s->DevicePage = 1;
    s->RestoreModeSnapshot();
    QCOMPARE(ys(s->ChannelSeries[0]), QList<double> {1});
    // Page 1 was saved without this curve, so restoring it must also remove what page 8 had drawn.
    QVERIFY(s->ChannelSeries[5].isEmpty());
    s->DevicePage = 8;
    s->RestoreModeSnapshot();
    QVERIFY(s->ChannelSeries[0].isEmpty());
    QCOMPARE(ys(s->ChannelSeries[5]), QList<double> {8});
}

void TestSnapshots::invalidPageDoesNothing_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("-1") << -1;
    QTest::newRow("-128") << -128;
    QTest::newRow("128") << 128;
    QTest::newRow("100000") << 100000;
}

void TestSnapshots::invalidPageDoesNothing()
{
    QFETCH(int, page);

    auto s = makeStore(page);
    s->ChannelSeries[3].add(1, 1);
    s->Series7.add(2, 2);
    s->BarSeries1.addBar(3, QStringLiteral("4"), 4);
    s->SaveModeSnapshot();
    // Looks through each valid page, so a bad number that was wrapped or clamped to some other
    // page would be found.
    for (int p = 0; p < ModeSnapshots::PageCount; ++p)
        QVERIFY2(noEntry(s->Snapshots.entry(p)), qPrintable(QString::number(p)));
    // Asking for an invalid page is allowed: the entry comes back empty and the line below comes
    // back null.
    QVERIFY(noEntry(s->Snapshots.entry(page)));
    QVERIFY(!s->Snapshots.line(page, 3));

    // Restoring leaves the live charts as they are rather than clearing them.
    s->RestoreModeSnapshot();
    // This differs from a valid page without a snapshot, where a restore clears the charts.
    QCOMPARE(s->ChannelSeries[3].count(), 1);
    QCOMPARE(s->Series7.count(), 1);
    QCOMPARE(s->BarSeries1.count(), 1);
}

QTEST_GUILESS_MAIN(TestSnapshots)
#include "tst_snapshots.moc"
