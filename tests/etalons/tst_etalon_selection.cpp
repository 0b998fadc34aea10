#include "StoreFixture.h"
#include "etalons/EtalonCapture.h"
#include "etalons/EtalonSelection.h"
#include "measure/MeasurementStore.h"
#include "measure/StandPages.h"
#include "store/Field.h"

#include <QSignalSpy>
#include <QTest>

using namespace orvex;

// The one value of which etalon curve is shown, and what the current etalon shows.
class EtalonSelectionTest : public QObject
{
    Q_OBJECT

    // An etalon whose response-time curve has 5 points and whose pulse curve has 3.
    static void storeEtalon(Table& t, const QString& name, double rx)
    {
        MeasurementStore s;
        s.ChannelResistance[0] = float(rx);
        s.ScopeWindow = 3;
        s.DevicePage = PageTx;
        for (int i = 0; i < 5; ++i)
            s.ChannelSeries[0].add(i, 10 + i);
        s.SaveModeSnapshot();
        s.ChannelSeries[0].clear();
        s.DevicePage = PageGb;
        for (int i = 0; i < 3; ++i)
            s.ChannelSeries[0].add(i, 20 + i);
        s.SaveModeSnapshot();
        QVERIFY(EtalonCapture::store(t, s, 1).posted);
        t.Edit();
        t.FieldByName("Injector").setAsString(name);
        t.Post();
    }

private slots:
    void followsTheTableOnlyAfterStartUp()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        storeEtalon(*t, QStringLiteral("  0280158827\t"), 14.5);
        EtalonSelection selection(*t);
        QSignalSpy changed(&selection, &EtalonSelection::changed);
        selection.reload();
        QVERIFY(changed.isEmpty()); // the stored position is not restored yet
        QVERIFY(selection.FastLineSeriesEtalon().isEmpty());

        selection.setStarted();
        selection.reload();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(selection.etalonName(), QStringLiteral("Эталон: 0280158827"));
        QCOMPARE(selection.resistance(), double(14.5f));
        QCOMPARE(selection.FastLineSeriesEtalon().count(), 5);
        QVERIFY(selection.curveError().isEmpty());
    }

    // The terminal's page and the report's graph choice select the kind; the tab's buttons
    // follow the signal, and the curve of the kind is loaded at once.
    void selectingAKindLoadsItsCurveOnce()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        storeEtalon(*t, QStringLiteral("A"), 13.0);
        EtalonSelection selection(*t);
        selection.setStarted();
        selection.reload();
        QSignalSpy kinds(&selection, &EtalonSelection::kindChanged);
        QSignalSpy changed(&selection, &EtalonSelection::changed);

        selection.selectKind(EtalonKind::Gb);
        QCOMPARE(selection.kind(), EtalonKind::Gb);
        QCOMPARE(kinds.count(), 1);
        QCOMPARE(kinds.at(0).at(0).value<EtalonKind>(), EtalonKind::Gb);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(selection.FastLineSeriesEtalon().count(), 3);

        selection.selectKind(EtalonKind::Gb); // already shown: nothing to do
        QCOMPARE(kinds.count(), 1);
        QCOMPARE(changed.count(), 1);

        selection.selectKind(EtalonKind::Tx);
        QCOMPARE(selection.FastLineSeriesEtalon().count(), 5);
    }

    // What the live marks compare with: the current etalon's figures, both curves whichever
    // kind is shown, and its own overrides of the norms.
    void theFiguresOfTheCurrentEtalon()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        storeEtalon(*t, QStringLiteral("  0280158827\t"), 14.5);
        t->Edit();
        t->FieldByName("InjType").setAsInteger(2);
        t->FieldByName("FlowNom").setAsFloat(120);
        t->FieldByName("NormsOwn").setAsString(QStringLiteral("RxMin=12"));
        t->Post();
        EtalonSelection selection(*t);
        selection.setStarted();
        selection.selectKind(EtalonKind::Gb);
        selection.reload();
        QVERIFY(selection.figures());
        const EtalonFigures e = *selection.figures();
        QCOMPARE(e.nr, t->FieldByName("Nr").AsInteger());
        QVERIFY(e.nr > 0);
        QCOMPARE(
            e.name, QStringLiteral("  0280158827\t")); // as stored: the verdict compares trimmed
        QCOMPARE(e.type, InjectorType::Petrol);
        QCOMPARE(e.rx, std::optional(double(14.5f)));
        QCOMPARE(e.flowNominal, std::optional(120.0));
        QCOMPARE(int(e.tx.x.size()), 5);
        QCOMPARE(e.tx.y[4], 14.0);
        QCOMPARE(int(e.gb.x.size()), 3);
        QCOMPARE(e.gb.y[2], 22.0);
        QCOMPARE(selection.normsOwn(), QStringLiteral("RxMin=12"));
        // Another kind shown: the same figures.
        selection.selectKind(EtalonKind::Tx);
        QCOMPARE(*selection.figures(), e);

        // No resistance read: none, never 0 Ω.
        t->Edit();
        t->FieldByName("Rx").setAsFloat(0);
        t->Post();
        selection.reload();
        QCOMPARE(selection.figures()->rx, std::nullopt);
    }

    void anEmptyTableShowsNoEtalon()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        EtalonSelection selection(*t);
        selection.setStarted();
        selection.reload();
        QVERIFY(!selection.onEtalon());
        QVERIFY(selection.etalonName().isEmpty());
        QCOMPARE(selection.resistance(), 0.0);
        QVERIFY(selection.FastLineSeriesEtalon().isEmpty());
        QVERIFY(!selection.figures());
    }
};

QTEST_GUILESS_MAIN(EtalonSelectionTest)
#include "tst_etalon_selection.moc"
