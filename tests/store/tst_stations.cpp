#include "RunUntil.h"
#include "StoreFixture.h"
#include "clients/ClientFind.h"
#include "records/RecordPositions.h"
#include "store/Field.h"
#include "store/TableError.h"
#include "store/TableModel.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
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

    // A field's value as the tests write and read it: BLOBs as their bytes, the rest as text.
    static void put(Table& t, const QString& field, const QString& value)
    {
        orvex::Field& f = t.FieldByName(field);
        if (orvex::isBlobType(f.dataType()))
            f.setAsBytes(value.toUtf8());
        else
            f.setAsString(value);
    }
    static QString got(Table& t, const QString& field)
    {
        orvex::Field& f = t.FieldByName(field);
        return orvex::isBlobType(f.dataType()) ? QString::fromUtf8(f.asBytes()) : f.AsString();
    }
    static QString storedIn(StoreFixture& f, const QString& file, const QString& field)
    {
        auto t = f.open(file);
        return got(*t, field);
    }
    // Until this station has read the rows again after another's post.
    static bool heard(QSignalSpy& refreshed)
    {
        return orvex::test::runUntil([&] { return !refreshed.isEmpty(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testEngine() == TestEngine::Server, "runs with ORVEX_TEST_ENGINE=server");
        REQUIRE_TEST_ENGINE();
    }

    // Stations A and B show one record. Another client changes the rows between their reads
    // (another record, and on three stations C a field of this one), B posts, then A posts what
    // it typed over its reading: every field kind is refused where B's post clashes, nothing is
    // lost, and the third station's field stays. A keeps its value («здесь») and stores it;
    // then B, typing again over what it read after its own post, is refused in turn.
    void bothPostAfterAnotherClientsChange_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<int>("stations");
        struct Kind
        {
            const char* name;
            const char* field;
            const char* before;
            const char* theirs;
            const char* mine;
        };
        const Kind kinds[] = {
            {"number", "PhA_1", "130", "77", "158"},
            {"float", "Rx1", "14.5", "14.75", "15.25"},
            {"text", "Odometr", "120000", "99999", "120500"},
            {"memo", "Comment", "Осмотр", "Осмотр; течь", "Осмотр; сетки"},
            {"date", "DateGraf", "04.01.2027 10:00:00", "04.01.2027 11:30:00",
                "04.01.2027 12:15:00"},
            {"BLOB", "DataTx1_X", "12345678", "abcdefgh", "ABCDEFGH"},
        };
        for (int stations : {2, 3})
            for (const Kind& k : kinds)
                QTest::addRow("%s, %d stations", k.name, stations)
                    << QString::fromLatin1(k.field) << QString::fromUtf8(k.before)
                    << QString::fromUtf8(k.theirs) << QString::fromUtf8(k.mine) << stations;
    }
    void bothPostAfterAnotherClientsChange()
    {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, theirs);
        QFETCH(QString, mine);
        QFETCH(int, stations);
        StoreFixture f;
        orvex::Session sessionB(QStringLiteral("stationB"));
        orvex::Session sessionC(QStringLiteral("stationC"));
        sessionB.open();
        sessionC.open();
        auto a = f.open("ot_klient.DB");
        addClients(*a, {"А299ВС176"});
        a->Edit();
        put(*a, field, before);
        a->Post();
        auto b = f.openIn(sessionB, "ot_klient.DB");
        auto c = f.openIn(sessionC, "ot_klient.DB");
        // What both show.
        QCOMPARE(got(*a, field), before);
        QCOMPARE(got(*b, field), before);

        // Another record comes in: A reads its rows again and must not forget what it read of
        // its own.
        QSignalSpy refreshedA(a.get(), &Table::afterRefresh);
        addClients(*c, {"Е004ЕЕ"});
        QVERIFY(heard(refreshedA));
        QCOMPARE(a->recordCount(), 2);
        if (stations == 3) {
            c->First();
            c->Edit();
            c->FieldByName("Car").setAsString("Лада");
            c->Post();
        }
        b->Edit();
        put(*b, field, theirs);
        b->Post(); // over C's change of another field: both stay
        QCOMPARE(got(*b, field), theirs); // B's views read the row after its post
        QCOMPARE(storedIn(f, "ot_klient.DB", "Car"), stations == 3 ? "Лада" : "");

        // A types before it hears of B's post.
        a->Edit();
        put(*a, field, mine);
        try {
            a->Post();
            QFAIL("B's post was overwritten");
        } catch (const TableConflict& e) {
            QCOMPARE(e.kept().size(), std::size_t(1));
        }
        QCOMPARE(storedIn(f, "ot_klient.DB", field), theirs);
        QCOMPARE(a->keptFields().size(), std::size_t(1));
        QVERIFY(a->keptFields()[0].clash);
        QCOMPARE(a->keptFields()[0].field, field);
        QCOMPARE(got(*a, field), theirs); // the row as stored now

        // «здесь»: what A's views show is what its post stores.
        a->reapplyKept();
        QCOMPARE(got(*a, field), mine);
        a->Post();
        QCOMPARE(storedIn(f, "ot_klient.DB", field), mine);
        QCOMPARE(storedIn(f, "ot_klient.DB", "Car"), stations == 3 ? "Лада" : "");

        // B goes on from what it read: refused, A's value stays.
        b->Edit();
        put(*b, field, before);
        QVERIFY_THROWS_EXCEPTION(TableConflict, b->Post());
        QCOMPARE(storedIn(f, "ot_klient.DB", field), mine);
        // B's kept value, chosen as A stored it, writes nothing: still A's.
        b->reapplyKept({{b->keptFields().at(0).field, b->keptFields().at(0).theirs}});
        QVERIFY(!b->modified());
        b->Post();
        QCOMPARE(storedIn(f, "ot_klient.DB", field), mine);
    }

    // A notice of another station's change of the record a station shows reads it again: its
    // views follow (afterScroll after afterRefresh), and its next post is checked against that
    // reading. A notice that leaves the record as it was keeps it as read.
    void theShownRecordFollowsOthers()
    {
        StoreFixture f;
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto here = f.open("ot_klient.DB");
        addClients(*here, {"А299ВС176", "В002ВВ"});
        here->First();
        QCOMPARE(here->FieldByName("Odometr").AsString(), QString());
        QCOMPARE(here->FieldByName("Comment").AsString(), QString());
        auto there = f.openIn(otherSession, "ot_klient.DB");
        QSignalSpy refreshed(here.get(), &Table::afterRefresh);
        QSignalSpy scrolled(here.get(), &Table::afterScroll);
        there->setRecNo(2);
        there->Edit();
        there->FieldByName("Car").setAsString("Волга");
        there->Post();
        QVERIFY(heard(refreshed));
        QVERIFY(scrolled.isEmpty());
        refreshed.clear();
        there->First();
        there->Edit();
        there->FieldByName("Odometr").setAsString("99999");
        there->FieldByName("Comment").setAsString("Течь");
        there->FieldByName("PhA_1").setAsInteger(77);
        there->Post();
        QVERIFY(heard(refreshed));
        QCOMPARE(scrolled.count(), 1);
        QCOMPARE(here->recNo(), 1);
        QCOMPARE(here->FieldByName("Odometr").AsString(), "99999");
        QCOMPARE(here->FieldByName("Comment").AsString(), "Течь");
        QCOMPARE(here->FieldByName("PhA_1").AsInteger(), 77);
        // What it shows now is what it posts over.
        here->Edit();
        here->FieldByName("PhA_2").setAsInteger(158);
        here->Post();
        auto fresh = f.open("ot_klient.DB");
        QCOMPARE(fresh->FieldByName("PhA_1").AsInteger(), 77);
        QCOMPARE(fresh->FieldByName("PhA_2").AsInteger(), 158);
        QCOMPARE(fresh->FieldByName("Comment").AsString(), "Течь");
    }

    // The shared settings row: details typed here while another station picks a colour are
    // stored with this station's colour and beside the other's; details typed at both are a
    // conflict whose kept text can take both.
    void theSettingsRow_data()
    {
        QTest::addColumn<bool>("detailsThere");
        QTest::newRow("a colour there, details here") << false;
        QTest::newRow("details at both") << true;
    }
    void theSettingsRow()
    {
        QFETCH(bool, detailsThere);
        StoreFixture f;
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        {
            auto first = f.open("ot_orvex.DB");
            first->Edit();
            first->FieldByName("Privat").setAsString("СТО");
            first->Post();
        }
        auto here = f.open("ot_orvex.DB");
        auto there = f.openIn(otherSession, "ot_orvex.DB");
        // The settings window shows the colours and holds the row in edit while it is open;
        // its memo shows the details.
        QCOMPARE(here->FieldByName("Color3").AsInteger(), 16711680);
        here->Edit();
        QCOMPARE(here->FieldByName("Privat").shownText(1000), "СТО");
        here->FieldByName("Privat").setAsString("СТО «Мотор», тел. 123");
        there->Edit();
        there->FieldByName("Color1").setAsInteger(255);
        if (detailsThere)
            there->FieldByName("Privat").setAsString("СТО, ул. Заводская");
        there->Post();
        here->FieldByName("Color3").setAsInteger(65280);
        if (!detailsThere) {
            here->Post();
        } else {
            QVERIFY_THROWS_EXCEPTION(TableConflict, here->Post());
            QVERIFY(!here->conflictText().contains("ot_orvex"));
            QVERIFY2(here->conflictText().startsWith("Настройки программы изменены на другой "
                                                     "станции"),
                qPrintable(here->conflictText()));
            QCOMPARE(storedIn(f, "ot_orvex.DB", "Color3"), "16711680");
            std::vector<std::pair<QString, QVariant>> both;
            for (const auto& k : here->keptFields())
                if (k.clash) {
                    QCOMPARE(k.field, "Privat");
                    both.emplace_back(k.field,
                        QStringLiteral("%1\n%2").arg(k.theirs.toString(), k.mine.toString()));
                }
            QCOMPARE(both.size(), std::size_t(1));
            here->reapplyKept(both);
            QCOMPARE(here->FieldByName("Privat").AsString(),
                "СТО, ул. Заводская\nСТО «Мотор», тел. 123");
            here->Post();
        }
        QCOMPARE(storedIn(f, "ot_orvex.DB", "Privat"),
            detailsThere ? "СТО, ул. Заводская\nСТО «Мотор», тел. 123" : "СТО «Мотор», тел. 123");
        QCOMPARE(storedIn(f, "ot_orvex.DB", "Color1"), "255");
        QCOMPARE(storedIn(f, "ot_orvex.DB", "Color3"), "65280");
    }

    // Both edit one record; the second post is refused, names the record, reads it again and
    // keeps what was typed, which can then be applied and posted on top of the other's change.
    void aStaleEditIsRefusedAndKept_data()
    {
        QTest::addColumn<bool>("deletedThere");
        QTest::addColumn<bool>("byAnotherProgram");
        QTest::newRow("changed on the other station") << false << false;
        QTest::newRow("deleted on the other station") << true << false;
        // psql or another tool, which leaves the row version alone.
        QTest::newRow("changed by another program") << false << true;
    }
    void aStaleEditIsRefusedAndKept()
    {
        QFETCH(bool, deletedThere);
        QFETCH(bool, byAnotherProgram);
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
        if (byAnotherProgram) {
            QVERIFY(f.withConnection("ot_klient.DB", [](QSqlDatabase& db) {
                QSqlQuery q(db);
                QVERIFY2(q.exec(QStringLiteral("UPDATE ot_klient SET \"Car\" = 'Лада' WHERE "
                                               "\"NrAvto\" = 'В002ВВ'")),
                    qPrintable(q.lastError().text()));
            }));
        } else if (deletedThere) {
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
        QSignalSpy named(here.get(), &Table::othersChangedRows);

        addClients(*there, {"Е004ЕЕ"});
        QTRY_COMPARE(here->recordCount(), 4);
        // The notice named the new row: it alone was read.
        QCOMPARE(named.count(), 1);
        QCOMPARE(
            named.at(0).at(0).value<std::vector<qint64>>(), std::vector<qint64> {there->rowId()});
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
    // and the replaced ones no longer are. Each notice names its row, whose key alone is read
    // again: the keys are never read whole.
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
        QCOMPARE(find.wholeReads(), reads);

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
        QCOMPARE(find.wholeReads(), reads);

        refreshed.clear();
        QVERIFY(moveTo("С003СС"));
        const qint64 changed = there->rowId();
        there->Edit();
        there->FieldByName("NrAvto").setAsString("Т004ТТ");
        there->Post();
        QVERIFY2(seen([] { return true; }), "the change was not seen");
        QVERIFY(found("с003").empty());
        QCOMPARE(found("t004tt"), std::vector<qint64> {changed});
        QCOMPARE(find.wholeReads(), reads);
    }

    // A notice that names no row still means every row may have changed: the rows and the
    // search's keys are read whole, and what changed is found. "many rows": one statement of
    // more rows than a notice names; "earlier base": a base whose tables tell only themselves
    // (as before rows were named), opened here read-only so that it stays so.
    void aNoticeWithoutRowsReadsThemAll_data()
    {
        QTest::addColumn<bool>("earlierBase");
        QTest::newRow("many rows") << false;
        QTest::newRow("earlier base") << true;
    }
    void aNoticeWithoutRowsReadsThemAll()
    {
        QFETCH(bool, earlierBase);
        StoreFixture f;
        const auto sql = [&](const QString& statement) {
            return f.withConnection("ot_klient.DB", [&](QSqlDatabase& db) {
                QSqlQuery q(db);
                QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
            });
        };
        {
            auto writer = f.open("ot_klient.DB");
            addClients(*writer, {"А001АА", "В002ВВ"});
        }
        if (earlierBase)
            for (const char* event : {"insert", "update", "delete"})
                QVERIFY(sql(QStringLiteral("DROP TRIGGER ot_klient_rows_%1 ON ot_klient")
                                .arg(QLatin1String(event))));
        auto here = std::make_unique<Table>(f.session);
        here->setDatabaseName(f.dir);
        here->setTableName("ot_klient.DB");
        here->setOpenReadOnly(earlierBase);
        here->Open();
        orvex::ClientFind find(*here);
        QCOMPARE(find.rowIds({QStringLiteral("в002"), {}, {}}).size(), std::size_t(1));
        const int reads = find.wholeReads();
        QSignalSpy refreshed(here.get(), &Table::afterRefresh);
        QSignalSpy named(here.get(), &Table::othersChangedRows);
        QVERIFY(sql(earlierBase
                ? QStringLiteral("UPDATE ot_klient SET \"NrAvto\" = 'Х777ХХ' WHERE \"NrAvto\" = "
                                 "'В002ВВ'")
                : QStringLiteral("INSERT INTO ot_klient (\"NrAvto\") SELECT 'М' || i || 'ММ' FROM "
                                 "generate_series(1, 150) AS s(i)")));
        QVERIFY(heard(refreshed));
        QVERIFY(named.isEmpty());
        QCOMPARE(here->recordCount(), earlierBase ? 2 : 152);
        const auto found = [&](const char* text) {
            return find.rowIds({QString::fromUtf8(text), {}, {}}).size();
        };
        QCOMPARE(found(earlierBase ? "х777" : "м150мм"), std::size_t(1));
        QCOMPARE(found("в002"), std::size_t(earlierBase ? 0 : 1));
        QCOMPARE(find.wholeReads(), reads + 1);
        if (!earlierBase)
            return;
        // Opened for writing by the role that owns it, the earlier base gets the triggers back.
        auto owner = f.open("ot_klient.DB");
        int triggers = -1;
        QVERIFY(f.withConnection("ot_klient.DB", [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral(
                        "SELECT count(*) FROM pg_trigger WHERE tgrelid = "
                        "'ot_klient'::regclass AND tgname LIKE 'ot\\_klient\\_rows\\_%'"))
                && q.next());
            triggers = q.value(0).toInt();
        }));
        QCOMPARE(triggers, 3);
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
