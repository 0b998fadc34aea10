#include "measure/EmptyEtalonCurveSource.h"
#include "measure/StandPages.h"
#include "terminal/LiveTerminal.h"
#include "terminal/PageSettings.h"

#include <QSignalSpy>
#include <QTest>

using namespace orvex;

// The live terminal: the views hear of changes once per refresh, however many came, and never
// when nothing did; the model steps run without any view.
class LiveTerminalTest : public QObject
{
    Q_OBJECT

    static LiveTerminal::Update updateAt(const QSignalSpy& spy, int i)
    {
        return spy.at(i).at(0).value<LiveTerminal::Update>();
    }

private slots:
    // A burst of changes is one refresh carrying all of them; an idle terminal is not woken.
    void changesCoalesceIntoOneRefresh()
    {
        EmptyEtalonCurveSource etalon;
        LiveTerminal live(etalon);
        QSignalSpy refreshed(&live, &LiveTerminal::refreshed);
        QTRY_COMPARE(refreshed.count(), 1); // what the store held at the start
        refreshed.clear();

        MeasurementStore& s = live.store();
        for (int i = 0; i < 100; ++i) {
            s.ChannelSeries[0].add(i, i);
            s.markChanged(ChangeSeries);
        }
        s.LcdLines[1] = QStringLiteral("Rx");
        s.markChanged(ChangeLcd);
        QVERIFY(refreshed.isEmpty()); // not before the event loop runs
        QTRY_COMPARE(refreshed.count(), 1);
        QCOMPARE(updateAt(refreshed, 0).changes & (ChangeSeries | ChangeLcd),
            unsigned(ChangeSeries | ChangeLcd));

        // Nothing changed: no refresh, however long the loop runs.
        QTest::qWait(3 * LiveTerminal::RefreshIntervalMs);
        QCOMPARE(refreshed.count(), 1);
    }

    // The stand moved to another page: the update brings that page's chart settings, and the
    // etalon curve of the page's kind is selected only while the terminal tab is shown.
    void aPageChangeBringsItsSettingsAndEtalonKind()
    {
        EmptyEtalonCurveSource etalon;
        LiveTerminal live(etalon);
        live.refresh();
        MeasurementStore& s = live.store();

        live.setTerminalShown(false);
        s.DevicePage = PageGb;
        s.markChanged(ChangeStatus);
        const LiveTerminal::Update hidden = live.refresh();
        QCOMPARE(hidden.settings, &pageSettings(PageGb, 0));
        QCOMPARE(etalon.kind(), EtalonKind::Tx);

        live.setTerminalShown(true);
        const LiveTerminal::Update shown = live.refresh();
        QCOMPARE(shown.settings, nullptr); // the page is the same
        QCOMPARE(etalon.kind(), EtalonKind::Gb);
    }

    // "Сброс графиков" and new colours are commands to the model, seen by the next refresh.
    void commandsChangeTheStore()
    {
        EmptyEtalonCurveSource etalon;
        LiveTerminal live(etalon);
        live.refresh();
        MeasurementStore& s = live.store();
        s.DevicePage = PageTx;
        live.refresh();
        s.ChannelSeries[2].add(1, 1);
        s.BarSeries1.addBar(1, QStringLiteral("3"), 0);
        live.resetGraphs();
        QVERIFY(s.ChannelSeries[2].isEmpty());
        QVERIFY(s.BarSeries1.isEmpty());

        // New colours keep the bars on the screen, each in its channel's colour.
        s.BarSeries1.addBar(4, QStringLiteral("2"), 0);
        s.BarSeries1.addBar(5, QStringLiteral("6"), 0);
        std::array<ColourNumber, ChannelCount> colours {};
        for (int c = 0; c < ChannelCount; ++c)
            colours[std::size_t(c)] = colourNumber(1, 2, c);
        live.setChannelColours(colours);
        QCOMPARE(s.ChannelSeries[5].colour(), colourNumber(1, 2, 5));
        QCOMPARE(s.BarSeries1.count(), 2);
        QCOMPARE(s.BarSeries1.points()[0].colour, colourNumber(1, 2, 1));
        QCOMPARE(s.BarSeries1.points()[1].colour, colourNumber(1, 2, 5));
        QCOMPARE(s.BarSeries1.yValue(1), 5.0);
        const unsigned changes = live.refresh().changes;
        QVERIFY(changes & ChangeSeries);
        QVERIFY(changes & ChangeBars);
    }
};

QTEST_GUILESS_MAIN(LiveTerminalTest)
#include "tst_live_terminal.moc"
