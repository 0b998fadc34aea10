/*
 * Stores one terminal channel as an etalon record and checks the fields, the message and the state
 * the table is left in, then checks the texts and axis settings of the etalon view. Curves come
 * from page snapshots built by a helper, so each test chooses which of the two kinds exist. One
 * curve is enough for the record to be posted; with neither, the record stays in Insert and must
 * not reach the file, whatever is done to the table next.
 */
#include "StoreFixture.h"
#include "etalons/EtalonCapture.h"
#include "etalons/EtalonView.h"
#include "measure/MeasurementStore.h"
#include "measure/StandPages.h"
#include "store/DateTimeText.h"
#include "store/Field.h"
#include "store/GraphBlob.h"

#include <QLocale>
#include <QTest>

#include <memory>

using namespace orvex;

// A channel of the terminal becomes an etalon; the etalon view's texts and chart setup.
class EtalonCaptureTest : public QObject
{
    Q_OBJECT

    // Snapshots of pages Tx and Gb with curves for the given channels (0-based).
    static std::unique_ptr<MeasurementStore> measured(bool tx, bool gb)
    {
        auto s = std::make_unique<MeasurementStore>();
        // The tests capture channel 3, which is index 2 here and in ChannelSeries; its 2.7f is the
        // value expected in Rx.
        s->ChannelResistance = {14.2f, 13.9f, 2.7f, 2.1f, 0.0f, 14.0f};
        s->ScopeWindow = 3;
        for (auto [page, wanted] : {std::pair {PageTx, tx}, std::pair {PageGb, gb}}) {
            if (!wanted)
                continue;
            s->DevicePage = page;
            // Five points whose y carries the page number, so a curve stored in the wrong field
            // shows up: the last point of page 8 is 8 * 10 + 4 = 84.
            for (int i = 0; i < 5; ++i)
                s->ChannelSeries[2].add(i * 0.5, page * 10 + i);
            s->SaveModeSnapshot();
            // Cleared so that the next page's snapshot starts empty. Otherwise the Gb snapshot
            // would begin with the five Tx points and its point 4 would be a Tx value.
            s->ChannelSeries[2].clear();
        }
        return s;
    }

private slots:
    void channelBecomesAnEtalon_data()
    {
        QTest::addColumn<bool>("tx");
        QTest::addColumn<bool>("gb");
        QTest::addColumn<QString>("said");
        QTest::newRow("both curves: no box") << true << true << "";
        QTest::newRow("response time only") << true << false << EtalonCapture::NoGbText;
        QTest::newRow("pulse only") << false << true << EtalonCapture::NoTxText;
        QTest::newRow("neither: both lines, nothing posted")
            << false << false << EtalonCapture::NoTxText + "\n" + EtalonCapture::NoGbText;
    }
    void channelBecomesAnEtalon()
    {
        QFETCH(bool, tx);
        QFETCH(bool, gb);
        QFETCH(QString, said);
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        QObject::connect(
            t.get(), &Table::afterInsert, [&] { EtalonCapture::TableEtAfterInsert(*t); });
        auto s = measured(tx, gb);
        // The 800 ms are there to be lost: the stored date is expected to end at whole seconds.
        const QDateTime now(QDate(2026, 12, 16), QTime(9, 30, 15, 800));
        const EtalonCapture::Result r = EtalonCapture::store(*t, *s, 3, now);
        QCOMPARE(r.message, said);
        QCOMPARE(r.posted, tx || gb);
        // Without a post the table is still in Insert, so the field checks below read the pending
        // record; otherwise they read the stored one.
        QCOMPARE(t->state(), r.posted ? Table::State::Browse : Table::State::Insert);
        QCOMPARE(t->FieldByName("Injector").AsString(), QString("0 new"));
        // The float nearest 2.7 differs from the double 2.7 by about 5e-8, too much for QCOMPARE,
        // so the expected value is widened from float as well.
        QCOMPARE(t->FieldByName("Rx").AsFloat(), double(2.7f));
        // Compared as text of six significant digits, which hides a float's rounding error.
        QCOMPARE(QString::number(t->FieldByName("TmGB").AsFloat()), QString("0.3"));
        QCOMPARE(t->FieldByName("Date").AsDateTime(), QDateTime(now.date(), QTime(9, 30, 15)));
        QCOMPARE(GraphBlob::load(*t, "DataTx").curve.x.size(), tx ? 5 : 0);
        // value() gives 0.0 when the curve has no point 4, so the same line serves the rows
        // without a Gb curve.
        QCOMPARE(GraphBlob::load(*t, "DataGb").curve.y.value(4), gb ? 84.0 : 0.0);
        QCOMPARE(t->recordCount(), r.posted ? 1 : 0);
    }

    // The name counts the etalons there are: after a deletion two can share a name.
    void generatedNamesFollowTheCount()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        auto s = measured(true, false);
        for (int i = 0; i < 3; ++i)
            EtalonCapture::store(*t, *s, 3);
        // Record 2 is "1 new". With it gone two etalons remain, so the next store builds its name
        // from the count 2 and repeats "2 new".
        t->setRecNo(2);
        t->Delete();
        EtalonCapture::store(*t, *s, 3);
        QStringList names;
        t->First();
        while (!t->eof()) {
            names << t->FieldByName("Injector").AsString();
            t->Next();
        }
        QCOMPARE(names, (QStringList {"0 new", "2 new", "2 new"}));
    }

    // A store without curves is held: never posted by a later move or store, never counted.
    void aStoreWithoutCurvesIsNeverStoredNorCounted_data()
    {
        QTest::addColumn<QString>("after"); // what follows the store without curves
        QTest::addColumn<QStringList>("names");
        QTest::newRow("another store") << "store" << QStringList {"0 new"};
        QTest::newRow("a move to the first etalon") << "first" << QStringList {};
        QTest::newRow("a post") << "post" << QStringList {};
    }
    void aStoreWithoutCurvesIsNeverStoredNorCounted()
    {
        QFETCH(QString, after);
        QFETCH(QStringList, names);
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        EtalonCapture::store(*t, *measured(false, false), 3);
        QVERIFY(t->isHeld());
        if (after == "store")
            QVERIFY(EtalonCapture::store(*t, *measured(true, true), 3).posted);
        else if (after == "first")
            t->First();
        else
            t->Post();
        QStringList stored;
        // A second table on the same file sees what was really stored, not the record the first
        // one may still hold.
        auto other = f.open("ot_etalon.db");
        for (other->First(); !other->eof(); other->Next())
            stored << other->FieldByName("Injector").AsString();
        QCOMPARE(stored, names);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("injector");
        QTest::addColumn<double>("rx");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("rxText");
        QTest::newRow("blank name, no resistance") << "C"
                                                   << " \t\n"
                                                   << 0.0 << ""
                                                   << "0.00 Ом";
        QTest::newRow("name trimmed") << "C"
                                      << "  0280158040\r\n"
                                      << double(14.2f) << "Эталон: 0280158040"
                                      << "14.20 Ом";
        // Rounding comes in two stages: 123.456 becomes 123.5 at four significant digits, then is
        // written with two decimals as 123.50.
        QTest::newRow("four significant digits") << "C"
                                                 << "x" << 123.456 << "Эталон: x"
                                                 << "123.50 Ом";
        QTest::newRow("Russian desktop") << "ru_RU"
                                         << "x" << 2.5 << "Эталон: x"
                                         << "2,50 Ом";
    }
    void labels()
    {
        QFETCH(QString, locale);
        QFETCH(QString, injector);
        QFETCH(double, rx);
        QFETCH(QString, label);
        QFETCH(QString, rxText);
        // The default locale applies to the whole process. It must be set before the texts are
        // built, and C is set at the end so that later tests do not run with this row's locale.
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(EtalonView::etalonLabel(injector), label);
        QCOMPARE(EtalonView::resistanceText(rx), rxText);
        QLocale::setDefault(QLocale::c());
    }

    void chartPerKind()
    {
        const auto tx = EtalonView::chartSetup(EtalonKind::Tx, 0.3);
        QCOMPARE(tx.title, QString("Время открытия"));
        QCOMPARE(tx.bottomTitle, QString("Время реакции, ms"));
        QVERIFY(!tx.bottomFixed);
        QCOMPARE(tx.bottomStep, 0.05);
        // The Gb axis ends at the TmGB passed in, here 0, while its step stays 0.25. The Tx axis
        // above is not fixed, although it is given 0.3.
        const auto gb = EtalonView::chartSetup(EtalonKind::Gb, 0.0); // TmGB 0: axis 0 ... 0
        QCOMPARE(gb.leftTitle, QString("Ток, А"));
        QVERIFY(gb.bottomFixed);
        QCOMPARE(gb.bottomMax, 0.0);
        QCOMPARE(gb.bottomStep, 0.25);
    }
};

QTEST_MAIN(EtalonCaptureTest)
#include "tst_etalon_capture.moc"
