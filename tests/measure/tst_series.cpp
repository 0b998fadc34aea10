/*
 * Checks the generation number of a series, by which a view decides whether it may append just the
 * new points or must copy them afresh. While the number stays the same, the points seen earlier
 * must still stand unchanged at the front. Single edits are tested first, then copies and moves,
 * and at last a long random run in which a model view follows a series and is compared with it.
 */
#include "measure/Series.h"

#include <QTest>

#include <functional>
#include <random>

using namespace orvex;

// Lets a std::function be a column of a test table. The macro must stand outside any namespace;
// Edit below is another name for the same type, so it is covered too.
Q_DECLARE_METATYPE(std::function<void(Series&)>)

namespace {

using Edit = std::function<void(Series&)>;

// Three points at x = 1, 2, 3.
Series threePoints()
{
    Series s(Series::Kind::Line, QStringLiteral("1"), colourNumber(255, 0, 0));
    for (double x : {1.0, 2.0, 3.0})
        s.add(x, x * 10);
    return s;
}

// What a view keeps of a series: as the scope chart follows it, taking only the new points
// while the generation stays.
struct Follower
{
    std::uint64_t generation = 0;
    std::vector<SeriesPoint> points;

    void follow(const Series& s)
    {
        // With the same generation the points held are a prefix of the series, so the loop starts
        // at the first one not held. A shorter series falls back to the full copy.
        if (s.generation() == generation && s.count() >= int(points.size())) {
            for (int i = int(points.size()); i < s.count(); ++i)
                points.push_back(s.at(i));
        } else {
            points = s.points();
        }
        generation = s.generation();
    }
};

} // namespace

class TestSeries : public QObject
{
    Q_OBJECT

private slots:
    void generation_data()
    {
        QTest::addColumn<Edit>("edit");
        // True if the generation must survive the edit.
        QTest::addColumn<bool>("kept");

        QTest::newRow("a point after the last") << Edit([](Series& s) { s.add(4, 0); }) << true;
        // An equal x is placed behind the existing point, so this is still an append.
        QTest::newRow("a point at the last x goes after it")
            << Edit([](Series& s) { s.add(3, 0); }) << true;
        QTest::newRow("a point in between") << Edit([](Series& s) { s.add(2.5, 0); }) << false;
        QTest::newRow("a point before the first") << Edit([](Series& s) { s.add(0, 0); }) << false;
        QTest::newRow("clear") << Edit([](Series& s) { s.clear(); }) << false;
        QTest::newRow("remove the last") << Edit([](Series& s) { s.remove(2); }) << false;
        // Index 7 is past the three points: nothing changes, so a view need not start again.
        QTest::newRow("remove nothing") << Edit([](Series& s) { s.remove(7); }) << true;
        QTest::newRow("assign points") << Edit([](Series& s) {
            // These equal the first two old points, yet the third is gone, so the generation must
            // change.
            s.assignPoints({{1, 10, {}, 0}, {2, 20, {}, 0}});
        }) << false;
        QTest::newRow("assign a copy of itself")
            << Edit([](Series& s) { s.assign(Series(s)); }) << false;
        QTest::newRow("copy-assigned") << Edit([](Series& s) { s = threePoints(); }) << false;
        QTest::newRow("title and colour") << Edit([](Series& s) {
            s.setTitle(QStringLiteral("2"));
            s.setColour(0);
        }) << true;
    }
    void generation()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, kept);
        Series s = threePoints();
        const std::uint64_t before = s.generation();
        edit(s);
        // Comparing two booleans makes a row fail both when the generation changes needlessly and
        // when it stays although it must change.
        QCOMPARE(s.generation() == before, kept);
    }

    void aCopyHasAHistoryOfItsOwn()
    {
        Series live = threePoints();
        const Series copy = live; // a snapshot
        // If both shared a number, each could then get different points appended and a view could
        // not tell them apart.
        QVERIFY(copy.generation() != live.generation());
        QVERIFY(copy == live); // equal points all the same: the etalon copy compares by value
        Series moved = std::move(live);
        QVERIFY(moved.generation() != copy.generation());
        // A snapshot brought back is never taken for the curve it replaced.
        Series other = threePoints();
        const std::uint64_t shown = other.generation();
        other.assign(copy);
        QVERIFY(other.generation() != shown);
        // Nor may it take over the number of the source, for the same reason: the two go separate
        // ways from here.
        QVERIFY(other.generation() != copy.generation());
    }

    // Whatever happens to a series, a view that takes only the new points while the generation
    // stays ends with exactly the series' points, looking often or seldom.
    void aFollowerNeverDrifts_data()
    {
        QTest::addColumn<int>("lookEvery");
        QTest::newRow("every step") << 1;
        QTest::newRow("every few steps") << 5;
        QTest::newRow("seldom") << 40;
    }
    void aFollowerNeverDrifts()
    {
        QFETCH(int, lookEvery);
        // The fixed seed gives the same sequence of edits in each run, so a failure can be
        // repeated.
        std::mt19937 rng(11);
        Series s(Series::Kind::Line);
        Series snapshot = s;
        Follower view;
        double x = 0;
        for (int step = 0; step < 20000; ++step) {
            // Each of the five special edits comes about once in 40 steps. The other 35 values
            // append, so the series has time to grow between them.
            switch (rng() % 40) {
            case 0:
                s.clear();
                break;
            case 1:
                // The index may lie past the end of a short series; then nothing is removed.
                s.remove(int(rng() % 5));
                break;
            case 2:
                // x itself is not moved back. An offset of 0 appends, a larger one may land before
                // existing points.
                s.add(x - double(rng() % 4), step); // maybe in between
                break;
            case 3:
                snapshot = s;
                break;
            case 4:
                // The same snapshot may come back several times, with the series having grown
                // differently in between.
                s.assign(snapshot);
                break;
            default:
                // x grows by 0 or 1, so equal x values occur often. The step as y keeps such
                // points distinguishable.
                s.add(x += double(rng() % 2), step);
                break;
            }
            // This is a random chance, not a fixed rhythm: about one look in lookEvery steps, and
            // with 1 a look at each step.
            if (rng() % lookEvery == 0) {
                view.follow(s);
                QVERIFY(view.points == s.points());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSeries)
#include "tst_series.moc"
