/*
 * Calls the Lookups functions directly: listing a table's entries for a menu, preparing a typed
 * value or a memo selection for storing, adding a key once and deleting it by its exact text. The
 * preparing functions are checked on plain strings; the other tests open tables from a
 * StoreFixture of their own, so they share no state. Where it matters that a change reached the
 * store, the table is opened a second time and read again.
 */
#include "StoreFixture.h"
#include "records/Lookups.h"
#include "store/Field.h"

#include <QTest>

using namespace orvex;

// The lookup lists without a screen, over real lookup tables.
class LookupsTest : public QObject
{
    Q_OBJECT

    static void add(Table& t, const QString& field, const QString& value)
    {
        t.Insert();
        t.FieldByName(field).setAsString(value);
        t.Post();
    }

private slots:
    void menuEntriesKeepValuesAsStored()
    {
        StoreFixture f;
        auto cars = f.open("ot_car.DB");
        // A menu entry needs two characters as stored, so "VW" is listed here although
        // growthValue() would refuse it as a new value. Blanks count and sort: " Lada" comes first
        // because a blank precedes the letters.
        for (const char* v : {"", "A", "VW", "BMW", " Lada", "Rolls & Royce", "Ab  "})
            add(*cars, "Car", QString::fromUtf8(v));
        // Key order; the empty and the 1-character entries get no item, nothing is trimmed.
        QCOMPARE(Lookups::menuEntries(*cars, "Car"),
            QStringList({" Lada", "Ab  ", "BMW", "Rolls & Royce", "VW"}));
    }

    void menuEntriesOfAnEmptyTable()
    {
        StoreFixture f;
        auto inj = f.open("ot_inj.DB");
        QCOMPARE(Lookups::menuEntries(*inj, "Injector"), QStringList());
    }

    // An empty result means that nothing is to be added. The limit of three characters applies
    // after trimming, so "  VW  " fails and "\tKia\n" passes.
    void growthValue_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("value");
        QTest::newRow("trimmed") << " Audi A4 "
                                 << "Audi A4";
        QTest::newRow("two letters") << "VW"
                                     << "";
        QTest::newRow("two letters in blanks") << "  VW  "
                                               << "";
        QTest::newRow("three letters") << "BMW"
                                       << "BMW";
        QTest::newRow("tab and newline") << "\tKia\n"
                                         << "Kia";
        QTest::newRow("empty") << ""
                               << "";
    }
    void growthValue()
    {
        QFETCH(QString, raw);
        QFETCH(QString, value);
        QCOMPARE(Lookups::growthValue(raw), value);
    }

    void commentSelection_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("comment");
        const QString long300 = QString(100, 'a') + QString(200, 'b');
        // The limit is 239 characters: 100 a and 139 b remain. In the next row the cut leaves 200
        // x and 39 of the 50 blanks, and trimming then removes those blanks.
        QTest::newRow("300 characters") << long300 << long300.left(239);
        // The cut comes first, the trimming after it: the blanks before the cut go too.
        QTest::newRow("cut then trimmed")
            << QString(200, 'x') + QString(50, ' ') + "tail" << QString(200, 'x');
        QTest::newRow("blanks, tabs, line breaks") << " \t\nзамена уплотнений\r\n\t "
                                                   << "замена уплотнений";
        // A text cursor's selectedText() has U+2029 where a paragraph ends. At the edges it is
        // trimmed like a blank.
        QTest::newRow("paragraph separators")
            << QString(QChar(0x2029)) + "грязь" + QChar(0x2029) << "грязь";
        // Inside the text both U+2029 and U+2028 turn into "\n", so the stored comment has
        // ordinary line breaks.
        QTest::newRow("a line break inside is a line break")
            << "грязь" + QString(QChar(0x2029)) + "нагар" + QChar(0x2028) + "износ"
            << "грязь\nнагар\nизнос";
        // Control characters at the edges go the same way as blanks, 0x7f included.
        QTest::newRow("control characters") << QString("\x01\x1f") + "ok" + "\x7f"
                                            << "ok";
        // Trimming stops at the first visible character; a tab between words stays.
        QTest::newRow("inner blanks kept") << "  a \t b  "
                                           << "a \t b";
        QTest::newRow("blank") << " \t " + QString(QChar(0x2029)) << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void commentSelection()
    {
        QFETCH(QString, selected);
        QFETCH(QString, comment);
        QCOMPARE(Lookups::commentSelection(selected), comment);
    }

    void addIfNewAddsOnce()
    {
        StoreFixture f;
        auto cars = f.open("ot_car.DB");
        add(*cars, "Car", "BMW");
        QVERIFY(Lookups::addIfNew(*cars, "Car", "Audi A4"));
        // False means that the key was there and no row was added. This holds for a key stored by
        // addIfNew() as well as for "BMW", stored directly.
        QVERIFY(!Lookups::addIfNew(*cars, "Car", "Audi A4"));
        QVERIFY(!Lookups::addIfNew(*cars, "Car", "BMW"));
        QCOMPARE(cars->recordCount(), 2);
        // The key is exact: another spelling is another entry.
        QVERIFY(Lookups::addIfNew(*cars, "Car", "audi a4"));
        QCOMPARE(f.open("ot_car.DB")->recordCount(), 3);
    }

    void deleteKey()
    {
        StoreFixture f;
        auto inj = f.open("ot_inj.DB");
        add(*inj, "Injector", "Bosch 0280");
        add(*inj, "Injector", "Denso 23250");
        // A key is matched as a whole: "Bosch" is only the start of "Bosch 0280", so nothing is
        // deleted.
        QVERIFY(!Lookups::deleteKey(*inj, "Bosch"));
        QCOMPARE(inj->recordCount(), 2);
        QVERIFY(Lookups::deleteKey(*inj, "Bosch 0280"));
        QCOMPARE(
            Lookups::menuEntries(*f.open("ot_inj.DB"), "Injector"), QStringList({"Denso 23250"}));
    }

    void hostileValuesAreStoredAsTyped_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::newRow("car") << "ot_car.DB"
                             << "Car";
        QTest::newRow("injector") << "ot_inj.DB"
                                  << "Injector";
        QTest::newRow("comment") << "ot_comment.DB"
                                 << "Comment";
    }
    void hostileValuesAreStoredAsTyped()
    {
        QFETCH(QString, file);
        QFETCH(QString, field);
        // The quote and the SQL after it must reach the table as plain text, through adding,
        // finding, listing and deleting alike.
        const QString hostile = "O'Brien'); DROP TABLE ot_car;--";
        StoreFixture f;
        auto cars = f.open("ot_car.DB");
        // A row in the table that the text names; finding it again at the end shows that the table
        // is still there and intact.
        add(*cars, "Car", "Lada");
        auto lookup = f.open(file);
        QVERIFY(Lookups::addIfNew(*lookup, field, hostile));
        QVERIFY(!Lookups::addIfNew(*lookup, field, hostile));
        auto reread = f.open(file);
        QVERIFY(Lookups::menuEntries(*reread, field).contains(hostile));
        QVERIFY(reread->FindKey(hostile));
        // FindKey() has moved the table to the row it found, so the field is read from that row.
        QCOMPARE(reread->FieldByName(field).AsString(), hostile);
        auto carsAgain = f.open("ot_car.DB");
        QVERIFY(carsAgain->FindKey("Lada"));
        // For the car row both values are in the same table, which makes two; otherwise the cars
        // hold "Lada" alone.
        QCOMPARE(carsAgain->recordCount(), file == "ot_car.DB" ? 2 : 1);
        QVERIFY(Lookups::deleteKey(*reread, hostile));
        QVERIFY(!f.open(file)->FindKey(hostile));
    }
};

// Tables and strings need no screen, so the application object is created without a GUI.
QTEST_GUILESS_MAIN(LookupsTest)
#include "tst_lookups.moc"
