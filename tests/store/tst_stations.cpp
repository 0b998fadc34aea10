#include "ClientFind.h"
#include "Field.h"
#include "RecordPositions.h"
#include "RunUntil.h"
#include "StoreFixture.h"
#include "TableError.h"
#include "TableModel.h"

#include <QSignalSpy>
#include <QTest>

using orvex::Table;
using orvex::TableConflict;

// Several stations on one server base, each with a session of its own: nothing one posts is
// overwritten by another without a word, and each sees the others' posts while it works.
class TstStations : public QObject
{
    Q_OBJECT

    static void addClients(Table& t, const QStringList& numbers)
    {
        for (const QString& n : numbers) {
            t.Insert();
            t.FieldByName("NrAvto").setAsString(n);
            t.Post();
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testEngine() == TestEngine::Server, "runs with ORVEX_TEST_ENGINE=server");
        REQUIRE_TEST_ENGINE();
    }

    // Both edit one record; the second post is refused, names the record, reads it again and
    // keeps what was typed, which can then be applied and posted on top of the other's change.
    void aStaleEditIsRefusedAndKept_data()
    {
        QTest::addColumn<bool>("deletedThere");
        QTest::newRow("changed on the other station") << false;
        QTest::newRow("deleted on the other station") << true;
    }
    void aStaleEditIsRefusedAndKept()
    {
        QFETCH(bool, deletedThere);
        StoreFixture f;
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto here = f.open("ot_klient.DB");
        addClients(*here, {"А001АА", "В002ВВ"});
        auto there = f.openIn(otherSession, "ot_klient.DB");
        QCOMPARE(here->FieldByName("NrAvto").AsString(), "В002ВВ");
        here->Edit();
        here->FieldByName("Car").setAsString("Волга");
        here->FieldByName("Rx1").setAsFloat(14.5);

        there->setRecNo(2);
        if (deletedThere) {
            there->Delete();
        } else {
            there->Edit();
            there->FieldByName("Car").setAsString("Лада");
            there->Post();
        }
        QSignalSpy scrolled(here.get(), &Table::afterScroll);
        try {
            here->Post();
            QFAIL("a stale edit was stored");
        } catch (const TableConflict& e) {
            // Named as the operator knows it, never by its place in a list or by a file.
            QVERIFY2(e.message().startsWith(QStringLiteral("Запись «В002ВВ, Волга» в таблице "
                                                           "клиентов %1 на другой станции")
                                                .arg(deletedThere ? "удалена" : "изменена")),
                qPrintable(e.message()));
            QCOMPARE(e.deleted(), deletedThere);
            QCOMPARE(e.kept().size(), std::size_t(2));
        }
        QCOMPARE(here->state(), Table::State::Browse);
        QCOMPARE(scrolled.count(), 1);
        QCOMPARE(here->recordCount(), deletedThere ? 1 : 2);
        if (!deletedThere)
            QCOMPARE(here->FieldByName("Car").AsString(), "Лада");
        QCOMPARE(here->keptValues().size(), std::size_t(2));

        here->reapplyKept();
        QCOMPARE(here->state(), deletedThere ? Table::State::Insert : Table::State::Edit);
        QCOMPARE(here->FieldByName("Car").AsString(), "Волга");
        QCOMPARE(here->FieldByName("Rx1").AsFloat(), 14.5);
        QVERIFY(here->keptValues().empty());
        here->Post();
        QCOMPARE(f.storedRows("ot_klient.DB"), 2);
        auto fresh = f.open("ot_klient.DB");
        fresh->setRecNo(2);
        QCOMPARE(fresh->FieldByName("Car").AsString(), "Волга");
    }

    // Posts that do not meet are stored as ever: the check is on the row, not the table.
    void editsOfDifferentRowsBothStay()
    {
        StoreFixture f;
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto here = f.open("ot_klient.DB");
        addClients(*here, {"А001АА", "В002ВВ"});
        auto there = f.openIn(otherSession, "ot_klient.DB");
        here->First();
        here->Edit();
        here->FieldByName("Car").setAsString("Волга");
        there->setRecNo(2);
        there->Edit();
        there->FieldByName("Car").setAsString("Лада");
        there->Post();
        here->Post();
        here->Edit();
        here->FieldByName("Odometr").setAsString("120000");
        here->Post();
        auto fresh = f.open("ot_klient.DB");
        QCOMPARE(fresh->FieldByName("Car").AsString(), "Волга");
        QCOMPARE(fresh->FieldByName("Odometr").AsString(), "120000");
        fresh->setRecNo(2);
        QCOMPARE(fresh->FieldByName("Car").AsString(), "Лада");
    }

    // Another station's posts and deletes come in as they are told: the grid's rows follow,
    // the current record stays the current one, and an edit in progress is left alone until
    // it is posted.
    void othersPostsShowWithoutMovingTheCurrentRecord()
    {
        StoreFixture f;
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto here = f.open("ot_klient.DB");
        addClients(*here, {"А001АА", "В002ВВ", "С003СС"});
        auto witness = f.open("ot_klient.DB");
        auto there = f.openIn(otherSession, "ot_klient.DB");
        orvex::TableModel grid(*here, {"NrAvto", "Car"});
        here->setRecNo(2);
        QSignalSpy refreshed(here.get(), &Table::afterRefresh);
        QSignalSpy scrolled(here.get(), &Table::afterScroll);

        addClients(*there, {"Е004ЕЕ"});
        QTRY_COMPARE(here->recordCount(), 4);
        QCOMPARE(grid.rowCount(), 4);
        QCOMPARE(grid.data(grid.index(3, 0)).toString(), "Е004ЕЕ");
        QCOMPARE(here->recNo(), 2);
        QCOMPARE(grid.currentRow(), 1);
        QCOMPARE(here->FieldByName("NrAvto").AsString(), "В002ВВ");
        QVERIFY(scrolled.isEmpty());

        // The current record changed there: it is read again where it stands.
        there->setRecNo(2);
        there->Edit();
        there->FieldByName("Car").setAsString("Лада");
        there->Post();
        QTRY_COMPARE(scrolled.count(), 1);
        QCOMPARE(here->recNo(), 2);
        QCOMPARE(here->FieldByName("Car").AsString(), "Лада");

        // While this station edits, another's delete waits.
        here->Edit();
        here->FieldByName("Odometr").setAsString("99000");
        const int before = int(refreshed.count());
        there->First();
        there->Delete();
        QTRY_COMPARE(witness->recordCount(), 3);
        QCOMPARE(refreshed.count(), before);
        QCOMPARE(here->recordCount(), 4);
        QCOMPARE(here->state(), Table::State::Edit);
        QCOMPARE(here->FieldByName("Odometr").AsString(), "99000");
        here->Post();
        QCOMPARE(here->recordCount(), 3);
        QCOMPARE(here->recNo(), 1);
        QCOMPARE(here->FieldByName("NrAvto").AsString(), "В002ВВ");
        QCOMPARE(here->FieldByName("Odometr").AsString(), "99000");
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(grid.currentRow(), 0);
    }

    // The search of one station follows another's posts, deletes and changes of a plate once its
    // table has read its rows again: the new plate is found (typed on either layout), the deleted
    // and the replaced ones no longer are; each change reads the keys once more, not at every
    // keystroke.
    void searchFollowsOtherStations()
    {
        StoreFixture f;
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto here = f.open("ot_klient.DB");
        addClients(*here, {"А001АА", "В002ВВ", "С003СС"});
        orvex::ClientFind find(*here);
        find.loadKeysAside();
        const auto found = [&](const QString& text) { return find.rowIds({text, {}, {}}); };
        QCOMPARE(found("в002").size(), std::size_t(1));
        QVERIFY(found("х777").empty());
        const int reads = find.wholeReads();
        auto there = f.openIn(otherSession, "ot_klient.DB");
        QSignalSpy refreshed(here.get(), &Table::afterRefresh);
        // Until the notice comes through the event loop, this station's rows are as they were.
        const auto seen = [&](auto done) {
            return orvex::test::runUntil([&] { return !refreshed.isEmpty() && done(); }, 10000);
        };

        there->Insert();
        there->FieldByName("NrAvto").setAsString("Х777ХХ");
        there->FieldByName("Comment").setAsString("Течь форсунки");
        there->Post();
        const qint64 added = there->rowId();
        QVERIFY2(seen([&] { return here->recordCount() == 4; }), "the post was not seen");
        for (const char* typed : {"х777хх", "x777xx", "X 777 XX", "течь"})
            QCOMPARE(found(QString::fromUtf8(typed)), std::vector<qint64> {added});
        QCOMPARE(find.wholeReads(), reads + 1);

        const auto moveTo = [&](const QString& plate) {
            for (int r = 1; r <= there->recordCount(); ++r) {
                there->setRecNo(r);
                if (there->FieldByName("NrAvto").AsString() == plate)
                    return true;
            }
            return false;
        };
        refreshed.clear();
        QVERIFY(moveTo("В002ВВ"));
        const qint64 deleted = there->rowId();
        there->Delete();
        QVERIFY2(seen([&] { return here->recordCount() == 3; }), "the delete was not seen");
        QVERIFY(found("в002").empty());
        const std::vector<qint64> all = found({});
        QCOMPARE(all.size(), std::size_t(3));
        QVERIFY(std::find(all.begin(), all.end(), deleted) == all.end());
        QCOMPARE(found("х777"), std::vector<qint64> {added});
        QCOMPARE(find.wholeReads(), reads + 2);

        refreshed.clear();
        QVERIFY(moveTo("С003СС"));
        const qint64 changed = there->rowId();
        there->Edit();
        there->FieldByName("NrAvto").setAsString("Т004ТТ");
        there->Post();
        QVERIFY2(seen([] { return true; }), "the change was not seen");
        QVERIFY(found("с003").empty());
        QCOMPARE(found("t004tt"), std::vector<qint64> {changed});
        QCOMPARE(find.wholeReads(), reads + 3);
    }

    // A lookup value another station added is in this one's list without asking.
    void othersLookupValuesArrive()
    {
        StoreFixture f;
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto cars = f.open("ot_car.DB");
        auto theirs = f.openIn(otherSession, "ot_car.DB");
        QVERIFY(theirs->InsertKey("Москвич"));
        QTRY_COMPARE(cars->recordCount(), 1);
        QCOMPARE(cars->FieldByName("Car").AsString(), "Москвич");
    }

    // Each station comes back to its own records; the shared settings row is not written.
    void recordPositionsAreEachStationsOwn()
    {
        StoreFixture f;
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        QTemporaryDir stations;
        const QString mine = stations.filePath("mine.ini");
        const QString theirs = stations.filePath("theirs.ini");
        {
            auto clients = f.open("ot_klient.DB");
            addClients(*clients, {"А001АА", "В002ВВ", "С003СС"});
        }
        const auto positionsOf = [&](orvex::Session& s, const QString& file, int graph, int row) {
            auto settings = f.openIn(s, "ot_orvex.DB");
            auto clients = f.openIn(s, "ot_klient.DB");
            auto etalons = f.openIn(s, "ot_etalon.db");
            clients->setRecNo(row);
            QVERIFY(orvex::RecordPositions(*settings, *clients, *etalons, file).store(graph));
        };
        positionsOf(f.session, mine, 1, 3);
        positionsOf(otherSession, theirs, 2, 2);
        // Another station deletes the first record: positions by number would all be off.
        {
            auto clients = f.openIn(otherSession, "ot_klient.DB");
            clients->Delete();
        }
        for (const auto& [file, graph, number] :
            {std::tuple {mine, 1, "С003СС"}, std::tuple {theirs, 2, "В002ВВ"}}) {
            auto settings = f.open("ot_orvex.DB");
            auto clients = f.open("ot_klient.DB");
            auto etalons = f.open("ot_etalon.db");
            QCOMPARE(orvex::RecordPositions(*settings, *clients, *etalons, file).restore(), graph);
            QCOMPARE(clients->FieldByName("NrAvto").AsString(), number);
            QCOMPARE(settings->FieldByName("PosKl").AsInteger(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TstStations)
#include "tst_stations.moc"
