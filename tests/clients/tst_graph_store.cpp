/*
 * Checks how curves held in a MeasurementStore get into the current record of the client table,
 * and what the operator is asked beforehand. A test fills the live series or the page snapshots,
 * calls GraphStore, and reads the record back through a second table, so that what was posted is
 * compared and not an edit buffer. prepare() gives every curve field different contents, which
 * makes a curve written to the wrong field, or a field changed needlessly, show up. The remaining
 * tests cover the time kept with a snapshot and the edit that is left behind when there are no
 * curves to store.
 */
#include "StoreFixture.h"
#include "clients/GraphStore.h"
#include "measure/MeasurementStore.h"
#include "measure/StandPages.h"
#include "store/DateTimeText.h"
#include "store/Field.h"
#include "store/GraphBlob.h"

#include <QLocale>
#include <QTest>

#include <memory>

using orvex::GraphBlob;
using orvex::MeasurementStore;
using orvex::Table;
namespace GraphStore = orvex::GraphStore;

// Tests that need a table create a StoreFixture and call prepare(), so none depends on what
// another has stored.
class TstGraphStore : public QObject
{
    Q_OBJECT

private:
    // The order matters, since tests address curves by position: 0 to 5 are DataTx1 to DataTx6, 6
    // to 11 the Gb curves, 12 to 17 the Cl curves. Position 2 is therefore DataTx3.
    static QStringList curveNames()
    {
        QStringList n;
        for (const char* mode : {"Tx", "Gb", "Cl"})
            for (int k = 1; k <= 6; ++k)
                n << QStringLiteral("Data%1%2").arg(QLatin1String(mode)).arg(k);
        return n;
    }
    // A curve of its own for every name and seed.
    static orvex::Series series(int points, double seed)
    {
        // Steps of 0.25 and 0.5 are exact in binary, so stored values can be compared without
        // tolerance. series(3, 3000) holds (0, 3000), (0.25, 3000.5) and (0.5, 3001).
        orvex::Series s;
        for (int i = 0; i < points; ++i)
            s.add(i * 0.25, seed + i * 0.5);
        return s;
    }
    static QVector<double> ys(const orvex::Series& s)
    {
        QVector<double> y;
        for (const auto& p : s.points())
            y << p.y;
        return y;
    }
    // Gives the fewest digits that still identify the double. QCOMPARE on two doubles is fuzzy and
    // would accept 0.30000000000000004 for 0.3; comparing these texts does not.
    static QString shortest(double v)
    {
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    static double floatField(Table& t, const QString& name)
    {
        return t.FieldByName(name).AsFloat();
    }
    // Two records; the first has every curve, Rx 1.5 ... 6.5, TmGB 9.9 and an old DateGraf.
    static std::unique_ptr<Table> prepare(StoreFixture& f)
    {
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        t->Insert();
        t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
        t->FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Лада Веста"));
        for (int k = 1; k <= 6; ++k)
            t->FieldByName(QStringLiteral("Rx%1").arg(k)).setAsFloat(k + 0.5);
        t->FieldByName(QStringLiteral("TmGB")).setAsFloat(9.9);
        t->FieldByName(QStringLiteral("DateGraf"))
            .setAsDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        for (int i = 0; i < curveNames().size(); ++i) {
            // Each curve starts at its own height: DataTx1 at 100, DataGb1 at 700, DataCl6 at
            // 1800. No two fields hold equal values.
            const orvex::Series s = series(5, 100 * (i + 1));
            std::vector<double> x, y;
            for (const auto& p : s.points()) {
                x.push_back(p.x);
                y.push_back(p.y);
            }
            // Written while the insert is still open, so the curves are posted together with the
            // other fields below.
            GraphBlob::write(*t, curveNames()[i], x, y);
        }
        t->Post();
        // The second record gets nothing but a plate; storeTxChannels() uses it to see that
        // storing leaves other records alone.
        t->Insert();
        t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("B456CD"));
        t->Post();
        // GraphStore::store() works on the current record, so the table is handed over standing on
        // the one with the curves.
        t->First();
        return t;
    }
    // Opens the table anew, so what it reads has been posted; values merely assigned in the table
    // under test do not appear.
    static std::unique_ptr<Table> freshFirst(StoreFixture& f)
    {
        auto fresh = f.open(QStringLiteral("ot_klient.DB"));
        fresh->First();
        return fresh;
    }
    static QVector<double> storedY(Table& t, const QString& name)
    {
        return GraphBlob::read(t, name).y;
    }

private slots:
    void question_data()
    {
        // The stand's page, which curves the Tx / Gb / Cl snapshots (and live series) hold, and
        // the mode lines the operator reads under the question.
        QTest::addColumn<int>("page");
        // Channels count from 0 here, while the field names count from 1.
        QTest::addColumn<QList<int>>("txChannels");
        QTest::addColumn<QList<int>>("liveChannels");
        QTest::addColumn<QString>("lines");
        QTest::newRow("nothing measured")
            << int(orvex::PageRx) << QList<int> {} << QList<int> {}
            << "Время реакции: нет данных\nГБО: нет данных\nИстория чистки: нет данных";
        // Russian has three plural forms, and the rows cover them: 1 кривая, 2 кривые, 6 кривых.
        QTest::newRow("six Tx curves of this morning, the stand elsewhere")
            << int(orvex::PageRx) << QList<int> {0, 1, 2, 3, 4, 5} << QList<int> {}
            << "Время реакции: 6 кривых, 09:30\nГБО: нет данных\nИстория чистки: нет данных";
        QTest::newRow("one Tx curve")
            << int(orvex::PageRx) << QList<int> {2} << QList<int> {}
            << "Время реакции: 1 кривая, 09:30\nГБО: нет данных\nИстория чистки: нет данных";
        // No Gb snapshot is saved in this row, so the three curves can come from the live series
        // alone, and their time is the "now" passed in, 14:02.
        QTest::newRow("the stand on Gb: its live curves count, measured now")
            << int(orvex::PageGb) << QList<int> {0, 1} << QList<int> {0, 1, 2}
            << "Время реакции: 2 кривые, 09:30\nГБО: 3 кривые, 14:02\nИстория чистки: нет данных";
    }
    void question()
    {
        QFETCH(int, page);
        QFETCH(QList<int>, txChannels);
        QFETCH(QList<int>, liveChannels);
        QFETCH(QString, lines);
        StoreFixture f;
        auto t = prepare(f);
        MeasurementStore store;
        const QDate today(2026, 12, 16);
        for (int c : txChannels) {
            store.ChannelSeries[std::size_t(c)].add(1, 2);
        }
        store.saveModeSnapshotOf(orvex::PageTx);
        // Set by hand so that the text does not depend on when the test runs. It is set even when
        // the snapshot has no curve, so the first row also shows that a time alone still reads
        // "нет данных". The 12 seconds are dropped: 09:30.
        store.Snapshots.mutableEntry(orvex::PageTx)->linesChangedAt
            = QDateTime(today, QTime(9, 30, 12));
        // Emptying the live series leaves the snapshot with its curves, and from here on the two
        // can differ.
        for (orvex::Series& s : store.ChannelSeries)
            s.clear();
        for (int c : liveChannels)
            store.ChannelSeries[std::size_t(c)].add(3, 4);
        // Set last: the page the stand is on decides for which mode the live series count instead
        // of a snapshot.
        store.DevicePage = page;
        QCOMPARE(GraphStore::questionText(*t, store, QDateTime(today, QTime(14, 2, 5))),
            QStringLiteral("Записать графики \"Терминала\" для клиента:  A123BC Лада Веста ?\n\n")
                + lines);
    }

    void curvesOfAnEarlierDayShowTheirDate()
    {
        MeasurementStore store;
        store.ChannelSeries[0].add(1, 2);
        store.saveModeSnapshotOf(orvex::PageCl);
        const QDateTime yesterday(QDate(2026, 12, 15), QTime(17, 45));
        store.Snapshots.mutableEntry(orvex::PageCl)->linesChangedAt = yesterday;
        // The stand must be on another page, or the live series would be taken with the current
        // time instead of the snapshot with its own.
        store.DevicePage = orvex::PageRx;
        const GraphStore::ModeCurves c = GraphStore::modeCurves(
            store, orvex::PageCl, QDateTime(QDate(2026, 12, 16), QTime(8, 0)));
        QCOMPARE(c.curves, 1);
        QCOMPARE(c.measuredAt, yesterday);
        // Saving the same curves again (the stand came back and left) keeps the time.
        store.DevicePage = orvex::PageCl;
        // Restoring takes no page and goes by DevicePage, which is why that is set first.
        store.RestoreModeSnapshot();
        store.saveModeSnapshotOf(orvex::PageCl);
        QCOMPARE(store.Snapshots.entry(orvex::PageCl).linesChangedAt, yesterday);
        // One more point makes the curves differ from the snapshot, and then saving does move the
        // time.
        store.ChannelSeries[0].add(2, 3);
        store.saveModeSnapshotOf(orvex::PageCl);
        QVERIFY(store.Snapshots.entry(orvex::PageCl).linesChangedAt > yesterday);
    }

    void tmGB_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("expected");
        // The expected value is a tenth of the window, as the double nearest to the decimal. In
        // doubles 3 * 0.1 gives 0.30000000000000004 and 7 * 0.1 gives 0.7000000000000001, so these
        // rows tell multiplying from dividing by 10.
        QTest::newRow("3") << 3 << "0.3";
        QTest::newRow("1") << 1 << "0.1";
        QTest::newRow("7") << 7 << "0.7";
        QTest::newRow("25") << 25 << "2.5";
        QTest::newRow("0") << 0 << "0";
    }
    void tmGB()
    {
        QFETCH(int, window);
        QFETCH(QString, expected);
        QCOMPARE(shortest(orvex::scopeWindowMilliseconds(window)), expected);
        // Fifteen digits hide an error in the last place, so this checks the readable text; the
        // line above is the strict one.
        QCOMPARE(QString::number(orvex::scopeWindowMilliseconds(window), 'g', 15), expected);

        StoreFixture f;
        auto t = prepare(f);
        t->Edit();
        t->FieldByName(QStringLiteral("TmGB")).setAsFloat(orvex::scopeWindowMilliseconds(window));
        t->Post();
        // The trip through the table must keep the value to the last bit as well.
        QCOMPARE(shortest(floatField(*freshFirst(f), QStringLiteral("TmGB"))), expected);
    }

    void storeTxChannels()
    {
        StoreFixture f;
        auto t = prepare(f);
        const QStringList names = curveNames();
        // Taken before storing, so the sixteen curves that are not replaced can be compared with
        // what they were.
        QList<QVector<double>> before;
        for (const QString& n : names)
            before << storedY(*t, n);

        auto ms = std::make_unique<MeasurementStore>();
        ms->ChannelResistance = {2.7f, 0.1f, 14.25f, 0.0f, 3.3f, 1e-3f};
        ms->ScopeWindow = 3;
        const orvex::Series one = series(7, 1000);
        const orvex::Series three = series(3, 3000);
        // Only channels 0 and 2 have a curve. The other four are empty, and an empty curve must
        // not wipe out the one already in the record.
        ms->Snapshots.mutableEntry(orvex::PageTx)->lines[0] = one;
        ms->Snapshots.mutableEntry(orvex::PageTx)->lines[2] = three;

        // The 700 milliseconds are there to be dropped: DateGraf comes back as 12:00:00.
        const QDateTime now(QDate(2026, 12, 16), QTime(12, 0, 0, 700));
        QCOMPARE(GraphStore::store(*t, *ms, 7, now), GraphStore::Result::Stored);
        QCOMPARE(t->state(), Table::State::Browse);
        // Storing changes the current record and adds none.
        QCOMPARE(t->recordCount(), 2);

        auto fresh = freshFirst(f);
        for (int i = 0; i < names.size(); ++i) {
            const QVector<double> expected = i == 0 ? ys(one) : (i == 2 ? ys(three) : before[i]);
            QCOMPARE(storedY(*fresh, names[i]), expected);
        }
        // The old curve had five points and the new one has seven, so the blob was replaced at its
        // new length.
        QCOMPARE(GraphBlob::read(*fresh, QStringLiteral("DataTx1")).x.size(), 7);
        for (int k = 1; k <= 6; ++k) {
            const double rx = floatField(*fresh, QStringLiteral("Rx%1").arg(k));
            // The float is widened to double and stored as it is, without rounding to the decimal
            // that was meant: 2.7f becomes 2.700000047683716, checked literally below. A channel
            // at 0.0f is written too.
            QCOMPARE(shortest(rx), shortest(double(ms->ChannelResistance[std::size_t(k - 1)])));
        }
        QCOMPARE(shortest(floatField(*fresh, QStringLiteral("Rx1"))),
            QStringLiteral("2.700000047683716"));
        QCOMPARE(shortest(floatField(*fresh, QStringLiteral("TmGB"))), QStringLiteral("0.3"));
        QCOMPARE(fresh->FieldByName(QStringLiteral("DateGraf")).AsDateTime(),
            QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0)));
        QCOMPARE(fresh->FieldByName(QStringLiteral("EtalonNr")).AsInteger(), 7);
        // The other record is untouched.
        fresh->Next();
        // A field without a curve reads as an empty list, and an Rx without a value as 0.
        QCOMPARE(storedY(*fresh, QStringLiteral("DataTx1")), QVector<double>());
        QCOMPARE(floatField(*fresh, QStringLiteral("Rx1")), 0.0);
    }

    void modeFields_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("response time") << int(orvex::PageTx) << "DataTx";
        QTest::newRow("LPG pulse") << int(orvex::PageGb) << "DataGb";
        QTest::newRow("cleaning") << int(orvex::PageCl) << "DataCl";
    }
    void modeFields()
    {
        QFETCH(int, page);
        QFETCH(QString, prefix);
        StoreFixture f;
        auto t = prepare(f);
        const QStringList names = curveNames();
        QList<QVector<double>> before;
        for (const QString& n : names)
            before << storedY(*t, n);

        // As the live measurement leaves it: the page's curves saved when the page is left.
        auto ms = std::make_unique<MeasurementStore>();
        ms->DevicePage = page;
        ms->ChannelSeries[5] = series(4, 6000);
        // SaveModeSnapshot() files the live series under DevicePage, so the page has to be set
        // before. Channel 5 then ends up in the field with number 6 of that mode, and the other
        // seventeen must stay as they were.
        ms->SaveModeSnapshot();
        QCOMPARE(GraphStore::store(*t, *ms, 1), GraphStore::Result::Stored);

        auto fresh = freshFirst(f);
        for (int i = 0; i < names.size(); ++i) {
            const bool replaced = names[i] == prefix + QStringLiteral("6");
            QCOMPARE(storedY(*fresh, names[i]), replaced ? ys(ms->ChannelSeries[5]) : before[i]);
        }
    }

    void longCurve()
    {
        StoreFixture f;
        auto t = prepare(f);
        auto ms = std::make_unique<MeasurementStore>();
        ms->Snapshots.mutableEntry(orvex::PageCl)->lines[1] = series(1000, 7);
        QCOMPARE(GraphStore::store(*t, *ms, 1), GraphStore::Result::Stored);
        auto fresh = freshFirst(f);
        // X and Y are separate blobs of one 8-byte double per point with nothing around them: 1000
        // points make exactly 8000 bytes each.
        for (const char* axis : {"DataCl2_X", "DataCl2_Y"})
            QCOMPARE(fresh->blobSize(fresh->FieldByName(QLatin1String(axis)).index()), 8000);
        QCOMPARE(storedY(*fresh, QStringLiteral("DataCl2")), ys(series(1000, 7)));
    }

    void noData_data()
    {
        QTest::addColumn<QString>("followUp");
        // Each row is a different way for the left-over edit to end; none of them may write the
        // resistances to the record.
        QTest::newRow("another record and back") << "scroll";
        QTest::newRow("post") << "post";
        QTest::newRow("comment typed and posted") << "comment";
        QTest::newRow("first") << "first";
    }
    void noData()
    {
        QFETCH(QString, followUp);
        StoreFixture f;
        auto t = prepare(f);
        auto ms = std::make_unique<MeasurementStore>();
        // Differs from the 1.5 to 6.5 of prepare(), so a resistance that slipped into the record
        // would be seen.
        ms->ChannelResistance = {9.25f, 9.25f, 9.25f, 9.25f, 9.25f, 9.25f};
        // Snapshots of other pages are not graphs of the client.
        ms->Snapshots.mutableEntry(orvex::PageRx)->lines[0] = series(3, 1);

        QCOMPARE(GraphStore::store(*t, *ms, 1), GraphStore::Result::NoData);
        // Without curves the new values are assigned but not posted: the table stays in Edit, is
        // marked as held and shows 9.25. The steps below check that this edit comes to nothing.
        QCOMPARE(t->state(), Table::State::Edit);
        QVERIFY(t->isHeld());
        QCOMPARE(floatField(*t, QStringLiteral("Rx1")), 9.25);

        if (followUp == QLatin1String("scroll")) {
            t->setRecNo(2);
            t->setRecNo(1);
        } else if (followUp == QLatin1String("post")) {
            t->Post();
        } else if (followUp == QLatin1String("comment")) {
            // Edit() on a held record must start from the stored values. Otherwise the post that
            // saves the comment would carry the 9.25 along.
            t->Edit();
            t->FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("стучит"));
            t->Post();
        } else {
            t->First();
        }
        QCOMPARE(t->state(), Table::State::Browse);
        QVERIFY(!t->isHeld());
        auto fresh = freshFirst(f);
        // Both are checked: the file must not have changed, and the table that held the edit must
        // show the old values again.
        for (Table* table : {t.get(), fresh.get()}) {
            for (int k = 1; k <= 6; ++k)
                QCOMPARE(floatField(*table, QStringLiteral("Rx%1").arg(k)), k + 0.5);
            QCOMPARE(floatField(*table, QStringLiteral("TmGB")), 9.9);
        }
        QCOMPARE(fresh->FieldByName(QStringLiteral("Comment")).AsString(),
            followUp == QLatin1String("comment") ? QStringLiteral("стучит") : QString());
    }

    // The etalon the live screen compared the curves with goes with them; without curves the
    // record keeps the one stored with its earlier curves.
    void etalonNrGoesWithTheCurves_data()
    {
        QTest::addColumn<int>("before"); // EtalonNr of the record
        QTest::addColumn<int>("current"); // the current etalon's Nr, 0: none
        QTest::addColumn<bool>("curves"); // the terminal holds curves to store
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("empty"); // EtalonNr stored empty
        QTest::newRow("first curves") << 0 << 12 << true << 12 << false;
        QTest::newRow("another etalon replaces the earlier") << 5 << 12 << true << 12 << false;
        // AsInteger() reads an empty field as 0, so the number alone cannot tell "none" from a
        // stored 0; that is what the empty column is for.
        QTest::newRow("no etalon shown: none") << 5 << 0 << true << 0 << true;
        QTest::newRow("no curves: the earlier one stays") << 5 << 12 << false << 5 << false;
    }
    void etalonNrGoesWithTheCurves()
    {
        QFETCH(int, before);
        QFETCH(int, current);
        QFETCH(bool, curves);
        QFETCH(int, after);
        QFETCH(bool, empty);
        StoreFixture f;
        auto t = prepare(f);
        // With 0 the field is left as prepare() made it, never assigned.
        if (before) {
            t->Edit();
            t->FieldByName(QStringLiteral("EtalonNr")).setAsInteger(before);
            t->Post();
        }
        auto ms = std::make_unique<MeasurementStore>();
        if (curves)
            ms->Snapshots.mutableEntry(orvex::PageTx)->lines[4] = series(6, 3);
        QCOMPARE(GraphStore::store(*t, *ms, current),
            curves ? GraphStore::Result::Stored : GraphStore::Result::NoData);
        // A held edit posted later carries no etalon either.
        if (!curves)
            t->Post();
        auto fresh = freshFirst(f);
        QCOMPARE(fresh->FieldByName(QStringLiteral("EtalonNr")).AsInteger(), after);
        QCOMPARE(fresh->FieldByName(QStringLiteral("EtalonNr")).isNull(), empty);
    }

    void storeTwice()
    {
        StoreFixture f;
        auto t = prepare(f);
        auto ms = std::make_unique<MeasurementStore>();
        // Position 3 of the Gb snapshot is the fourth channel, DataGb4.
        ms->Snapshots.mutableEntry(orvex::PageGb)->lines[3] = series(250, 42);
        const QDate day(2026, 12, 16);
        QCOMPARE(GraphStore::store(*t, *ms, 1, QDateTime(day, QTime(12, 0, 0, 100))),
            GraphStore::Result::Stored);
        // Read between the two calls, so the second store is compared with the result of the first
        // and not merely with the source.
        const QVector<double> first = storedY(*freshFirst(f), QStringLiteral("DataGb4"));
        QCOMPARE(GraphStore::store(*t, *ms, 1, QDateTime(day, QTime(12, 0, 5, 900))),
            GraphStore::Result::Stored);
        auto fresh = freshFirst(f);
        QCOMPARE(storedY(*fresh, QStringLiteral("DataGb4")), first);
        QCOMPARE(first, ys(series(250, 42)));
        // The second call moves the time forward, and its 900 milliseconds are cut off, not
        // rounded up to 12:00:06.
        QCOMPARE(fresh->FieldByName(QStringLiteral("DateGraf")).AsDateTime(),
            QDateTime(day, QTime(12, 0, 5)));
        QCOMPARE(fresh->recordCount(), 2);
    }
};

// No widgets are used, so a QCoreApplication is enough and no display is needed. A test that
// creates a widget would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TstGraphStore)
#include "tst_graph_store.moc"
