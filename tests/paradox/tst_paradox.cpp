/*
 * Checks how orvex::ParadoxTable reads Paradox tables from two sources: real tables in a shared
 * test data folder, and tables that ParadoxWriter builds from etalonRows() or from numbered
 * records. The synthetic tests take the writer's bytes, damage or reorder them where needed, and
 * hand them to open() through files or to fromBytes() directly. What comes back is compared with
 * the rows that went in, or the TableError is searched for the expected wording. The helpers build
 * the same data on each call, so rows written in one place can be compared in another. The damage
 * is done at computed offsets, so the column list, the row order and ParadoxWriter's layout must
 * stay in step.
 */
#include "ParadoxWriter.h"
#include "SharedTestData.h"
#include "paradox/ParadoxTable.h"
#include "store/TableError.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <optional>

using orvex::ParadoxTable;
using orvex::TableError;
using orvex::test::ParadoxColumn;
using orvex::test::ParadoxWriter;

namespace {

// Gives the absolute path of a real table, or an empty string when the shared data has no folder.
// The data functions pass realTable(".") to their guard before they add rows, so the guard sees
// that empty string.
QString realTable(const QString& relative)
{
    // Static, so the folder is looked up once per run and not for each table.
    static const QString root = orvex::test::sharedTestData(QStringLiteral("paradox"));
    return root.isEmpty() ? QString() : QDir(root).absoluteFilePath(relative);
}

// Looks the field up by name, so the rows of expected values do not depend on column positions. A
// name the table lacks ends the whole program through qFatal, because index -1 must not reach
// value().
QVariant valueOf(const ParadoxTable& table, int record, const QString& field)
{
    const int index = table.fieldIndex(field);
    if (index < 0)
        qFatal("no field %s", qPrintable(field));
    return table.value(record, index);
}

// Makes a blob of little-endian doubles, eight bytes a point, from scale * i - i * i / 8. With
// scale 3.0 the first points are 0, 2.875 and 5.5. The scales differ between the four curves of a
// row, so a reader that mixed up two blob columns would be caught.
QByteArray curve(int points, double scale)
{
    QByteArray bytes;
    for (int i = 0; i < points; ++i) {
        const double v = scale * i - 0.125 * i * i;
        quint64 raw;
        std::memcpy(&raw, &v, sizeof raw);
        // Fixes the byte order, so the blob has the same bytes on a big-endian machine.
        raw = qToLittleEndian(raw);
        bytes.append(reinterpret_cast<const char*>(&raw), sizeof raw);
    }
    return bytes;
}

// 200 KB of noise standing for an image. The seed is fixed: etalonRows() is called once to write
// the table and again to compare with it, and both calls must give the same bytes.
QByteArray photo()
{
    QByteArray bytes(200 * 1024, '\0');
    QRandomGenerator random(7);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// The sizes given as 0 are filled in by ParadoxWriter, which makes a record of 252 bytes, so the
// three etalon rows share one data block. B and G columns of size 10 have a leader of 0 bytes, so
// their values go to the .mb; the M column of 30 keeps up to 20 bytes in the record. The tests use
// the positions 5 (Comment), 10 to 13 (the curves) and 14 (Photo) as plain numbers, so a column
// added before them shifts those too.
const std::vector<ParadoxColumn> etalonColumns {
    {"Nr", '+', 0},
    {"Injector", 'A', 40},
    {"Car", 'A', 40},
    {"Engine", 'A', 40},
    {"Date", '@', 0},
    {"Comment", 'M', 30},
    {"Lx", 'A', 20},
    {"InjType", 'I', 0},
    {"Rx", 'N', 0},
    {"TmGB", 'N', 0},
    {"DataTx_X", 'B', 10},
    {"DataTx_Y", 'B', 10},
    {"DataGb_X", 'B', 10},
    {"DataGb_Y", 'B', 10},
    {"Photo", 'G', 10},
};

// Three etalons: everything filled (long memo in a shared .mb block, curves and photo in blocks
// of their own), one with NULLs, one with a memo short enough for the leader.
std::vector<std::vector<QVariant>> etalonRows()
{
    // QVariant() is written as all-zero bytes, the NULL of the format, while 0 and 0.0 are written
    // with the top bit set. Rows 2 and 3 hold both kinds so that a zero read back as NULL, or the
    // reverse, shows up.
    return {
        {1, QStringLiteral("Bosch 0 280 150 945"), QStringLiteral("ВАЗ-2110"),
            QStringLiteral("1,5 л 8 кл."), QDateTime(QDate(2019, 3, 14), QTime(15, 9, 26, 535)),
            QStringLiteral("Эталон после промывки; распыл ровный, подтекания нет. ").repeated(6),
            QStringLiteral("Lx-1"), 2, 12.25, -0.5, curve(2500, 0.1), curve(2500, 3.0),
            curve(2500, -1.0), curve(2500, 1e-3), photo()},
        {2, QStringLiteral("Siemens Deka"), QStringLiteral("ГАЗель"), QStringLiteral("УМЗ-4216"),
            QDateTime(QDate(2001, 12, 31), QTime(23, 59, 59)), QVariant(), QVariant(), -7,
            QVariant(), 0.0, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {3, QStringLiteral("Ёж"), QVariant(), QVariant(), QVariant(), QStringLiteral("Коротко"),
            QVariant(), 0, 1e-9, QVariant(), curve(1, 1.0), QVariant(), QVariant(), QVariant(),
            QByteArray("JPEG")},
    };
}

// Builds the etalon table in memory with code page 1251 both for its texts and in its header. The
// .mb comes out as the header block, one shared block, five blocks for each of the four curves and
// 51 for the photo, 73 blocks in all. Tests that aim at one block count on this layout.
ParadoxWriter etalonWriter()
{
    ParadoxWriter writer(etalonColumns, 1251);
    for (const auto& row : etalonRows())
        writer.addRecord(row);
    return writer;
}

// Short records, ten to a block: many blocks of the .db.
ParadoxWriter manyRecordsWriter(int count)
{
    // A record takes 4 + 200 + 1 = 205 bytes, so perBlock() gives (2048 - 6) / 205 = 9 records.
    // With 2000 records that is 223 blocks and a file of 458752 bytes.
    ParadoxWriter writer({{"N", 'I', 0}, {"Text", 'A', 200}, {"Ok", 'L', 0}}, 866);
    for (int i = 0; i < count; ++i)
        writer.addRecord({i, QStringLiteral("запись %1").arg(i), i % 2 == 0});
    return writer;
}

// Overwrites four bytes in little-endian order, the order ParadoxWriter uses for its counts, blob
// pointers and lengths. The array must already reach at + 4. Changing a copy detaches it, so the
// undamaged bytes it was copied from stay as they were.
void put32(QByteArray& bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

} // namespace

// Qt Test runs each slot once for every row its _data partner adds, and QFETCH picks the columns
// by name and type. A refusal has to be a TableError: the catch blocks take nothing else, so
// another exception would escape the test.
class TstParadox : public QObject
{
    Q_OBJECT

private slots:
    // Every real table opens, its header reads as SOURCES.md documents it and every record reads.
    void realTablesOpenAndRead_data()
    {
        ORVEX_REQUIRE_SHARED(realTable("."));
        QTest::addColumn<QString>("file");
        // 0 leaves the choice to the header. The code page expected below is still the header's
        // own when an override is given: of.db is forced to 866 and reports 0, NOTE1251.DB is
        // forced to 1251 and reports 936.
        QTest::addColumn<int>("codePageOverride");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<int>("version");
        // Name, type letter and size of each field in table order, joined with bars. The test
        // builds the same string from the table and compares it whole, so the separators need no
        // escaping.
        QTest::addColumn<QString>("fields");
        QTest::newRow("rparadox/biolife.db")
            << "rparadox/biolife.db" << 0 << 28 << 437 << 40
            << QStringLiteral("Species No:N:8|Category:A:15|Common_Name:A:30"
                              "|Species Name:A:40|Length (cm):N:8|Length_In:N:8|Notes:M:60"
                              "|Graphic:G:10");
        QTest::newRow("rparadox/country.db")
            << "rparadox/country.db" << 0 << 18 << 850 << 40
            << QStringLiteral("Name:A:24|Capital:A:24|Continent:A:24|Area:N:8"
                              "|Population:N:8");
        // No records here, so the loop over records does nothing and the row checks the header
        // alone.
        QTest::newRow("rparadox/empty.db")
            << "rparadox/empty.db" << 0 << 0 << 1252 << 70
            << QStringLiteral("ID:I:4|ScientificName:A:30|CommonName:A:30|Order:A:20"
                              "|Genus:A:20|Notes:M:20|Picture:G:11");
        // The header names no code page, so the Cyrillic field names can match only if the
        // override also applies to names and not just to values.
        QTest::newRow("rparadox/of.db")
            << "rparadox/of.db" << 866 << 2197 << 0 << 35
            << QStringLiteral("Инвентарный номер:A:10|Группа для переоценки:A:7"
                              "|Код по ОКОФ:A:10|Наименование:A:50|Дата приобретения:D:4"
                              "|Норма износа %:N:8|Переоценка %:N:8|Служебные отметки:A:30"
                              "|Отметка о списании:A:1|Заводской номер:A:20|метка:A:2"
                              "|Наименование КОМ:A:20|Адрес:A:21|Площадь:A:9|На счет 2:A:7"
                              "|Назначение:A:30|Примечание:A:30|Основной счет:A:7|Мол:A:3");
        QTest::newRow("rparadox/of_cp866.db")
            << "rparadox/of_cp866.db" << 0 << 2197 << 866 << 40
            << QStringLiteral("Инвентарный номер:A:10|Группа для переоценки:A:7"
                              "|Код по ОКОФ:A:10|Наименование:A:50|Дата приобретения:D:4"
                              "|Норма износа %:N:8|Переоценка %:N:8|Служебные отметки:A:30"
                              "|Отметка о списании:A:1|Заводской номер:A:20|метка:A:2"
                              "|Наименование КОМ:A:20|Адрес:A:21|Площадь:A:9|На счет 2:A:7"
                              "|Назначение:A:30|Примечание:A:30|Основной счет:A:7|Мол:A:3");
        QTest::newRow("rparadox/TypSammlung.DB")
            << "rparadox/TypSammlung.DB" << 0 << 5 << 1252 << 70
            << QStringLiteral("Alpha:A:30|Numerisch:N:8|Währung:$:8|Integer kurz:S:2"
                              "|Integer lang:I:4|BCD:#:17|Datum:D:4|Zeit:T:4|Datum/Zeit:@:8"
                              "|Memo:M:11|Logisch:L:1|Zähler:+:4|Binär:B:10|Bytes:Y:255");
        QTest::newRow("paradoxdriver/AMOUNT.DB")
            << "paradoxdriver/AMOUNT.DB" << 0 << 50 << 0 << 30
            << QStringLiteral("Date:D:4|Customer #:A:4|Total Rental Fee:$:8"
                              "|Sales Tax Rate:N:8|Sales Tax Amount:$:8|Total Order:$:8"
                              "|Amount Paid:$:8|Balance Due:$:8|Store State:A:2"
                              "|Customer State:A:2");
        QTest::newRow("paradoxdriver/CUSTOMER.DB")
            << "paradoxdriver/CUSTOMER.DB" << 0 << 20 << 1252 << 70
            << QStringLiteral("CustNo:+:4|FirstName:A:51|LastName:A:50|EMail:A:100"
                              "|Street:A:30|City:A:15|State/Prov:A:20|Zip/Postal Code:A:10"
                              "|Comments:M:110|DateEntered:D:4");
        QTest::newRow("paradoxdriver/date7.db") << "paradoxdriver/date7.db" << 0 << 5 << 850 << 50
                                                << QStringLiteral("DATE:D:4|TIME:T:4");
        // The F type is covered by this real table alone, since ParadoxWriter has no code for it.
        QTest::newRow("paradoxdriver/fmemo.db") << "paradoxdriver/fmemo.db" << 0 << 2 << 850 << 50
                                                << QStringLiteral("Id:+:4|FMEMO:F:10");
        // A blob field's size is its leader plus 10 bytes, so this one keeps 240 bytes in the
        // record itself.
        QTest::newRow("paradoxdriver/graphic240.db")
            << "paradoxdriver/graphic240.db" << 0 << 1 << 850 << 50
            << QStringLiteral("Id:+:4|Graph:G:250");
        QTest::newRow("paradoxdriver/long.db")
            << "paradoxdriver/long.db" << 0 << 3 << 850 << 50 << QStringLiteral("Id:+:4|LONG:I:4");
        QTest::newRow("paradoxdriver/memo.db") << "paradoxdriver/memo.db" << 0 << 2 << 850 << 50
                                               << QStringLiteral("Id:+:4|MEMO:M:250");
        QTest::newRow("paradoxdriver/NOTE1251.DB")
            << "paradoxdriver/NOTE1251.DB" << 1251 << 2 << 936 << 70
            << QStringLiteral("Id:+:4|Note:M:60");
        QTest::newRow("paradoxdriver/ORDERS.DB")
            << "paradoxdriver/ORDERS.DB" << 0 << 224 << 437 << 70
            << QStringLiteral("Order No:N:8|Customer No:N:8|Sale Date:D:4|Ship Date:D:4"
                              "|Ship VIA:A:7|Total Invoice:$:8|Amount Paid:$:8"
                              "|Balance Due:$:8|Terms:A:6|Payment Method:A:7|Month:A:3");
        QTest::newRow("paradoxdriver/tblsttes.DB")
            << "paradoxdriver/tblsttes.DB" << 0 << 58 << 437 << 70
            << QStringLiteral("State:A:2|Time Zone:A:50|Full State Name:A:30|Capital:A:14"
                              "|Year Settled:A:255|Date Admitted:D:4|Admitted Order:S:2"
                              "|Long:S:2|Wide:S:2|Area SQ MI Land:I:4|Area SQ MI Water:I:4"
                              "|Area SQ MI Land + Water:I:4|Rank in Area:I:4");
        QTest::newRow("paradoxdriver/time.db")
            << "paradoxdriver/time.db" << 0 << 3 << 1252 << 50 << QStringLiteral("Time:T:4");
        QTest::newRow("paradoxdriver/timestamp.db") << "paradoxdriver/timestamp.db" << 0 << 2 << 850
                                                    << 50 << QStringLiteral("Timestamp:@:8");
        QTest::newRow("python-pxlib/KOMMENT.DB")
            << "python-pxlib/KOMMENT.DB" << 0 << 59 << 865 << 40
            << QStringLiteral("Aar:A:4|Org_kode:A:5|Merk:A:1|Kommentar:M:130");
    }
    void realTablesOpenAndRead()
    {
        QFETCH(QString, file);
        QFETCH(int, codePageOverride);
        QFETCH(int, records);
        QFETCH(int, codePage);
        QFETCH(int, version);
        QFETCH(QString, fields);

        const ParadoxTable table = ParadoxTable::open(realTable(file), codePageOverride);
        QCOMPARE(table.recordCount(), records);
        QCOMPARE(table.codePage(), codePage);
        QCOMPARE(table.version(), version);
        QStringList actual;
        // Some names hold a percent sign, such as "Норма износа %". There it is followed by a
        // colon and is no place marker, so the size still goes to %3.
        for (const orvex::ParadoxField& f : table.fields())
            actual << QStringLiteral("%1:%2:%3").arg(f.name, QChar::fromLatin1(f.type)).arg(f.size);
        QCOMPARE(actual.join(QLatin1Char('|')), fields);
        // Reads the table through to its last record: a value the reader cannot decode would throw
        // here, which opening the table and checking its header might not show.
        for (int r = 0; r < table.recordCount(); ++r)
            QCOMPARE(table.record(r).size(), table.fields().size());
    }

    void realTableValues_data()
    {
        ORVEX_REQUIRE_SHARED(realTable("."));
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("codePageOverride");
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected"); // a null QVariant expects NULL

        // Names pass through fromUtf8 because some fields are Cyrillic or have umlauts. Plain
        // literals given as the expected value become QString variants, which realTableValues()
        // then compares as text.
        const auto row = [](const char* name, const char* file, int record, const char* field,
                             const QVariant& expected, int codePage = 0) {
            QTest::newRow(name) << QString::fromUtf8(file) << codePage << record
                                << QString::fromUtf8(field) << expected;
        };
        row("biolife number", "rparadox/biolife.db", 0, "Species No", 90020.0);
        row("biolife text", "rparadox/biolife.db", 0, "Common_Name", "Clown Triggerfish");
        row("biolife fraction", "rparadox/biolife.db", 0, "Length_In", 19.685039370078741);
        row("biolife last", "rparadox/biolife.db", 27, "Common_Name", "Surf Smelt");
        row("country text", "rparadox/country.db", 0, "Capital", "Buenos Aires");
        row("country number", "rparadox/country.db", 0, "Population", 32300003.0);
        row("orders date", "paradoxdriver/ORDERS.DB", 0, "Sale Date", QDate(1988, 4, 3));
        row("orders money", "paradoxdriver/ORDERS.DB", 0, "Total Invoice", 7320.0);
        // A stored zero must come back as 0.0 and not as NULL; "amount null money" below is the
        // opposite case.
        row("orders zero money", "paradoxdriver/ORDERS.DB", 0, "Balance Due", 0.0);
        row("timestamp null", "paradoxdriver/timestamp.db", 0, "Timestamp", QVariant());
        row("timestamp", "paradoxdriver/timestamp.db", 1, "Timestamp",
            QDateTime(QDate(2020, 2, 1), QTime(1, 0, 1)));
        row("time null", "paradoxdriver/time.db", 1, "Time", QVariant());
        // These 12 bytes fit the 240-byte leader of the field, so the text needs nothing from the
        // blob file.
        row("memo inline", "paradoxdriver/memo.db", 1, "MEMO", "01234567890\n");
        // The header says 936, so the text comes out right only if the override wins over it.
        row("memo cp1251 despite header", "paradoxdriver/NOTE1251.DB", 1, "Note",
            "Удивительное устройство USB-флешки Kingston DataTraveler", 1251);
        row("cp866 text", "rparadox/of_cp866.db", 0, "Наименование", "АП-Т УЗТ-ПЕРЕНОСНОЙ");
        row("cp866 date", "rparadox/of_cp866.db", 0, "Дата приобретения", QDate(1972, 1, 1));
        row("cp866 forced", "rparadox/of.db", 0, "Инвентарный номер", "001370009", 866);
        row("types alpha", "rparadox/TypSammlung.DB", 0, "Alpha", "AAA Irgendein Text");
        row("types short", "rparadox/TypSammlung.DB", 0, "Integer kurz", 40);
        row("types money", "rparadox/TypSammlung.DB", 0, "Währung", 40.0);
        row("types packed decimal", "rparadox/TypSammlung.DB", 0, "BCD", 40.0);
        // Covers more decimals than ParadoxWriter can make, as its packed decimals have two.
        row("types packed fraction", "rparadox/TypSammlung.DB", 2, "BCD", 13.123457);
        row("types packed negative", "rparadox/TypSammlung.DB", 4, "BCD", -40.0);
        row("types negative long", "rparadox/TypSammlung.DB", 4, "Integer lang", -40);
        row("types negative number", "rparadox/TypSammlung.DB", 4, "Numerisch", -40.0);
        row("types zero number", "rparadox/TypSammlung.DB", 3, "Numerisch", 0.0);
        // Midnight is zero milliseconds and must still be a time; "types null time" holds the NULL
        // in the same column.
        row("types midnight", "rparadox/TypSammlung.DB", 0, "Zeit", QTime(0, 0));
        row("types stamp", "rparadox/TypSammlung.DB", 0, "Datum/Zeit",
            QDateTime(QDate(1970, 1, 1), QTime(11, 0)));
        row("types logical", "rparadox/TypSammlung.DB", 4, "Logisch", true);
        row("types autoincrement", "rparadox/TypSammlung.DB", 4, "Zähler", 2);
        row("types null long", "rparadox/TypSammlung.DB", 1, "Integer lang", QVariant());
        row("types null date", "rparadox/TypSammlung.DB", 1, "Datum", QVariant());
        row("types null time", "rparadox/TypSammlung.DB", 1, "Zeit", QVariant());
        row("types null money", "rparadox/TypSammlung.DB", 1, "Währung", QVariant());
        row("types null bytes", "rparadox/TypSammlung.DB", 0, "Bytes", QVariant());
        row("states null short", "paradoxdriver/tblsttes.DB", 0, "Long", QVariant());
        row("amount null money", "paradoxdriver/AMOUNT.DB", 2, "Amount Paid", QVariant());
    }
    void realTableValues()
    {
        QFETCH(QString, file);
        QFETCH(int, codePageOverride);
        QFETCH(int, record);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);

        const ParadoxTable table = ParadoxTable::open(realTable(file), codePageOverride);
        const QVariant actual = valueOf(table, record, field);
        // NULL has a branch of its own, and the other branch rejects it first. Without that check
        // a NULL read where zero is expected could pass once it was converted to a number.
        if (expected.isNull()) {
            QVERIFY2(actual.isNull(), qPrintable(actual.toString()));
        } else {
            QVERIFY(!actual.isNull());
            if (expected.typeId() == QMetaType::QString)
                QCOMPARE(actual.toString(), expected.toString());
            else
                QCOMPARE(actual, expected);
        }
    }

    void realBlobs_data()
    {
        ORVEX_REQUIRE_SHARED(realTable("."));
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("field");
        // Bytes of the value as the reader hands it out. For a graphic that is the image alone: it
        // must start with BM, the mark of a bitmap, and not with the prefix stored before the
        // image.
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("memo in shared block")
            << "rparadox/biolife.db" << 0 << "Notes" << 701
            << QByteArray("Also known as the big spotted triggerfish.");
        // 555 bytes do not fit the 240-byte leader, so this is the counterpart of "memo inline"
        // from the same table.
        QTest::newRow("memo of 555")
            << "paradoxdriver/memo.db" << 0 << "MEMO" << 555 << QByteArray("0123456789001234");
        QTest::newRow("graphic in own block")
            << "rparadox/biolife.db" << 0 << "Graphic" << 38878 << QByteArray("BM");
        QTest::newRow("last graphic")
            << "rparadox/biolife.db" << 27 << "Graphic" << 38878 << QByteArray("BM");
        // ParadoxWriter repeats the start of a long blob in the leader and still stores the whole
        // of it in the .mb. With a leader of 240 bytes, a reader that joined the two would return
        // 240 bytes too many.
        QTest::newRow("graphic, long leader")
            << "paradoxdriver/graphic240.db" << 0 << "Graph" << 20078 << QByteArray("BM");
    }
    void realBlobs()
    {
        QFETCH(QString, file);
        QFETCH(int, record);
        QFETCH(QString, field);
        QFETCH(int, size);
        QFETCH(QByteArray, start);

        const ParadoxTable table = ParadoxTable::open(realTable(file));
        const QVariant v = valueOf(table, record, field);
        // A memo arrives as text and a graphic as bytes. toLatin1() gives one byte for each
        // character of the memo, so the length can be compared with the expected size.
        const QByteArray bytes
            = v.typeId() == QMetaType::QString ? v.toString().toLatin1() : v.toByteArray();
        QCOMPARE(bytes.size(), size);
        QVERIFY(bytes.startsWith(start));
    }

    // A code page 0 table forced to 866 reads exactly like its twin with 866 in the header.
    void codePageOverrideMatchesTwin()
    {
        ORVEX_REQUIRE_SHARED(realTable("."));
        const ParadoxTable forced = ParadoxTable::open(realTable("rparadox/of.db"), 866);
        const ParadoxTable twin = ParadoxTable::open(realTable("rparadox/of_cp866.db"));
        // The counts are compared first, because the loop runs to the twin's count and uses the
        // same index in both tables.
        QCOMPARE(forced.recordCount(), twin.recordCount());
        for (int r = 0; r < twin.recordCount(); ++r)
            QCOMPARE(forced.record(r), twin.record(r));
    }

    void realTablesRefused_data()
    {
        ORVEX_REQUIRE_SHARED(realTable("."));
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("problem");
        QTest::newRow("encrypted") << "paradoxdriver/encrypted.db"
                                   << "encrypted";
        // The table itself is there, but its blob file is not. The message has to name both:
        // MEMBRE.DB as the table and MEMBRE.mb as what is lacking.
        QTest::newRow("blob file absent") << "paradoxReader/MEMBRE.DB"
                                          << "MEMBRE.mb";
    }
    void realTablesRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, problem);
        try {
            ParadoxTable::open(realTable(file));
            // Reached only when open() did not throw. QFAIL marks the test failed and returns, so
            // the checks in the catch block are not what reports this case.
            QFAIL("opened");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains(QFileInfo(file).fileName()), qPrintable(e.message()));
            QVERIFY2(e.message().contains(problem), qPrintable(e.message()));
        }
    }

    // The hand-made etalon table gives back every value it was written with, blobs byte for byte.
    void etalonRoundTrip()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Upper-case blob file next to a lower-case table, as copied from a DOS installation.
        etalonWriter().write(dir.filePath("ot_etalon.db"), dir.filePath("OT_ETALON.MB"));

        const ParadoxTable table = ParadoxTable::open(dir.filePath("ot_etalon.db"));
        QCOMPARE(table.codePage(), 1251);
        QCOMPARE(table.fields().size(), etalonColumns.size());
        for (std::size_t f = 0; f < etalonColumns.size(); ++f) {
            QCOMPARE(table.fields()[f].name, etalonColumns[f].name);
            QCOMPARE(table.fields()[f].type, etalonColumns[f].type);
        }
        const auto rows = etalonRows();
        QCOMPARE(table.recordCount(), int(rows.size()));
        for (int r = 0; r < table.recordCount(); ++r) {
            const std::vector<QVariant> actual = table.record(r);
            for (std::size_t f = 0; f < etalonColumns.size(); ++f) {
                const QVariant& expected = rows[std::size_t(r)][f];
                const QByteArray where
                    = QByteArray::number(r) + " " + etalonColumns[f].name.toUtf8();
                // Compared before the values, since a NULL and a zero or an empty text look alike
                // after conversion. The row number and field name go with each failure, as the
                // loop covers 45 values.
                QVERIFY2(actual[f].isNull() == expected.isNull(), where);
                if (expected.isNull())
                    continue;
                // Each kind is compared in its own form: blobs byte for byte, doubles exactly and
                // not within a tolerance, and the rest, dates and integers included, as text.
                if (expected.typeId() == QMetaType::QByteArray)
                    QVERIFY2(actual[f].toByteArray() == expected.toByteArray(), where);
                else if (expected.typeId() == QMetaType::Double)
                    QVERIFY2(actual[f].toDouble() == expected.toDouble(), where);
                else
                    QVERIFY2(actual[f].toString() == expected.toString(), where);
            }
        }
        // The loop saw this value only as text, so it is checked again as a date-time down to the
        // millisecond. The file holds it as a double counting milliseconds, about 6.4e13 here,
        // well below 2^53, so no part of it is lost.
        QCOMPARE(valueOf(table, 0, "Date"),
            QVariant(QDateTime(QDate(2019, 3, 14), QTime(15, 9, 26, 535))));
    }

    // Damaged or foreign files are refused with a message naming the file and the problem, before
    // any record is handed out.
    void damagedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("db");
        // Separates a blob file that is not there from one that is there but empty or cut.
        QTest::addColumn<bool>("withMb");
        QTest::addColumn<QByteArray>("mb");
        QTest::addColumn<QString>("problem");

        const ParadoxWriter writer = etalonWriter();
        const QByteArray db = writer.db();
        const QByteArray mb = writer.mb();
        // Place of the photo field in the first record: 2048 for the header, 6 for the block's own
        // header and 242 for the columns before it, 2296 in all. As the leader is 0 bytes long,
        // the blob pointer starts right there and the length follows at + 4.
        const int photo = ParadoxWriter::HeaderSize + 6 + writer.offsetOf(14);
        const int curve = ParadoxWriter::HeaderSize + 6 + writer.offsetOf(10);

        // The undamaged .mb goes along in the rows that damage the .db, so the refusal can come
        // only from the .db.
        QTest::newRow("zero-length") << QByteArray() << true << mb << "empty";
        // The explicit length of 16 keeps the closing zero byte of the signature, which a plain
        // literal would drop.
        QTest::newRow("SQLite file") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\1')
                                     << true << mb << "SQLite";
        QByteArray random(6000, '\0');
        // A fixed seed, so that each run tests the same bytes.
        QRandomGenerator generator(11);
        for (char& c : random)
            c = char(generator.bounded(256));
        QTest::newRow("random bytes") << random << true << mb << "not a Paradox table";
        QTest::newRow("header only") << db.left(100) << true << mb << "header size";
        // Ten bytes less leave 2038 of the single 2048-byte data block.
        QTest::newRow("truncated") << db.left(db.size() - 10) << true << mb << "cannot fit";

        QByteArray absurd = db;
        put32(absurd, 6, 0x7fffffff);
        QTest::newRow("absurd record count") << absurd << true << mb << "cannot fit";
        QByteArray fewer = db;
        // The block still holds three records while the header now promises two.
        put32(fewer, 6, 2);
        QTest::newRow("record count too small") << fewer << true << mb << "more records";

        QByteArray loop = db;
        // The first two bytes of a block name the next one. Block 1 now points to itself, and a
        // reader that just followed the chain would never end.
        loop[ParadoxWriter::HeaderSize] = 1;
        QTest::newRow("block chain loops") << loop << true << mb << "loops";
        QByteArray outside = db;
        // The header's number of the first block in the chain; the file has one block, so there is
        // no block 9.
        outside[0x0e] = 9;
        QTest::newRow("first block outside") << outside << true << mb << "outside the file";
        QByteArray recordSize = db;
        // 253 bytes no longer equal the sum of the field sizes, which is 252.
        recordSize[0] = char(recordSize[0] + 1);
        QTest::newRow("record size off") << recordSize << true << mb << "record size";
        QByteArray fieldType = db;
        // Each field has two bytes from 0x78 on, its type and its size, so this is the type of the
        // second field, Injector.
        fieldType[0x78 + 2] = 0x42;
        QTest::newRow("unknown field type") << fieldType << true << mb << "unknown type";
        QByteArray encrypted = db;
        put32(encrypted, 0x5c, 0x12345678);
        QTest::newRow("encrypted") << encrypted << true << mb << "encrypted";
        QByteArray blockSize = db;
        blockSize[5] = 5;
        QTest::newRow("block size") << blockSize << true << mb << "block size";

        QByteArray farBlob = db;
        // The low byte 0xff marks a blob with blocks of its own, and the rest is the place of its
        // first block, here about 2 GB into a file of 299008 bytes.
        put32(farBlob, photo, 0x7fff00ff);
        QTest::newRow("blob past the .mb") << farBlob << true << mb << "outside the blob file";
        QByteArray longBlob = db;
        // The true length is the image plus its 8-byte prefix. One byte more would still lie
        // inside the 51 blocks, so the block count does not give it away; the length stored in the
        // blob's own block does.
        put32(longBlob, photo + 4, 200 * 1024 + 8 + 1); // one byte more than written
        QTest::newRow("blob longer than stored") << longBlob << true << mb << "does not fit";
        QByteArray wrongKind = db;
        // A low byte other than 0xff is an entry number in a shared block, so this asks for entry
        // 5 of the block at 8192. Block 0 is the file header, block 1 the shared block, and the
        // first curve starts at block 2, which is not a shared one.
        put32(wrongKind, curve, 2 * ParadoxWriter::MbBlock | 0x05); // the first curve's own block
        QTest::newRow("blob in a non-shared block") << wrongKind << true << mb << "not a shared";
        // Half the file is 36.5 blocks, a cut within the photo, which runs from block 22 to the
        // end.
        QTest::newRow("truncated .mb") << db << true << mb.left(mb.size() / 2) << "past the end";
        QTest::newRow("missing .mb") << db << false << QByteArray() << "OT_ETALON.mb";
    }
    void damagedFilesAreRefused()
    {
        QFETCH(QByteArray, db);
        QFETCH(bool, withMb);
        QFETCH(QByteArray, mb);
        QFETCH(QString, problem);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Here the table is in upper case and its blob file in lower case, the reverse of
        // etalonRoundTrip().
        ParadoxWriter::save(dir.filePath("OT_ETALON.DB"), db);
        if (withMb)
            ParadoxWriter::save(dir.filePath("ot_etalon.mb"), mb);
        try {
            ParadoxTable::open(dir.filePath("OT_ETALON.DB"));
            QFAIL("a damaged table opened");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains("OT_ETALON.DB"), qPrintable(e.message()));
            QVERIFY2(e.message().contains(problem), qPrintable(e.message()));
        }
    }

    // A lenient open gives up only the values a blob file cut short no longer holds: they come
    // back null and are listed; a strict open refuses the table for them.
    void lenientListsValuesPastTheEnd_data()
    {
        QTest::addColumn<int>("keep"); // bytes of the .mb left
        QTest::addColumn<QString>("problem");
        // The photo takes 204800 bytes, 8 of prefix and 9 of block header. That is 17 bytes more
        // than 50 blocks of 4096, hence the 51 blocks counted back from the end below.
        const QByteArray mb = etalonWriter().mb();
        // The photo is the last blob of record 1, in blocks of its own at the end of the file.
        const qsizetype photoBlock = mb.size() - 51 * ParadoxWriter::MbBlock;
        // 1000 bytes keep the 9-byte block header whole, so the blob's length can be read but not
        // its data. The next row leaves 4 bytes, which cut the header itself, and the last leaves
        // none, so the pointer is then exactly the file's size.
        QTest::newRow("cut inside the photo") << int(photoBlock + 1000) << "past the end";
        QTest::newRow("cut inside the photo's block header")
            << int(photoBlock + 4) << "past the end";
        QTest::newRow("cut before the photo's block") << int(photoBlock) << "outside the blob file";
    }
    void lenientListsValuesPastTheEnd()
    {
        QFETCH(int, keep);
        QFETCH(QString, problem);
        const ParadoxWriter writer = etalonWriter();
        const QByteArray mb = writer.mb().left(keep);
        try {
            // Without options the open is strict, and the same bytes that the lenient open below
            // accepts must be refused.
            ParadoxTable::fromBytes(writer.db(), mb, "ot_etalon.db");
            QFAIL("a strict open read a cut blob file");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains(problem), qPrintable(e.message()));
        }
        ParadoxTable::Options lenient;
        lenient.lenient = true;
        const ParadoxTable table
            = ParadoxTable::fromBytes(writer.db(), mb, "ot_etalon.db", lenient);
        const int photo = table.fieldIndex("Photo");
        // One entry and no more: the other blobs lie before the cut and must not be listed. The
        // entry, isUnreadable(), value() and blobBytes() all have to agree about record 0.
        QCOMPARE(table.unreadable().size(), std::size_t(1));
        QCOMPARE(table.unreadable()[0].record, 0);
        QCOMPARE(table.unreadable()[0].field, photo);
        QVERIFY2(table.unreadable()[0].en.contains(problem), qPrintable(table.unreadable()[0].en));
        QVERIFY(table.isUnreadable(0, photo));
        QVERIFY(table.value(0, photo).isNull());
        QVERIFY(table.blobBytes(0, photo).isEmpty());
        // Everything before the cut, and the short photo of record 3 in the leader's block, reads.
        const auto rows = etalonRows();
        // The last curve ends where the photo's blocks begin, so it is the value nearest to the
        // cut that must still read whole.
        QCOMPARE(
            table.value(0, table.fieldIndex("DataGb_Y")).toByteArray(), rows[0][13].toByteArray());
        QCOMPARE(table.value(2, photo).toByteArray(), rows[2][14].toByteArray());
        QCOMPARE(table.value(0, table.fieldIndex("Comment")).toString(), rows[0][5].toString());
    }

    // What shows that the blob file is not the table's is refused even by a lenient open.
    void lenientRefusesAForeignBlobFile_data()
    {
        QTest::addColumn<QByteArray>("db");
        QTest::addColumn<bool>("withMb");
        QTest::addColumn<QByteArray>("mb");
        QTest::addColumn<QString>("problem");
        const ParadoxWriter writer = etalonWriter();
        const QByteArray db = writer.db();
        const QByteArray mb = writer.mb();
        const int curve = ParadoxWriter::HeaderSize + 6 + writer.offsetOf(10);
        QTest::newRow("missing .mb") << db << false << QByteArray() << "which is missing";
        QByteArray picture = mb;
        // The first byte of a blob file is the type of its first block, 0 for the file header.
        picture[0] = char(0xff);
        QTest::newRow("another file's header") << db << true << picture << "not its blob file";
        // 4000 bytes are less than the one 4096-byte block that each blob file starts with.
        QTest::newRow("header block cut") << db << true << mb.left(4000) << "not its blob file";
        QByteArray wrongKind = db;
        put32(wrongKind, curve, 2 * ParadoxWriter::MbBlock | 0x05);
        QTest::newRow("a single block taken for a shared one")
            << wrongKind << true << mb << "not a shared";
        QByteArray longer = db;
        // 20001 bytes and the 9-byte header still fit the curve's five blocks, 20480 bytes. What
        // shows the mismatch is the length of 20000 kept in the block.
        put32(longer, curve + 4, 2500 * 8 + 1);
        QTest::newRow("a length its block does not hold") << longer << true << mb << "does not fit";
        QByteArray misaligned = db;
        // This makes 0x21ff: marked as a blob with its own blocks, but placed at 0x2100, while
        // blocks start at multiples of 0x1000.
        put32(misaligned, curve, (2 * ParadoxWriter::MbBlock + 0x100) | 0xff);
        QTest::newRow("a pointer between blocks") << misaligned << true << mb << "not the start";
    }
    void lenientRefusesAForeignBlobFile()
    {
        QFETCH(QByteArray, db);
        QFETCH(bool, withMb);
        QFETCH(QByteArray, mb);
        QFETCH(QString, problem);
        ParadoxTable::Options lenient;
        lenient.lenient = true;
        // An empty optional stands for no blob file at all, which differs from one of zero bytes.
        std::optional<QByteArray> blobs;
        if (withMb)
            blobs = mb;
        try {
            ParadoxTable::fromBytes(db, blobs, "ot_etalon.db", lenient);
            QFAIL("a foreign blob file was read");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains(problem), qPrintable(e.message()));
        }
    }

    // open() reads the .mb from its file on demand; it must give what the bytes in memory give,
    // also for a file larger than the block cache and values spread over many blocks.
    void blobFileReadOnDemandMatchesMemory()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ParadoxWriter writer(etalonColumns, 1251);
        // Fifty rounds of the three etalon rows. Each round adds three long curves of 5 blocks and
        // a photo of 51, so the blob file grows past 13 MB.
        for (int i = 0; i < 150; ++i) {
            auto rows = etalonRows();
            auto row = rows[std::size_t(i % 3)];
            row[1] = QStringLiteral("Форсунка %1").arg(i);
            // Lengths go from 10 points for record 0 to 157 for record 147, at most 1256 bytes,
            // which stays under the limit for shared blocks. As each has another length, an entry
            // read from the wrong place does not match by chance.
            if (i % 3 == 0)
                row[10] = curve(10 + i, 0.5); // shared blocks, a new one every few records
            writer.addRecord(row);
        }
        writer.write(dir.filePath("ot_etalon.db"), dir.filePath("ot_etalon.mb"));
        const ParadoxTable onDisk = ParadoxTable::open(dir.filePath("ot_etalon.db"));
        const ParadoxTable inMemory = ParadoxTable::fromBytes(writer.db(), writer.mb());
        QCOMPARE(onDisk.recordCount(), 150);
        for (int r = 0; r < onDisk.recordCount(); ++r) {
            for (int f = 0; f < int(etalonColumns.size()); ++f) {
                // Asked of all fields, not just the blob columns, so both ways of opening must
                // also agree on what they return for the plain ones.
                QCOMPARE(onDisk.value(r, f), inMemory.value(r, f));
                QCOMPARE(onDisk.blobBytes(r, f), inMemory.blobBytes(r, f));
            }
        }
        // A memo's stored bytes are its text in the table's code page.
        QCOMPARE(onDisk.blobBytes(0, onDisk.fieldIndex("Comment")),
            writer.encode(etalonRows()[0][5].toString()));
    }

    // open() reads the .db's data blocks from the file a window at a time; the records must be
    // those fromBytes() finds in the same bytes, read in order or jumping across the file, also
    // with the blocks back to front and an empty block in the chain.
    void dataBlocksReadFromTheFileMatchMemory_data()
    {
        QTest::addColumn<bool>("backToFront");
        QTest::addColumn<int>("emptyBlock"); // in file order; -1 for none
        QTest::newRow("blocks in file order") << false << -1;
        QTest::newRow("blocks back to front") << true << -1;
        // Block 57 holds records 513 to 521, nine in all, so 1991 of the 2000 are left.
        QTest::newRow("an empty block in the chain") << false << 57;
    }
    void dataBlocksReadFromTheFileMatchMemory()
    {
        QFETCH(bool, backToFront);
        QFETCH(int, emptyBlock);
        const int written = 2000;
        ParadoxWriter writer = manyRecordsWriter(written);
        writer.setBlocksBackToFront(backToFront);
        QByteArray db = writer.db();
        // Far more blocks than one read of the file takes.
        QVERIFY(db.size() > 4 * 64 * 1024);
        // The numbers of the records that must be found, in chain order. With -1 no block matches
        // and all stay. Dividing by perBlock() gives the place in the chain, which is also the
        // place in the file as long as the blocks are not reversed.
        std::vector<int> expected;
        for (int i = 0; i < written; ++i)
            if (i / writer.perBlock() != emptyBlock)
                expected.push_back(i);
        if (emptyBlock >= 0) {
            const qsizetype block
                = ParadoxWriter::HeaderSize + emptyBlock * ParadoxWriter::BlockSize;
            // A block stores the offset of its last record, (count - 1) * record size. For no
            // records that is -205, written as the 16-bit value 0xff33.
            const int lastOffset = -writer.recordSize();
            db[block + 4] = char(lastOffset & 0xff);
            db[block + 5] = char((lastOffset >> 8) & 0xff);
            // The header's count must drop as well, or the table would promise nine records that
            // the chain no longer holds.
            put32(db, 6, quint32(expected.size()));
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ParadoxWriter::save(dir.filePath("many.db"), db);
        const ParadoxTable onDisk = ParadoxTable::open(dir.filePath("many.db"));
        const ParadoxTable inMemory = ParadoxTable::fromBytes(db, std::nullopt);
        QCOMPARE(onDisk.recordCount(), int(expected.size()));
        QCOMPARE(inMemory.recordCount(), int(expected.size()));
        const int n = onDisk.recordCount();
        for (int pass = 0; pass < 2; ++pass) {
            // 7919 is prime and shares no factor with 2000 or 1991, so the second pass also reads
            // each record exactly once, in another order: for 2000 records it goes 0, 1919, 1838
            // and so on.
            for (int i = 0; i < n; ++i) {
                // The second pass jumps: every read lands in another window.
                const int r = pass == 0 ? i : int((qint64(i) * 7919) % n);
                const std::vector<QVariant> record = onDisk.record(r);
                // Agreement between the two ways of opening is not enough, since both could be
                // wrong in the same manner; the next checks compare with what was written.
                QCOMPARE(record, inMemory.record(r));
                QCOMPARE(record[0].toInt(), expected[std::size_t(r)]);
                QCOMPARE(record[1].toString(),
                    QStringLiteral("запись %1").arg(expected[std::size_t(r)]));
            }
        }
    }

    // The table's file changed after open(): whatever is read then is a TableError naming the
    // file, never a crash or bytes from outside the file.
    void tableFileChangedAfterOpen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("problem");
        QTest::newRow("cut short") << "cut"
                                   << "ended before byte";
        QTest::newRow("block chain rewritten") << "chain"
                                               << "data block 1 has changed";
        QTest::newRow("a value made unreadable") << "value"
                                                 << "neither true nor false";
    }
    void tableFileChangedAfterOpen()
    {
        QFETCH(QString, change);
        QFETCH(QString, problem);
        const ParadoxWriter writer = manyRecordsWriter(2000);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("many.db");
        // The table has no blob columns, so the empty path leaves out the .mb.
        writer.write(path, QString());
        // Opened while the file is still whole, and kept open: the changes below are made in
        // place, to the same file, through a second handle.
        const ParadoxTable table = ParadoxTable::open(path);
        // The first block is out of the window open() read last.
        QVERIFY(QFileInfo(path).size() > 4 * 64 * 1024);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (change == "cut") {
            // Leaves the header and half of the first data block, the one that holds record 0.
            QVERIFY(file.resize(ParadoxWriter::HeaderSize + ParadoxWriter::BlockSize / 2));
        } else if (change == "chain") {
            // The next-block number of block 1 goes from 2 to 7. Block 7 exists, so the link alone
            // looks valid; it just differs from what open() found.
            QVERIFY(file.seek(ParadoxWriter::HeaderSize));
            QCOMPARE(file.write(QByteArray("\x07\x00", 2)), 2);
        } else {
            // The Ok field of the first record. A logical is stored as 0x80 or 0x81, or 0 for
            // NULL, and 0x42 is none of these. The chain and the counts stay intact, so the error
            // has to come from decoding the value.
            QVERIFY(file.seek(ParadoxWriter::HeaderSize + 6 + writer.offsetOf(2)));
            QCOMPARE(file.write(QByteArray("\x42", 1)), 1);
        }
        // Closing writes out what QFile still buffers. Without it the table could read the old
        // bytes and the test would fail.
        file.close();
        try {
            table.record(0);
            QFAIL("a changed table was read");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains("many.db"), qPrintable(e.message()));
            QVERIFY2(e.message().contains(problem), qPrintable(e.message()));
        }
    }

    // Records come in the order of the block chain, whatever order the blocks have in the file.
    void recordsFollowTheBlockChain()
    {
        const std::vector<ParadoxColumn> columns {{"N", 'I', 0}, {"Text", 'A', 200}};
        ParadoxWriter writer(columns, 866);
        // The writer numbers the blocks from the end and links them to suit, so the chain starts
        // at the last block of the file.
        writer.setBlocksBackToFront(true);
        for (int i = 0; i < 40; ++i)
            writer.addRecord({i, QStringLiteral("запись %1").arg(i)});
        // A record of 204 bytes goes ten to a block, so 40 records make four blocks, enough for
        // links in the middle of the chain as well as at its ends.
        QVERIFY(40 > 3 * writer.perBlock());
        const QByteArray db = writer.db();
        // The first record of the chain is not in the first block of the file.
        QVERIFY(db.mid(ParadoxWriter::HeaderSize + 6, 4) != QByteArray::fromHex("80000000"));
        const ParadoxTable table = ParadoxTable::fromBytes(db, std::nullopt);
        QCOMPARE(table.recordCount(), 40);
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(table.value(i, 0).toInt(), i);
            QCOMPARE(table.value(i, 1).toString(), QStringLiteral("запись %1").arg(i));
        }
    }
};

QTEST_GUILESS_MAIN(TstParadox)
#include "tst_paradox.moc"
