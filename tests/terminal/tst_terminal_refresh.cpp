/*
 * Calls TerminalRefresh::step() by hand and checks what one step does after the store has changed.
 * A test writes the page, sub-page, samples or keypad layout into the store, steps, and reads the
 * returned Outcome together with the store. On a page change a step saves or restores curves
 * through the snapshots; on page 8 it also turns a complete oscillogram into curves, and it keeps
 * Series8 in line with the etalon source. The refresh remembers the page it last showed, so
 * several tests first take one step to settle on a page and only measure the next.
 */
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "terminal/PageSettings.h"
#include "terminal/TerminalRefresh.h"

#include <QTest>

#include <memory>

using namespace orvex;

namespace {

// An etalon view with a curve of each kind that counts how often its kind was switched.
class RecordingEtalon : public EtalonCurveSource
{
public:
    // Two points for Tx and one for Gb, so the size of the copy in Series8 tells which curve was
    // taken.
    RecordingEtalon()
    {
        m_tx.add(0.5, 1.0);
        m_tx.add(1.0, 1.5);
        m_gb.add(0.1, 2.0);
    }
    EtalonKind kind() const override { return m_kind; }
    void selectKind(EtalonKind kind) override
    {
        // Counts a call with the current kind as well, so a needless switch would show up in the
        // count.
        m_kind = kind;
        ++switches;
    }
    const Series& FastLineSeriesEtalon() const override
    {
        return m_kind == EtalonKind::Tx ? m_tx : m_gb;
    }
    QString etalonName() const override { return QStringLiteral("Эталон: 0280158040"); }

    int switches = 0;
    Series m_tx {Series::Kind::Line, QStringLiteral("Etalon"), colourNumber(1, 2, 3)};
    Series m_gb {Series::Kind::Line, QStringLiteral("Etalon"), colourNumber(1, 2, 3)};

private:
    // Starts as Tx, so page 1 needs no switch and page 8 needs one.
    EtalonKind m_kind = EtalonKind::Tx;
};

// A whole oscillogram came for every channel, as the decoder leaves it: a current rise up to a
// peak at sample 300, down to a dip at 400, up again.
void fillOscillogram(MeasurementStore& s, int count)
{
    s.ScopeCount = count;
    s.ScopeWindow = 30;
    for (int c = 0; c < ChannelCount; ++c) {
        ScopeTrace& trace = s.ScopeTraces[std::size_t(c)];
        trace.count = count;
        trace.analysed = false;
        std::int16_t* x = trace.raw.data();
        // Sample 300 is 300 * 6 = 1800, sample 400 is 1800 - 100 * 13 = 500 and sample 401 is 901.
        // With 1000 samples the last one is 1499, so 1800 stays the highest value.
        for (int m = 0; m < count; ++m)
            x[m] = std::int16_t(m <= 300 ? m * 6 : m <= 400 ? 1800 - (m - 300) * 13 : 500 + m);
        // Replaces the ramp's 60 with 111 for channel 0 and 112 for channel 1, so a text of 111
        // can only have come from channel 0.
        x[10] = std::int16_t(111 + c); // channel 0's sample 10 is what Label1 shows
    }
    // The step that analyses the samples clears this flag, so each call makes one new oscillogram.
    s.ScopeComplete = true;
}

void go(MeasurementStore& s, int page, int subPage = 0)
{
    s.DevicePage = page;
    s.DeviceSubPage = subPage;
}

} // namespace

class TerminalRefreshTest : public QObject
{
    Q_OBJECT

    // The store is 60 KB of samples and 128 snapshot entries: keep it off the stack.
    std::unique_ptr<MeasurementStore> store;
    std::unique_ptr<RecordingEtalon> etalon;
    std::unique_ptr<TerminalRefresh> refresh;

private slots:
    void init()
    {
        store = std::make_unique<MeasurementStore>();
        etalon = std::make_unique<RecordingEtalon>();
        refresh = std::make_unique<TerminalRefresh>(*store, *etalon);
    }

    void firstStepShowsThePageTheStandIsOn_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("subPage");
        QTest::addColumn<QString>("bars");
        QTest::newRow("Rx, as the stand starts") << 0 << 0 << "Сопротивление, Om";
        QTest::newRow("Tx") << 1 << 0 << "Мин.импульс, ms";
        QTest::newRow("Cl") << 2 << 0 << "Среднее время, ms";
        QTest::newRow("Gb pressure") << 8 << 2 << "Время открытия, ms";
        QTest::newRow("Uz") << 7 << 0 << "";
    }
    void firstStepShowsThePageTheStandIsOn()
    {
        QFETCH(int, page);
        QFETCH(int, subPage);
        QFETCH(QString, bars);
        go(*store, page, subPage);
        store->ChannelSeries[0].add(1, 1); // drawn before the first step: not wiped on page 0
        const PageSettings* s = refresh->step(true).settings;
        QCOMPARE(s, &pageSettings(page, subPage));
        QCOMPARE(s->titles.bars, bars);
        // On the other pages tested here the first step restores that page's snapshot, and as none
        // was saved the curve ends up empty.
        QCOMPARE(store->ChannelSeries[0].count(), page == 0 ? 1 : 0);
        QVERIFY(!refresh->step(true).settings); // once
        QVERIFY(!refresh->step(true).settings);
    }

    void pageAndSubPageChangesRestoreTheSnapshot()
    {
        go(*store, 1);
        store->ChannelSeries[2].add(1, 2);
        store->SaveModeSnapshot();
        store->ChannelSeries[2].add(2, 3); // drawn after the save

        // No step ran while page 1 was set, so the refresh does not take it as the page being left
        // and does not save it; the point added after the save is lost.
        go(*store, 2);
        const PageSettings* s = refresh->step(true).settings;
        QCOMPARE(s, &pageSettings(2, 0));
        QVERIFY(store->ChannelSeries[2].isEmpty()); // page 2 was never saved
        QCOMPARE(refresh->ShownPage, 2);

        go(*store, 1);
        QVERIFY(refresh->step(true).settings);
        QCOMPARE(store->ChannelSeries[2].count(), 1);

        // The same page on another sub-page replaces what was drawn since the save.
        store->ChannelSeries[2].add(5, 5);
        // The snapshot still has one point, so the curve goes from two points back to one.
        go(*store, 1, 1);
        QCOMPARE(refresh->step(true).settings, &pageSettings(1, 1));
        QCOMPARE(store->ChannelSeries[2].count(), 1);
        QCOMPARE(refresh->ShownSubPage, 1);

        store->ChannelSeries[2].add(6, 6);
        QVERIFY(!refresh->step(true).settings);
        QCOMPARE(store->ChannelSeries[2].count(), 2);
    }

    // Curves measured in one mode stay in that mode's snapshot when the stand moves to another,
    // so they can be stored into a client later; a sub-page change and the LPG pressure view
    // do not overwrite the page's curves.
    void leavingAPageKeepsItsCurves_data()
    {
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<int>("fromSubPage");
        QTest::addColumn<int>("toPage");
        QTest::addColumn<int>("toSubPage");
        QTest::addColumn<int>("kept"); // points in the left page's snapshot afterwards
        // 3 means the snapshot was taken again on leaving, with the two points added after the
        // earlier save; 1 means that save was left as it was.
        QTest::newRow("Tx to Cl") << 1 << 0 << 2 << 0 << 3;
        QTest::newRow("Gb current rise to Tx") << 8 << 0 << 1 << 0 << 3;
        QTest::newRow("Gb pressure view to Tx: not the page's curves") << 8 << 2 << 1 << 0 << 1;
        QTest::newRow("another sub-page of the same page") << 1 << 0 << 1 << 1 << 1;
    }
    void leavingAPageKeepsItsCurves()
    {
        QFETCH(int, fromPage);
        QFETCH(int, fromSubPage);
        QFETCH(int, toPage);
        QFETCH(int, toSubPage);
        QFETCH(int, kept);
        go(*store, fromPage, fromSubPage);
        // Makes the starting page the shown one; without this step it would not be the page being
        // left, and the later points would not be kept.
        refresh->step(true);
        store->ChannelSeries[3].add(1, 1);
        store->SaveModeSnapshot(); // an earlier save: one point
        store->ChannelSeries[3].add(2, 2);
        store->ChannelSeries[3].add(3, 3);
        go(*store, toPage, toSubPage);
        QVERIFY(refresh->step(true).settings);
        const Series* line = store->Snapshots.line(fromPage, 3);
        QVERIFY(line);
        QCOMPARE(line->count(), kept);
    }

    void completeOscillogramIsAnalysedOnce()
    {
        go(*store, 8, 0);
        refresh->step(true);
        fillOscillogram(*store, 1000);
        // A leftover bar: six bars afterwards, not seven, show that the step clears before it
        // adds.
        store->BarSeries1.addBar(9, QStringLiteral("old"), 0);
        // Drops the change bits raised by the setup, so those checked below come from the step.
        store->takeChanges();

        refresh->step(true);
        QVERIFY(!store->ScopeComplete);
        QCOMPARE(store->BarSeries1.count(), 6);
        for (int c = 0; c < ChannelCount; ++c) {
            // 1000 samples less the last 30, which are not drawn.
            QCOMPARE(store->ChannelSeries[c].count(), 970);
            QCOMPARE(store->BarSeries1.at(c).label, QString::number(c + 1));
            QCOMPARE(store->BarSeries1.at(c).colour, store->ChannelSeries[c].colour());
        }
        QVERIFY(store->changes() & ChangeSeries);
        QVERIFY(store->changes() & ChangeBars);
        QVERIFY(refresh->Label1().isEmpty());

        // Nothing new: nothing is analysed again.
        QCOMPARE(store->AnalysedOscillograms, 6u);
        // A copy taken by value, so conditioning the samples a second time would show as a
        // difference.
        const auto conditioned = store->ScopeTraces[0].conditioned;
        refresh->step(true);
        QCOMPARE(store->AnalysedOscillograms, 6u);
        QVERIFY(store->ScopeTraces[0].conditioned == conditioned);
    }

    void oscillogramOnlyOnTheGbPage()
    {
        go(*store, 7);
        refresh->step(true);
        fillOscillogram(*store, 1000);
        refresh->step(true);
        // The flag stays set: on page 7 the oscillogram is neither analysed nor dropped.
        QVERIFY(store->ScopeComplete);
        QVERIFY(store->BarSeries1.isEmpty());
    }

    void pressureSubPageDrawsRawCurvesAndSetsLabel1()
    {
        go(*store, 8, 2);
        refresh->step(true);
        fillOscillogram(*store, 1000);
        const TerminalRefresh::Outcome out = refresh->step(true);
        QVERIFY(out.label1Changed);
        QCOMPARE(refresh->Label1(), QStringLiteral("111"));
        QVERIFY(store->BarSeries1.isEmpty());
        QCOMPARE(store->ChannelSeries[3].count(), 970);
        // The curve shows the stored number itself, 300 * 6 = 1800, with no scaling.
        QCOMPARE(store->ChannelSeries[3].yValue(300), 1800.0);
        QCOMPARE(store->ScopeTraces[3].raw[300], std::int16_t(1800)); // samples left alone
    }

    void label1AcrossPages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("subPage");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Tx keeps it") << 1 << 0 << true;
        QTest::newRow("Gb current keeps it") << 8 << 1 << true;
        QTest::newRow("Rx empties it") << 0 << 0 << false;
        QTest::newRow("Cl empties it") << 2 << 0 << false;
        QTest::newRow("Uz empties it") << 7 << 0 << false;
    }
    void label1AcrossPages()
    {
        QFETCH(int, page);
        QFETCH(int, subPage);
        QFETCH(bool, kept);
        go(*store, 8, 2);
        refresh->step(true);
        fillOscillogram(*store, 1000);
        refresh->step(true);
        QCOMPARE(refresh->Label1(), QStringLiteral("111"));
        go(*store, page, subPage);
        const TerminalRefresh::Outcome out = refresh->step(true);
        QCOMPARE(refresh->Label1().isEmpty(), !kept);
        // The change is reported only when the text really changes, so a page that keeps 111
        // reports none.
        QCOMPARE(out.label1Changed, !kept);
    }

    void etalonCurveFollowsThePage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("points"); // -1: Series8 untouched
        QTest::addColumn<int>("kind");
        QTest::newRow("Tx shown") << 1 << true << 2 << int(EtalonKind::Tx);
        QTest::newRow("Gb shown") << 8 << true << 1 << int(EtalonKind::Gb);
        QTest::newRow("Cl shown clears") << 2 << true << 0 << int(EtalonKind::Tx);
        // On another tab the step neither copies nor switches: page 8 would call for Gb, but the
        // kind stays Tx.
        QTest::newRow("Gb on another tab") << 8 << false << -1 << int(EtalonKind::Tx);
        QTest::newRow("Rx on another tab") << 0 << false << -1 << int(EtalonKind::Tx);
    }
    void etalonCurveFollowsThePage()
    {
        QFETCH(int, page);
        QFETCH(bool, shown);
        QFETCH(int, points);
        QFETCH(int, kind);
        // Three points, a count no case copies, so 3 means the step left Series8 alone.
        store->Series8.add(7, 7);
        store->Series8.add(8, 8);
        store->Series8.add(9, 9);
        go(*store, page);
        refresh->step(shown);
        QCOMPARE(store->Series8.count(), points < 0 ? 3 : points);
        QCOMPARE(int(etalon->kind()), kind);
        if (points > 0)
            QCOMPARE(store->Series8, etalon->FastLineSeriesEtalon());
    }

    void etalonKindIsSwitchedOnlyWhenItDiffers()
    {
        go(*store, 1);
        refresh->step(true);
        QCOMPARE(etalon->switches, 0); // Tx was already selected
        go(*store, 8);
        refresh->step(true);
        refresh->step(true);
        QCOMPARE(etalon->switches, 1);
        store->takeChanges();
        refresh->step(true);
        QCOMPARE(store->changes() & ChangeEtalon, 0u);

        // The etalon view reloaded its curve: the copy follows on the next step.
        etalon->m_gb.add(0.2, 3.0);
        // The kind stays Gb, so the extra point alone has to trigger the copy.
        refresh->step(true);
        QCOMPARE(store->changes() & ChangeEtalon, unsigned(ChangeEtalon));
        QCOMPARE(store->Series8.count(), 2);
    }

    void copyOnShowIgnoresThePage()
    {
        go(*store, 2);
        refresh->step(true);
        // Copies the selected Tx curve although page 2 shows none, and returns true because
        // Series8 was empty; the second call finds nothing to change and returns false.
        QVERIFY(refresh->copyEtalonCurve());
        QCOMPARE(store->Series8.count(), 2);
        QVERIFY(!refresh->copyEtalonCurve());
        refresh->step(true); // not a Tx or Gb page: cleared again
        QVERIFY(store->Series8.isEmpty());
    }

    void keypadLayoutOnlyWhenChanged()
    {
        QCOMPARE(refresh->step(true).sixKeys, std::optional<bool>(true)); // 0 -> 6 at start
        // An empty value means that the layout has not changed since the last step.
        QCOMPARE(refresh->step(true).sixKeys, std::nullopt);
        store->KeypadLayout = 4;
        QCOMPARE(refresh->step(true).sixKeys, std::optional<bool>(false));
        QCOMPARE(refresh->step(true).sixKeys, std::nullopt);
        store->KeypadLayout = 6;
        QCOMPARE(refresh->step(true).sixKeys, std::optional<bool>(true));
    }

    void emptyEtalonSourceGivesNoCurve()
    {
        // A second refresh on the same store, with a source that has no curve: the kind is still
        // switched to Gb for page 8.
        EmptyEtalonCurveSource none;
        TerminalRefresh r(*store, none);
        go(*store, 8);
        r.step(true);
        QCOMPARE(none.kind(), EtalonKind::Gb);
        QVERIFY(store->Series8.isEmpty());
        QVERIFY(none.etalonName().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TerminalRefreshTest)
#include "tst_terminal_refresh.moc"
