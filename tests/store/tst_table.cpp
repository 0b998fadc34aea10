/*
 * Tests the table layer end to end against bases that StoreFixture builds in temporary places:
 * rows go in through Insert or Edit, field setters and Post, and come back through cursor moves
 * and typed getters. Where persistence is the point, the table is released and opened again, so
 * the values compared come from the base and not from the row held in memory. EventLog records the
 * table's signals in order, and RefuseStatements makes chosen SQL statements fail to test the
 * error paths. Tests that damage files or inject SQLite faults ask for TestEngine::Folder; the
 * others run on the engine chosen for the run.
 */
#include "SqliteFaults.h"
#include "StoreFixture.h"
#include "store/BlobStream.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <bit>
#include <limits>
#include <optional>
#include <thread>

using orvex::BlobStream;
using orvex::Table;
using orvex::TableError;

// Qt Test runs the private slots as tests. A slot named like another plus "_data" fills a table,
// and the slot without the suffix then runs once per row, with QFETCH picking columns by name and
// by exactly the type given to addColumn. The static helpers stand outside the slots section so
// that they are not taken for tests.
class TstTable : public QObject
{
    Q_OBJECT

private:
    // Adds one row per value with only the named field set; the others stay empty. Each Post must
    // succeed, so in a table with a key the values have to be distinct. The cursor is left on the
    // last row added.
    static void addRows(Table& t, const QString& field, const QStringList& values)
    {
        for (const QString& v : values) {
            t.Insert();
            t.FieldByName(field).setAsString(v);
            t.Post();
        }
    }
    // Collects the field from the first row to the last, wherever the cursor stood before. On an
    // empty table eof() holds right after First(), so the result is an empty list. Afterwards the
    // cursor rests on the last row with eof() true; a test that needs another row must move there
    // itself.
    static QStringList walk(Table& t, const QString& field)
    {
        QStringList seen;
        t.First();
        while (!t.eof()) {
            seen << t.FieldByName(field).AsString();
            t.Next();
        }
        return seen;
    }

private slots:
    // Qt Test calls this slot once before all the others, and a failure or skip here keeps the
    // remaining tests from running.
    void initTestCase() { REQUIRE_TEST_ENGINE(); }

    // The counts are written out as numbers on purpose: the later comparison with the schema would
    // still pass if a field vanished from both the description and the table, while the count
    // would not. someNames is only a sample, not the full list.
    void createdTablesHaveTheirFields_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("someNames");
        QTest::newRow("client") << "ot_klient.DB" << 76
                                << QStringList {"NrAvto", "Odometr", "Rx6", "TmGB", "PhB_6",
                                       "DataTx1_X", "DataCl6_Y", "InjType", "EtalonNr", "Leak_1",
                                       "Spray_6"};
        QTest::newRow("etalon") << "ot_etalon.db" << 17
                                << QStringList {"Nr", "Lx", "InjType", "DataGb_Y", "Photo",
                                       "FlowNom", "NormsOwn"};
        QTest::newRow("settings") << "ot_orvex.DB" << 12
                                  << QStringList {
                                         "PosKl", "Color6", "ColorEt", "Privat", "FlowUnit"};
        QTest::newRow("norms") << "ot_norms.DB" << 3 << QStringList {"InjType", "Norm", "Value"};
        QTest::newRow("car") << "ot_car.DB" << 1 << QStringList {"Car"};
        QTest::newRow("injector") << "ot_inj.DB" << 1 << QStringList {"Injector"};
        QTest::newRow("comment") << "ot_comment.DB" << 1 << QStringList {"Comment"};
    }
    void createdTablesHaveTheirFields()
    {
        QFETCH(QString, file);
        QFETCH(int, count);
        QFETCH(QStringList, someNames);
        StoreFixture f;
        auto t = f.open(file);
        QCOMPARE(t->FieldCount(), count);
        // A new base has the settings row with the base colours; every other table is empty.
        QCOMPARE(t->recordCount(), file == "ot_orvex.DB" ? 1 : 0);
        QStringList names;
        for (int i = 0; i < t->FieldCount(); ++i)
            names << t->fields(i).fieldName();
        for (const QString& n : someNames)
            QVERIFY2(names.contains(n), qPrintable(n));
        // The fields come in the description's order, while the base stores the texts after
        // every other column: the numbers and curves are then read without walking a long
        // text's pages.
        const orvex::TableDef& def = *orvex::Schema::forFile(file);
        QStringList described;
        for (const orvex::FieldDef& d : def.fields)
            described << d.name;
        QCOMPARE(names, described);
        QStringList stored;
        // withConnection gives raw SQL access to the file's tables, past the table layer, which
        // would show the fields in the description's order and hide how they are stored.
        QVERIFY(f.withConnection(file, [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            q.prepare(f.onServer()
                    ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                     "table_name=? AND table_schema=current_schema() ORDER BY "
                                     "ordinal_position")
                    : QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
            q.addBindValue(def.sqlName);
            // A failure here returns from the lambda only; the test is marked failed, but the code
            // after withConnection still runs.
            QVERIFY(q.exec());
            while (q.next())
                stored << q.value(0).toString();
        }));
        // Becomes true at the first text column and stays so, after which any other type is a
        // failure. With stored columns Rx, Car, Lx all is well; with Rx, Car, TmGB the check fails
        // at TmGB, because Car has already begun the texts.
        bool textsBegun = false;
        for (const QString& column : stored) {
            // A stored column that the description does not know has no type to judge by, so it is
            // passed over.
            const orvex::FieldDef* d = def.field(column);
            if (!d)
                continue;
            const bool text
                = d->type == orvex::FieldType::Text || d->type == orvex::FieldType::Memo;
            QVERIFY2(text || !textsBegun, qPrintable(column + " stored after a text"));
            textsBegun = textsBegun || text;
        }
    }

    // A base made before the texts went last keeps its columns' order; its fields come in the
    // same order as a new base's and every value is where its name says.
    void anOlderColumnOrderOpensTheSame()
    {
        StoreFixture f;
        if (f.onServer())
            QSKIP("the files' columns are the case here");
        QVERIFY(f.withConnection(QStringLiteral("ot_etalon.db"), [](QSqlDatabase& db) {
            QSqlQuery q(db);
            // The fixture's table is replaced before anything opens it. The new one has the same
            // 17 columns in another order: Photo comes first and Nr last, with texts between the
            // numbers and curves.
            QVERIFY(q.exec(QStringLiteral("DROP TABLE ot_etalon")));
            QVERIFY(q.exec(QStringLiteral(
                "CREATE TABLE ot_etalon (Photo BLOB, NormsOwn TEXT, Comment TEXT, Injector TEXT, "
                "Car TEXT, Engine TEXT, Date TEXT, Lx TEXT, InjType INTEGER, Rx REAL, TmGB REAL, "
                "DataTx_X BLOB, DataTx_Y BLOB, DataGb_X BLOB, DataGb_Y BLOB, FlowNom REAL, Nr "
                "INTEGER PRIMARY KEY AUTOINCREMENT)")));
        }));
        auto t = f.open(QStringLiteral("ot_etalon.db"));
        QStringList names, described;
        for (int i = 0; i < t->FieldCount(); ++i)
            names << t->fields(i).fieldName();
        for (const orvex::FieldDef& d :
            orvex::Schema::forFile(QStringLiteral("ot_etalon.db"))->fields)
            described << d.name;
        QCOMPARE(names, described);
        // The three values differ in type and in stored place: Injector is the fourth column, Rx
        // the tenth and Photo the first. Reading by the field's own index instead of by the
        // column's name would mix them up.
        t->Insert();
        t->FieldByName("Injector").setAsString("Bosch");
        t->FieldByName("Rx").setAsFloat(12.5);
        t->FieldByName("Photo").setAsBytes("jpeg");
        t->Post();
        // The table is let go before the second open, so the checks read what was stored.
        t.reset();
        t = f.open(QStringLiteral("ot_etalon.db"));
        QCOMPARE(t->FieldByName("Injector").AsString(), QStringLiteral("Bosch"));
        QCOMPARE(t->FieldByName("Rx").AsFloat(), 12.5);
        QCOMPARE(t->FieldByName("Photo").asBytes(), "jpeg");
        // Nr is field 0 by the description although it is the last stored column; 1 is the first
        // number the base gives out.
        QCOMPARE(t->fields(0).AsInteger(), 1); // Nr
    }

    // Asked for one BLOB, the table reads the row's other BLOBs with it, those up to a few
    // megabytes: each comes back whole and right, a bigger one and an empty one included.
    void aRowsBlobsAreReadTogether()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        // 5 MiB and 3 bytes, 5242883 in all, is above the size that is read along with the others.
        // The extra 3 keep the length off a round boundary.
        const QByteArray big(5 * 1024 * 1024 + 3, 'b');
        t->Insert();
        t->FieldByName("DataTx_X").setAsBytes("tx-x");
        t->FieldByName("DataTx_Y").setAsBytes(big);
        // Eight zero bytes are a value and must keep their length, unlike DataGb_X, which is never
        // set and reads back empty.
        t->FieldByName("DataGb_Y").setAsBytes(QByteArray(8, '\0'));
        t->FieldByName("Photo").setAsBytes("photo");
        t->FieldByName("Rx").setAsFloat(3.25);
        t->Post();
        t.reset();
        t = f.open("ot_etalon.db");
        // This first request brings in the row's smaller BLOBs. The later ones must then return
        // their own field's bytes, whether these came along or, like DataTx_Y, have to be fetched
        // alone.
        QCOMPARE(t->FieldByName("DataTx_X").asBytes(), "tx-x");
        QCOMPARE(t->FieldByName("DataTx_Y").asBytes(), big);
        QCOMPARE(t->FieldByName("DataGb_X").asBytes(), QByteArray());
        QCOMPARE(t->FieldByName("DataGb_Y").asBytes(), QByteArray(8, '\0'));
        QCOMPARE(t->FieldByName("Photo").asBytes(), "photo");
        QCOMPARE(t->FieldByName("Rx").AsFloat(), 3.25);
    }

    void createBaseRefusesAnExistingTable()
    {
        StoreFixture f;
        // The fixture has already created a base in this folder, so a second creation meets
        // existing tables and must throw rather than replace them.
        QVERIFY_THROWS_EXCEPTION(TableError, orvex::createBase(f.dir));
    }

    void openingAnAbsentTableFailsAndCreatesNothing_data()
    {
        QTest::addColumn<bool>("removeFolder");
        QTest::newRow("file missing") << false;
        QTest::newRow("folder missing") << true;
    }
    void openingAnAbsentTableFailsAndCreatesNothing()
    {
        QFETCH(bool, removeFolder);
        // The test removes files and folders, so it needs a base made of files whatever engine the
        // run uses.
        StoreFixture f({}, TestEngine::Folder);
        const QString path = f.dir + "/ot_car.DB";
        if (removeFolder)
            QVERIFY(QDir(f.dir).removeRecursively());
        else
            QVERIFY(QFile::remove(path));
        // The message matters as well as the exception, hence the explicit try: with the folder
        // gone it must speak of the base, with only the file gone it must name the file. QFAIL
        // records a failure and returns, so it does not land in the catch.
        try {
            f.open("ot_car.DB");
            QFAIL("opened an absent table");
        } catch (const TableError& e) {
            QVERIFY2(
                e.message().contains(removeFolder ? "base" : "ot_car.DB"), qPrintable(e.message()));
        }
        // SQLite by default creates a file that it is asked to open and does not find, so an open
        // that is not guarded would leave an empty ot_car.DB behind.
        QVERIFY(!QFile::exists(path));
        // The failed open leaves the session usable.
        if (!removeFolder)
            QCOMPARE(f.open("ot_inj.DB")->recordCount(), 0);
    }

    void aFileThatIsNoTableIsAnError()
    {
        StoreFixture f({}, TestEngine::Folder);
        QFile junk(f.dir + "/ot_car.DB");
        QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The content lacks SQLite's header. SQLite does not look at a file until the first read,
        // so the error has to come from the table's open actually reading it.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY_THROWS_EXCEPTION(TableError, f.open("ot_car.DB"));
    }

    void recordOrder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("expected");
        // Zeta, Alpha, Mu is neither ascending nor descending, so a table that keeps the order of
        // adding cannot be mistaken for one sorted by key in either direction.
        const QStringList added {"Zeta", "Alpha", "Mu"};
        const QStringList sorted {"Alpha", "Mu", "Zeta"};
        QTest::newRow("client: as added") << "ot_klient.DB"
                                          << "NrAvto" << added;
        QTest::newRow("etalon: by Nr") << "ot_etalon.db"
                                       << "Injector" << added;
        QTest::newRow("cars: by key") << "ot_car.DB"
                                      << "Car" << sorted;
        QTest::newRow("comments: by key") << "ot_comment.DB"
                                          << "Comment" << sorted;
    }
    // The order is checked twice: on the table that took the rows, which must place each new one
    // itself, and on a second open that loads the order from the base.
    void recordOrder()
    {
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(QStringList, expected);
        StoreFixture f;
        {
            auto t = f.open(file);
            addRows(*t, field, {"Zeta", "Alpha", "Mu"});
            QCOMPARE(walk(*t, field), expected);
        }
        // The order holds for a fresh open too.
        auto t = f.open(file);
        QCOMPARE(walk(*t, field), expected);
        // Record numbers start at 1 while the list starts at 0, so record 2 is expected[1]:
        // "Alpha" in the order of adding, "Mu" in key order.
        t->setRecNo(2);
        QCOMPARE(t->recNo(), 2);
        QCOMPARE(t->FieldByName(field).AsString(), expected[1]);
    }

    void etalonNumbersCountUpAndAreReadOnly()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        // Nr is not set here; the base assigns it as each row is posted, so a new base gives 1 and
        // then 2.
        addRows(*t, "Injector", {"a", "b"});
        t->First();
        QCOMPARE(t->FieldByName("Nr").AsInteger(), 1);
        t->Next();
        QCOMPARE(t->FieldByName("Nr").AsInteger(), 2);
        // Setters also throw while browsing. Without Edit() the next check would pass for that
        // reason and prove nothing about Nr being read-only.
        t->Edit();
        QVERIFY_THROWS_EXCEPTION(TableError, t->FieldByName("Nr").setAsInteger(7));
    }

    // With three rows the valid numbers are 1 to 3. A number outside them, such as 4, 0 or -1, is
    // ignored without an exception or an event, and writing the current number does not count as a
    // scroll.
    void recordNumberWrite_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("other row") << 1 << 3 << 3 << true;
        QTest::newRow("current row") << 2 << 2 << 2 << false;
        QTest::newRow("past the end") << 1 << 4 << 1 << false;
        QTest::newRow("zero") << 2 << 0 << 2 << false;
        QTest::newRow("negative") << 2 << -1 << 2 << false;
    }
    void recordNumberWrite()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, after);
        QFETCH(bool, scrolls);
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        addRows(*t, "NrAvto", {"r1", "r2", "r3"});
        t->setRecNo(from);
        // The log starts after the cursor is placed, so the scroll made by setRecNo(from) is not
        // in it.
        EventLog log(*t);
        t->setRecNo(to);
        QCOMPARE(t->recNo(), after);
        // Each row's text carries its own number, so this shows that the cursor's number and the
        // row's data moved together, or both stayed.
        QCOMPARE(t->FieldByName("NrAvto").AsString(), QString("r%1").arg(after));
        QCOMPARE(log.take(), scrolls ? QStringList {"scroll"} : QStringList {});
    }

    void walkingVisitsEveryRowOnce()
    {
        StoreFixture f;
        auto t = f.open("ot_inj.DB");
        // An empty table is the first case: the walk yields nothing, eof() is true and FindFirst()
        // answers false instead of throwing.
        QCOMPARE(walk(*t, "Injector"), QStringList {});
        QVERIFY(t->eof());
        QVERIFY(!t->FindFirst());
        addRows(*t, "Injector", {"b", "a"});
        QVERIFY(t->FindFirst());
        // "b" was added first, but this table goes by its key, so the first record is "a".
        QCOMPARE(t->FieldByName("Injector").AsString(), "a");
        QCOMPARE(walk(*t, "Injector"), (QStringList {"a", "b"}));
        QVERIFY(t->eof());
        // Reaching the end does not move the cursor off the rows: eof() is true while record 2
        // stays current.
        QCOMPARE(t->recNo(), 2);
    }

    // Lookup lists read in Russian alphabetical order: Ё beside Е (not after Я), case
    // together, numbers by value; a later insert takes its place in that order.
    void lookupKeysInAlphabeticalOrder_data()
    {
        QTest::addColumn<QStringList>("inserted");
        QTest::addColumn<QStringList>("walked");
        // Comparing by code point would fail each of these rows. Ё (U+0401) comes before Е
        // (U+0415), so "Ёрш" would lead the list; capitals come before small letters, so "Газель"
        // would stand ahead of "ваз"; and "Audi A10" would come before "Audi A4", since the
        // character 1 is less than 4.
        QTest::newRow("Ё between Е and Ж") << QStringList {"Яуза", "Жигули", "Ёрш", "Ель"}
                                           << QStringList {"Ель", "Ёрш", "Жигули", "Яуза"};
        QTest::newRow("case together") << QStringList {"волга", "Газель", "Волга-2", "ваз"}
                                       << QStringList {"ваз", "волга", "Волга-2", "Газель"};
        QTest::newRow("numbers by value") << QStringList {"Audi A10", "Audi A4", "Audi A6"}
                                          << QStringList {"Audi A4", "Audi A6", "Audi A10"};
    }
    void lookupKeysInAlphabeticalOrder()
    {
        QFETCH(QStringList, inserted);
        QFETCH(QStringList, walked);
        StoreFixture f;
        auto t = f.open("ot_car.DB");
        // The last value of each row belongs ahead of rows already present: "Ель" and "ваз" go
        // first, "Audi A6" goes between A4 and A10. A table that merely appended a posted row
        // would fail the walk.
        addRows(*t, "Car", inserted.mid(0, inserted.size() - 1));
        addRows(*t, "Car", {inserted.last()}); // posted while open
        QCOMPARE(walk(*t, "Car"), walked);
        // Closing and opening the same object discards its order and loads it anew, which must
        // agree with the order kept up during the inserts.
        t->Close();
        t->Open();
        QCOMPARE(walk(*t, "Car"), walked);
    }

    void keySearch()
    {
        StoreFixture f;
        auto t = f.open("ot_car.DB");
        // In key order the records are "Audi A4", "Lada" and "Volvo", which gives the numbers 1
        // and 3 expected below.
        addRows(*t, "Car", {"Lada", "Audi A4", "Volvo"});
        t->First();
        EventLog log(*t);
        // A search needs the whole key in its exact case: neither the beginning "Audi" nor "audi
        // a4" matches. A miss returns false and leaves the cursor and the log untouched, so the
        // single scroll found later belongs to "Volvo".
        QVERIFY(!t->FindKey("Audi"));
        QCOMPARE(t->recNo(), 1);
        QVERIFY(!t->FindKey("audi a4"));
        QVERIFY(t->FindKey("Volvo"));
        QCOMPARE(t->recNo(), 3);
        QCOMPARE(log.take(), QStringList {"scroll"});
        // A key already present cannot be inserted twice.
        t->Insert();
        t->FieldByName("Car").setAsString("Lada");
        QVERIFY_THROWS_EXCEPTION(TableError, t->Post());
        // A refused post keeps the new row open with its values. The row has to be cancelled
        // before the table is back to its three stored records.
        QCOMPARE(t->state(), Table::State::Insert);
        t->Cancel();
        QCOMPARE(t->recordCount(), 3);

        // The client table goes by the order of adding and has no key to search, so FindKey is an
        // error there and not merely a miss.
        auto client = f.open("ot_klient.DB");
        QVERIFY_THROWS_EXCEPTION(TableError, client->FindKey("x"));
    }

    void editOnAnEmptyTableStartsARow()
    {
        StoreFixture f;
        auto t = f.open("ot_orvex.DB");
        t->Delete(); // a settings table of an older base: no row yet
        EventLog log(*t);
        // Reading a field with no current row gives the empty value, 0 for an integer, and does
        // not throw.
        QCOMPARE(t->FieldByName("Color1").AsInteger(), 0);
        // With no row to change, Edit() does what Insert() would, down to the events. After the
        // first Post() a row exists, so the next Edit() really edits, and the final count of 1
        // shows that the second save updated that row instead of adding another.
        t->Edit();
        QCOMPARE(t->state(), Table::State::Insert);
        QCOMPARE(log.take(), (QStringList {"insert", "scroll"}));
        t->FieldByName("PosKl").setAsInteger(7);
        t->Post();
        QCOMPARE(log.take(), QStringList {"post"});
        t->Edit();
        QCOMPARE(t->state(), Table::State::Edit);
        t->FieldByName("PosKl").setAsInteger(8);
        t->Post();
        t.reset();
        auto again = f.open("ot_orvex.DB");
        QCOMPARE(again->recordCount(), 1);
        QCOMPARE(again->FieldByName("PosKl").AsInteger(), 8);
    }

    void movingOffAChangedRowPostsIt_data()
    {
        QTest::addColumn<int>("move"); // 0 Next, 1 First, 2 setRecNo, 3 Insert
        QTest::newRow("Next") << 0;
        QTest::newRow("First") << 1;
        QTest::newRow("record number") << 2;
        QTest::newRow("Insert") << 3;
    }
    // Each way of leaving the row must save the pending change first, without an explicit Post().
    // The change is made on record 2, so that First and setRecNo(1) really move.
    void movingOffAChangedRowPostsIt()
    {
        QFETCH(int, move);
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        addRows(*t, "NrAvto", {"a", "b"});
        t->setRecNo(2);
        t->Edit();
        t->FieldByName("PhA_1").setAsInteger(108);
        EventLog log(*t);
        switch (move) {
        case 0:
            t->Next();
            break;
        case 1:
            t->First();
            break;
        case 2:
            t->setRecNo(1);
            break;
        case 3:
            // Insert() posts the old row and opens a new one. Cancelling the new one brings the
            // table back to Browse, which the checks shared by all the cases expect.
            t->Insert();
            t->Cancel();
            break;
        }
        // The post must come before any insert or scroll event, so that listeners hear of the save
        // while the saved row is still current. value(0) also copes with an empty log, where at(0)
        // would not.
        QCOMPARE(log.events.value(0), "post");
        QCOMPARE(t->state(), Table::State::Browse);
        t.reset();
        auto again = f.open("ot_klient.DB");
        again->setRecNo(2);
        QCOMPARE(again->FieldByName("PhA_1").AsInteger(), 108);
    }

    void unchangedNewRowIsDroppedWhenLeft()
    {
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        addRows(*t, "NrAvto", {"a"});
        EventLog log(*t);
        t->Insert();
        // A row being inserted is not counted until it is posted and has no number yet, which
        // recNo() shows as 0.
        QCOMPARE(t->recordCount(), 1);
        QCOMPARE(t->recNo(), 0);
        t->First();
        // The first scroll comes from Insert() and the second from First(). There is no "post"
        // between them, because nothing was set in the new row.
        QCOMPARE(log.take(), (QStringList {"insert", "scroll", "scroll"}));
        QCOMPARE(t->recordCount(), 1);
    }

    void postWhileBrowsingDoesNothing()
    {
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        addRows(*t, "NrAvto", {"a"});
        EventLog log(*t);
        // Post() is harmless without an open row, whereas a setter is refused: a value may be
        // changed only after Edit() or Insert().
        t->Post();
        QCOMPARE(log.take(), QStringList {});
        QVERIFY_THROWS_EXCEPTION(TableError, t->FieldByName("NrAvto").setAsString("x"));
    }

    void failureAfterTheCommitLeavesTheRecordPosted_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("orderReloadFails");
        QTest::newRow("order reload fails") << "ot_car.DB"
                                            << "Car" << true;
        QTest::newRow("handler throws, key order") << "ot_car.DB"
                                                   << "Car" << false;
        QTest::newRow("handler throws, added order") << "ot_klient.DB"
                                                     << "NrAvto" << false;
    }
    // Post() throws here although the row is already stored, so the table must go to Browse and
    // count the row. If it stayed in Insert, a second save would store it again: the client table
    // has no key to stop that and would end with 4 rows instead of 3.
    void failureAfterTheCommitLeavesTheRecordPosted()
    {
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(bool, orderReloadFails);
        // Failing a read needs SQLite's authorizer; a throwing handler fails on either engine.
        StoreFixture f({}, orderReloadFails ? TestEngine::Folder : testEngine());
        auto t = f.open(file);
        addRows(*t, field, {"Mu", "Zeta"});
        t->Insert();
        t->FieldByName(field).setAsString("Alpha");
        // Qt calls the receivers of a signal in the order they were connected. The log is attached
        // before the throwing handler, so it still records "post"; the other way round the
        // exception would cut it off.
        EventLog log(*t);
        std::optional<RefuseStatements> refuse;
        QMetaObject::Connection handler;
        // Only reads are refused, so the insert itself goes through and the failure comes
        // afterwards, when the key order is loaded again.
        if (orderReloadFails)
            refuse.emplace(f.session, SQLITE_SELECT);
        else
            handler = connect(t.get(), &Table::afterPost, [] { throw TableError("handler"); });
        QVERIFY_THROWS_EXCEPTION(TableError, t->Post());
        // The faults are lifted before the checks, since counting the stored rows needs a SELECT.
        // Disconnecting a handler that was never connected does nothing.
        refuse.reset();
        disconnect(handler);

        QCOMPARE(t->state(), Table::State::Browse);
        QCOMPARE(log.take(), QStringList {"post"});
        QCOMPARE(t->recordCount(), 3);
        QCOMPARE(t->FieldByName(field).AsString(), "Alpha");
        // The user presses Save again.
        t->Post();
        QCOMPARE(log.take(), QStringList {});
        QCOMPARE(f.storedRows(file), 3);
        QCOMPARE(t->recordCount(), 3);
    }

    // A failed post says why in plain words (no "Unable to fetch row"), keeps the new record
    // open for another try, and stores it once the cause is gone.
    void failedPostSaysWhy_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::newRow("disk full")
            << "full"
            << "Запись в таблицу ot_klient.DB не сохранена: на диске нет места (disk is full)";
        // Refused at prepare: executing it anyway used to say the parameters do not match.
        QTest::newRow("statement refused")
            << "refused"
            << "Запись в таблицу ot_klient.DB не сохранена: ошибка базы (not authorized)";
    }
    void failedPostSaysWhy()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        StoreFixture f({}, TestEngine::Folder);
        auto t = f.open("ot_klient.DB");
        addRows(*t, "NrAvto", {"posted before"});
        // The page limit belongs to a connection and is not kept in the file, so it has to be set
        // on the very connection the session writes through.
        QSqlQuery pragma(f.session.database());
        std::optional<RefuseStatements> refuse;
        // A file that may not grow by another page is a full disk to SQLite.
        const auto limitPages = [&](bool on) {
            // The tables lie in databases attached beside "main", so the limit is set on each of
            // the others. Their names are gathered first, because the same query object runs the
            // next statements and would lose its place in this list.
            QVERIFY(pragma.exec("PRAGMA database_list"));
            QStringList schemas;
            while (pragma.next())
                if (pragma.value(1).toString() != "main")
                    schemas << pragma.value(1).toString();
            for (const QString& schema : schemas) {
                QVERIFY(pragma.exec(QStringLiteral("PRAGMA %1.page_count").arg(schema)));
                QVERIFY(pragma.next());
                // Setting the limit to the present page count leaves no room to grow: a file of 9
                // pages gets a limit of 9. Switching it off sets a number far above what the test
                // needs.
                const qint64 pages = on ? pragma.value(0).toLongLong() : 1073741823;
                QVERIFY(pragma.exec(
                    QStringLiteral("PRAGMA %1.max_page_count=%2").arg(schema).arg(pages)));
            }
            // Releases the statement, so that no unfinished read is left on the connection when
            // the table posts.
            pragma.finish();
        };
        if (fault == "full")
            limitPages(true);
        else
            refuse.emplace(f.session, SQLITE_INSERT);

        // The fault is already in force, but Insert() and the setters work in memory only, so the
        // first failure comes from Post().
        t->Insert();
        t->FieldByName("NrAvto").setAsString("new");
        t->FieldByName("Comment").setAsString(QString(20000, u'x')); // needs new pages
        try {
            t->Post();
            QFAIL("posted despite the fault");
        } catch (const TableError& e) {
            QCOMPARE(e.message(), said);
        }
        // The state and the stored count go together: nothing of the row reached the base, and its
        // values are still in the open row. That is why the second Post() below can store it
        // without setting them again.
        QCOMPARE(t->state(), Table::State::Insert);
        QCOMPARE(f.storedRows("ot_klient.DB"), 1);

        if (fault == "full")
            limitPages(false);
        refuse.reset();
        t->Post();
        QCOMPARE(f.storedRows("ot_klient.DB"), 2);
        QCOMPARE(walk(*t, "NrAvto"), (QStringList {"posted before", "new"}));
    }

    void cancelDropsChanges()
    {
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        addRows(*t, "NrAvto", {"a"});
        t->Edit();
        t->FieldByName("NrAvto").setAsString("changed");
        // While the row is open, a getter returns the pending value; Cancel() brings back the
        // stored one.
        QCOMPARE(t->FieldByName("NrAvto").AsString(), "changed");
        t->Cancel();
        QCOMPARE(t->FieldByName("NrAvto").AsString(), "a");
        EventLog log(*t);
        t->Insert();
        t->FieldByName("NrAvto").setAsString("new");
        t->Cancel();
        // Cancelling an insert scrolls a second time, because the cursor returns to the row that
        // was current before.
        QCOMPARE(log.take(), (QStringList {"insert", "scroll", "scroll"}));
        QCOMPARE(t->recordCount(), 1);
        QCOMPARE(t->FieldByName("NrAvto").AsString(), "a");
    }

    void deleteKeepsTheCursorInTheTable()
    {
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        addRows(*t, "NrAvto", {"a", "b", "c"});
        t->setRecNo(2);
        // Deleting record 2 of a, b, c puts "c" in its place under the same number. Deleting that
        // one, now the last, moves the cursor back to "a" at 1. After the third delete no row is
        // left, eof() is true and a further Delete() throws.
        t->Delete();
        QCOMPARE(t->recordCount(), 2);
        QCOMPARE(t->FieldByName("NrAvto").AsString(), "c");
        t->Delete();
        QCOMPARE(t->recNo(), 1);
        QCOMPARE(t->FieldByName("NrAvto").AsString(), "a");
        t->Delete();
        QCOMPARE(t->recordCount(), 0);
        QVERIFY(t->eof());
        QVERIFY_THROWS_EXCEPTION(TableError, t->Delete());
        t.reset();
        QCOMPARE(f.open("ot_klient.DB")->recordCount(), 0);
    }

    void unknownFieldIsAnError()
    {
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        try {
            // Engine is a field of the etalon table and not of this one, so the lookup must go by
            // the open table's own description. The message has to name the missing field.
            t->FieldByName("Engine");
            QFAIL("no error");
        } catch (const TableError& e) {
            QVERIFY(e.message().contains("Engine"));
        }
        QVERIFY(t->findField("nravto")); // names are matched like the table layer's: any case
        // The table has 76 fields, numbered 0 to 75, so 76 is the first number out of range.
        QVERIFY_THROWS_EXCEPTION(TableError, t->fields(76));
    }

    void emptyValues_data()
    {
        QTest::addColumn<bool>("emptyTable");
        QTest::newRow("new row") << false;
        QTest::newRow("empty table") << true;
    }
    // A row with nothing set and a table with no row at all must look the same to the reader: both
    // give empty values and neither throws.
    void emptyValues()
    {
        QFETCH(bool, emptyTable);
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        if (!emptyTable) {
            t->Insert();
            t->Post();
        }
        QCOMPARE(t->FieldByName("PhA_1").AsInteger(), 0);
        QCOMPARE(t->FieldByName("Rx1").AsFloat(), 0.0);
        QVERIFY(t->FieldByName("Date").AsDateTime().isNull());
        QCOMPARE(t->FieldByName("NrAvto").AsString(), QString());
        // As text an unset integer is empty and not "0", which lets a caller tell it from a stored
        // zero.
        QCOMPARE(t->FieldByName("PhA_1").AsString(), QString());
        BlobStream s(t->FieldByName("DataTx1_X"), BlobStream::Mode::Read);
        QCOMPARE(s.Size(), 0);
        // The buffer is filled beforehand to show that a read of nothing returns 0 and leaves the
        // caller's bytes as they were.
        char buffer[4] = {'k', 'e', 'e', 'p'};
        QCOMPARE(s.Read(buffer, 4), 0);
        QCOMPARE(QByteArray(buffer, 4), "keep");
    }

    // readBack is the text expected after storing and opening again, not always the text that was
    // set: " 7" returns as "7" and "12,5" as "12.5". Rows with valid false leave it empty, since
    // the test ends before using it.
    void conversions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("integer") << "PhA_1"
                                 << "-12" << true << "-12";
        QTest::newRow("integer, leading blank") << "PhA_1"
                                                << " 7" << true << "7";
        QTest::newRow("integer, empty clears") << "PhA_1"
                                               << "" << true << "";
        QTest::newRow("integer, letters") << "PhA_1"
                                          << "1a" << false << "";
        QTest::newRow("float, comma") << "Rx1"
                                      << "12,5" << true << "12.5";
        QTest::newRow("float, junk") << "Rx1"
                                     << "ohm" << false << "";
        QTest::newRow("date-time") << "Date"
                                   << "05.03.2024 07:08:09" << true << "05.03.2024 07:08:09";
        QTest::newRow("date-time, junk") << "Date"
                                         << "yesterday" << false << "";
        QTest::newRow("mileage is text") << "Odometr"
                                         << "120 000 км" << true << "120 000 км";
    }
    void conversions()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, readBack);
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        t->Insert();
        if (!valid) {
            // Bad text is refused by the setter itself, so the caller learns which field is wrong
            // before any Post().
            QVERIFY_THROWS_EXCEPTION(TableError, t->FieldByName(field).setAsString(text));
            return;
        }
        t->FieldByName(field).setAsString(text);
        t->Post();
        t.reset();
        t = f.open("ot_klient.DB");
        QCOMPARE(t->FieldByName(field).AsString(), readBack);
    }

    void dateTimeKeepsWholeSeconds()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        // The last second of a year makes a rounding error plain: one second more would change the
        // day, the month and the year too.
        const QDateTime when(QDate(2024, 12, 31), QTime(23, 59, 59));
        t->Insert();
        t->FieldByName("Date").setAsDateTime(when);
        t->FieldByName("Rx").setAsFloat(12.25);
        t->FieldByName("InjType").setAsInteger(3);
        t->Post();
        t.reset();
        t = f.open("ot_etalon.db");
        QCOMPARE(t->FieldByName("Date").AsDateTime(), when);
        QCOMPARE(t->FieldByName("Rx").AsFloat(), 12.25);
        QCOMPARE(t->FieldByName("InjType").AsInteger(), 3);
        // A float can be read as an integer and loses its fraction. With 12.25 both rounding and
        // truncation give 12, so the test does not settle which of them is used.
        QCOMPARE(t->FieldByName("Rx").AsInteger(), 12);
    }

    void blobWriteReplacesTheWholeField()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        t->Insert();
        {
            // Successive writes to one stream add up, 10 and 3 bytes making 13. The block ends the
            // stream before the row is posted.
            BlobStream s(t->FieldByName("Photo"), BlobStream::Mode::Write);
            s.Write("0123456789", 10);
            s.Write("abc", 3);
        }
        t->Post();
        QCOMPARE(t->FieldByName("Photo").asBytes(), "0123456789abc");
        // The row is posted and the table is browsing again, so merely constructing a stream for
        // writing must throw.
        QVERIFY_THROWS_EXCEPTION(
            TableError, BlobStream(t->FieldByName("Photo"), BlobStream::Mode::Write));
        t->Edit();
        {
            BlobStream s(t->FieldByName("Photo"), BlobStream::Mode::Write);
            // A stream for writing starts empty even though the field holds 13 bytes. Hence the
            // two bytes written next replace the old value and leave no tail of it.
            QCOMPARE(s.Size(), 0);
            s.Write("xy", 2);
        }
        t->Post();
        t.reset();
        t = f.open("ot_etalon.db");
        BlobStream s(t->FieldByName("Photo"), BlobStream::Mode::Read);
        QCOMPARE(s.Size(), 2);
        char buffer[8] = {};
        // Asking for more than is left gives a short count, 2 of 8, and at the end the count is 0;
        // neither is an error.
        QCOMPARE(s.Read(buffer, 8), 2);
        QCOMPARE(QByteArray(buffer, 2), "xy");
        QCOMPARE(s.Read(buffer, 8), 0);
    }

    void blobCopyFromAnotherStream()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        t->Insert();
        t->FieldByName("DataTx_X").setAsBytes("source-bytes");
        // The source field belongs to the row still being inserted, so the stream reads the
        // pending bytes.
        BlobStream src(t->FieldByName("DataTx_X"), BlobStream::Mode::Read);
        {
            BlobStream dst(t->FieldByName("Photo"), BlobStream::Mode::Write);
            // A count of 0 stands for the whole source, 12 bytes here. After that, asking for even
            // 1 more byte is an error and not a short copy.
            dst.CopyFrom(src, 0);
            QVERIFY_THROWS_EXCEPTION(TableError, dst.CopyFrom(src, 1));
        }
        QCOMPARE(t->FieldByName("Photo").asBytes(), "source-bytes");
    }

    // An etalon table brought from another installation: opened by its own path, every
    // field but Nr copied by name, BLOBs included.
    void importCopiesFieldsByName()
    {
        StoreFixture f;
        // The source is a file whatever the base is.
        const QString sourceDir = f.tmp.path() + "/source";
        orvex::createBase(sourceDir);
        const QString importDir = f.tmp.path() + "/Import";
        QVERIFY(QDir().mkpath(importDir));
        // The base being imported into gets two rows of its own, so that the import has to add to
        // existing rows and continue their numbering.
        for (const QString& base : {f.dir, sourceDir}) {
            auto et = f.open("ot_etalon.db", base);
            for (int i = 0; i < 2; ++i) {
                et->Insert();
                et->FieldByName("Injector").setAsString(QString("Bosch %1").arg(i));
                // The length is given because the bytes include a zero: taken as a C string, the
                // value would stop after two.
                et->FieldByName("Photo").setAsBytes(QByteArray("\xff\xd8\x00jpeg", 7));
                et->FieldByName("TmGB").setAsFloat(2.5);
                et->Post();
            }
        }
        // Each table of the loop above is gone by now, so a closed file is copied. Only this one
        // table is put in the folder: opening it must not need the rest of a base.
        QVERIFY(QFile::copy(sourceDir + "/ot_etalon.db", importDir + "/ot_etalon.db"));
        auto et = f.open("ot_etalon.db");
        auto work = f.open("ot_etalon.db", importDir + "/");
        QCOMPARE(work->recordCount(), 2);
        work->First();
        for (int i = 0; i < work->recordCount(); ++i) {
            et->Insert();
            for (int j = 0; j < work->FieldCount(); ++j) {
                const QString name = et->fields(j).fieldName();
                // Both sides are looked up by name, so nothing depends on where a field stands. Nr
                // is left out because it is read-only and assigned by the base; setting it would
                // throw.
                if (name != "Nr")
                    et->FieldByName(name).Assign(work->FieldByName(name));
            }
            et->Post();
            work->Next();
        }
        // Two rows of its own and two imported make 4. The last copy is current, with the next
        // free number 4 rather than the 2 it had in the source.
        QCOMPARE(et->recordCount(), 4);
        QCOMPARE(et->recNo(), 4);
        QCOMPARE(et->FieldByName("Nr").AsInteger(), 4);
        QCOMPARE(et->FieldByName("Injector").AsString(), "Bosch 1");
        QCOMPARE(et->FieldByName("Photo").asBytes(), QByteArray("\xff\xd8\x00jpeg", 7));
        QCOMPARE(et->FieldByName("TmGB").AsFloat(), 2.5);
        // Date was never set in the source, and Assign() must carry that over as null.
        QVERIFY(et->FieldByName("Date").isNull());
    }

    // What is stored comes back exactly on either engine: doubles bit for bit, date-times to
    // the second, every byte value of a BLOB, texts in any script (and never read as SQL).
    void valuesRoundTripExactly_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        // 0.1 + 0.2 is 0.30000000000000004 and needs 17 significant digits; a base that passed it
        // as text with 15 would return 0.3. The bytes are all 256 values, zero included.
        QTest::newRow("shortest decimals") << 0.1 + 0.2 << "Жигули ВАЗ-2107 ёЁ" << all;
        // The emoji lies outside the 16-bit range and takes two QChars, which tests the conversion
        // of surrogate pairs. The BLOB grows to 10240 bytes.
        QTest::newRow("largest") << std::numeric_limits<double>::max()
                                 << QString::fromUtf8("\xF0\x9F\x98\x80 emoji ✓")
                                 << all.repeated(40);
        // The smallest positive double turns into 0 if any step drops subnormals. The text holds a
        // quote and a statement, so it survives only if it is passed as a value, and the three
        // zero bytes must keep their length.
        QTest::newRow("subnormal") << std::numeric_limits<double>::denorm_min()
                                   << "'; DROP TABLE ot_klient; --" << QByteArray("\0\0\0", 3);
        QTest::newRow("negative, tiny")
            << -1.5e-300 << "tab\tnew line\nback\\slash ?" << QByteArray(8000, '\xff');
        QTest::newRow("long text, no bytes")
            << 3.141592653589793 << QString(300, u'щ') << QByteArray();
    }
    void valuesRoundTripExactly()
    {
        QFETCH(double, number);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
        StoreFixture f;
        {
            auto t = f.open("ot_klient.DB");
            t->Insert();
            t->FieldByName("Rx1").setAsFloat(number);
            t->FieldByName("NrAvto").setAsString(text);
            t->FieldByName("Comment").setAsString(text);
            t->FieldByName("DataTx1_X").setAsBytes(bytes);
            t->FieldByName("Date").setAsDateTime(when);
            t->Post();
        }
        auto t = f.open("ot_klient.DB");
        QCOMPARE(t->recordCount(), 1);
        const double back = t->FieldByName("Rx1").AsFloat();
        // QCOMPARE on doubles allows a small difference, so the bit patterns are compared as
        // integers instead.
        QCOMPARE(std::bit_cast<quint64>(back), std::bit_cast<quint64>(number));
        // The beginning is asked for before the whole text, so that a shortened read cannot pass
        // for the full value in the next check.
        QCOMPARE(t->FieldByName("Comment").shownText(5), text.left(5));
        QCOMPARE(t->FieldByName("Comment").AsString(), text);
        // The stream's size is asked for ahead of the bytes, so it has to be right without an
        // earlier read of the whole value.
        QCOMPARE(
            BlobStream(t->FieldByName("DataTx1_X"), BlobStream::Mode::Read).Size(), bytes.size());
        QCOMPARE(t->FieldByName("DataTx1_X").asBytes(), bytes);
        QCOMPARE(t->FieldByName("Date").AsDateTime(), when);
        // Rows are numbered from 0 here, unlike recNo(). Columns go by field index and come back
        // in the order asked for, with texts cut to GridTextChars; left() does the same cut and
        // leaves a shorter text whole.
        const auto rows
            = t->readRows(0, 1, {t->FieldByName("NrAvto").index(), t->FieldByName("Rx1").index()});
        QCOMPARE(rows.at(0).at(0).toString(), text.left(Table::GridTextChars));
        QCOMPARE(
            std::bit_cast<quint64>(rows.at(0).at(1).toDouble()), std::bit_cast<quint64>(number));
    }

    // Two stations add the same car: the second finds it stored, adds nothing and fails not.
    void lookupKeyAnotherStationStoredIsNoOp()
    {
        StoreFixture f;
        // A second session stands for another station: it has a connection of its own to the same
        // base. It is declared before the tables, so it is destroyed after the one that uses it.
        orvex::Session station2(QStringLiteral("station2"));
        station2.open();
        auto mine = f.open("ot_car.DB");
        auto theirs = f.openIn(station2, "ot_car.DB");
        QVERIFY(theirs->InsertKey("Лада"));
        // The other station's row is not seen yet. The refused InsertKey() then brings it in: it
        // returns false, yet the count becomes 1 and the cursor stands on the key, so the caller
        // can go on as if it had added the row.
        QCOMPARE(mine->recordCount(), 0);
        QVERIFY(!mine->InsertKey("Лада"));
        QCOMPARE(mine->recordCount(), 1);
        QCOMPARE(mine->FieldByName("Car").AsString(), "Лада");
        QVERIFY(mine->InsertKey("Волга"));
        QCOMPARE(f.storedRows("ot_car.DB"), 2);
    }

    // The count of other writers' changes moves with another station's post and not with the
    // table's own; a reader on another thread's own connection reads what is stored.
    void othersChangesAreCountedAndReadAside()
    {
        StoreFixture f;
        orvex::Session station2(QStringLiteral("station2"));
        station2.open();
        auto mine = f.open("ot_car.DB");
        auto theirs = f.openIn(station2, "ot_car.DB");
        // Only a difference from an earlier value means anything, so the test never expects a
        // particular number.
        const qint64 start = mine->othersChangeCount();
        QVERIFY(mine->InsertKey("Лада"));
        QCOMPARE(mine->othersChangeCount(), start);
        QVERIFY(theirs->InsertKey("Волга"));
        // Word of another station's change may come with a delay, so the check is repeated while
        // events are processed, until it holds or time runs out.
        QTRY_VERIFY(mine->othersChangeCount() != start);
        const qint64 seen = mine->othersChangeCount();
        // Tried again after a foreign change, since the table's own insert must not move the count
        // then either.
        QVERIFY(mine->InsertKey("Нива"));
        QCOMPARE(mine->othersChangeCount(), seen);

        // A Qt database connection may be used only in the thread that created it. The table
        // therefore hands out a function that the reader calls in its own thread to open its own
        // connection.
        const auto opener = mine->readerOpener();
        bool opened = false;
        QStringList cars;
        std::thread reader([&] {
            // Connection names are shared by the whole process, so a unique one keeps the reader
            // from replacing a connection already in use.
            const QString name = QStringLiteral("reader-") + QUuid::createUuid().toString();
            {
                opened = opener(name);
                // The false keeps database() from opening the connection itself, so a failed
                // opener is not covered up.
                QSqlQuery q(QSqlDatabase::database(name, false));
                if (opened && q.exec(QStringLiteral("SELECT \"Car\" FROM \"ot_car\" ORDER BY 1")))
                    while (q.next())
                        cars << q.value(0).toString();
            }
            // The block above ends first, so that the query is destroyed before its connection is
            // removed; otherwise Qt warns that the connection is still in use.
            QSqlDatabase::removeDatabase(name);
        });
        // Joining before the checks is what lets the thread fill opened and cars without a lock.
        reader.join();
        QVERIFY(opened);
        QCOMPARE(cars, (QStringList {"Волга", "Лада", "Нива"}));
    }

    void closedTableRefusesWork()
    {
        StoreFixture f;
        // The table is built by hand because the fixture's open() returns one already active, and
        // the state before that is the subject here.
        Table t(f.session);
        t.setDatabaseName(f.dir);
        t.setTableName("ot_klient.DB");
        QVERIFY_THROWS_EXCEPTION(TableError, t.recordCount());
        QVERIFY_THROWS_EXCEPTION(TableError, t.FieldByName("NrAvto"));
        QSignalSpy scrolled(&t, &Table::afterScroll);
        t.setActive(true);
        // Activation reports exactly one scroll, even though this table is empty, so listeners get
        // a first chance to show the current state.
        QCOMPARE(scrolled.count(), 1);
        // The name may be changed only while the table is closed; switching an open one has to
        // throw.
        QVERIFY_THROWS_EXCEPTION(TableError, t.setTableName("ot_car.DB"));
        t.Close();
        QVERIFY(!t.isActive());
    }
};

// Supplies main() with a QCoreApplication, enough for signals and the event loop without a
// display. The class is declared in this source file, so its moc output has to be included below
// it.
QTEST_GUILESS_MAIN(TstTable)
#include "tst_table.moc"
