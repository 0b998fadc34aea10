#include "RunUntil.h"
#include "StoreFixture.h"
#include "clients/ClientFind.h"
#include "clients/ClientKeys.h"
#include "records/TextLimits.h"
#include "store/ClientIndex.h"
#include "store/ClientIndexBuild.h"
#include "store/Field.h"
#include "store/SearchKeys.h"
#include "store/TableError.h"
#include "store/TableSql.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace orvex;

namespace {

struct Client
{
    const char* plate;
    const char* car;
    const char* injector;
    const char* comment;
    const char* date; // ISO, as stored
};

// Every row of the cases below is one of these, by its position + 1 (its record number).
const Client Clients[] = {
    {"А123ВС77", "Lada Vesta", "Bosch 0280158", "Чистка, замена фильтров", "2024-03-01T09:00:00"},
    {"a123bc77", "Lada Vesta", "Bosch 0280158", "Повторная чистка", "2024-05-10T10:00:00"},
    {"К 456 МН 99", "Kia Rio", "Siemens Deka", "Течь форсунки 3", "2024-05-11T11:30:00"},
    {"Е001ХТ50", "Форд Фокус", "Valtek Type 30", "", "2024-06-01T00:00:00"},
    {"ЖД123", "Gazelle", "Rail Horizon", "ЁЛКА у ворот", "2024-06-02T08:00:00"},
    {"", "Kia Rio", "Bosch 0280158", "без номера", ""},
};

QStringList plates(Table& t, const std::vector<qint64>& ids)
{
    QStringList out;
    const int at = t.recNo();
    for (t.First(); !t.eof(); t.Next())
        if (std::binary_search(ids.begin(), ids.end(), t.rowId()))
            out << t.FieldByName(QStringLiteral("NrAvto")).AsString();
    t.setRecNo(at);
    return out;
}

QStringList listed(Table& t)
{
    QStringList out;
    for (t.First(); !t.eof(); t.Next())
        out << t.FieldByName(QStringLiteral("NrAvto")).AsString();
    return out;
}

void fill(Table& t)
{
    for (const Client& c : Clients) {
        t.Insert();
        t.FieldByName(QStringLiteral("NrAvto")).setAsString(QString::fromUtf8(c.plate));
        t.FieldByName(QStringLiteral("Car")).setAsString(QString::fromUtf8(c.car));
        t.FieldByName(QStringLiteral("Injector")).setAsString(QString::fromUtf8(c.injector));
        t.FieldByName(QStringLiteral("Comment")).setAsString(QString::fromUtf8(c.comment));
        if (*c.date)
            t.FieldByName(QStringLiteral("Date"))
                .setAsDateTime(QDateTime::fromString(QLatin1String(c.date), Qt::ISODate));
        t.FieldByName(QStringLiteral("PhA_1")).setAsInteger(int(&c - Clients) + 100);
        t.Post();
    }
}

// The base as it was before the search came: no index table, no triggers.
void dropIndex(Table& t)
{
    QSqlQuery q(t.session().database());
    for (const char* name :
        {"ot_klient_find_insert", "ot_klient_find_update", "ot_klient_find_delete"})
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER ") + TableSql(t).name(QLatin1String(name))));
    QVERIFY(
        q.exec(QStringLiteral("DROP TABLE ") + TableSql(t).name(QStringLiteral("ot_klient_find"))));
}

} // namespace

class ClientFindTest : public QObject
{
    Q_OBJECT
private slots:
    void plateKey_data();
    void plateKey();
    void otherLayouts_data();
    void otherLayouts();
    void sqlKeysAgree_data();
    void sqlKeysAgree();
    void search_data();
    void search();
    void indexFollowsEveryWrite();
    void olderBaseGetsItsIndex();
    void olderBaseGetsItsIndexAside();
    void anotherProgramsWritesComeFromTheLog_data();
    void anotherProgramsWritesComeFromTheLog();
    void filterNarrowsTheCursor();
    void filterClearReturnsToRow();
    void recordOperationsOnFilteredList();
    void earlierVisits();
    void longTextsKeyedByTheirHead_data();
    void longTextsKeyedByTheirHead();
    void keysFollowEachPost_data();
    void keysFollowEachPost();
    void keysReadAside();
    void earlierCountAtHand();
    void manyChangesStayRight();
    void keyIndexFindsWhatAScanFinds_data();
    void keyIndexFindsWhatAScanFinds();
    void olderTriggersAreMadeAnew();
};

void ClientFindTest::plateKey_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::newRow("latin lower") << "a123bc"
                                 << "A123BC";
    QTest::newRow("cyrillic upper") << "А123ВС77"
                                    << "A123BC77";
    QTest::newRow("cyrillic lower") << "а123вс77"
                                    << "A123BC77";
    QTest::newRow("mixed layouts") << "A123вС77"
                                   << "A123BC77";
    QTest::newRow("blanks") << " к 456 мн 99 "
                            << "K456MH99";
    QTest::newRow("all twelve look-alikes") << "авекмнорстух"
                                            << "ABEKMHOPCTYX";
    QTest::newRow("other cyrillic upper-cased") << "жд123"
                                                << "ЖД123";
    QTest::newRow("yo stays yo") << "ё"
                                 << "Ё";
    QTest::newRow("latin without twin") << "z9"
                                        << "Z9";
    QTest::newRow("punctuation kept") << "A-1"
                                      << "A-1";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
}

void ClientFindTest::plateKey()
{
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QCOMPARE(SearchKeys::plate(typed), key);
}

void ClientFindTest::otherLayouts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("meant"); // empty: no key changes anything
    QTest::newRow("QWERTY letters") << "qwertyuiop asdfghjkl zxcvbnm"
                                    << "йцукенгшщз фывапролд ячсмить";
    QTest::newRow("QWERTY punctuation keys") << "[];',.`/"
                                             << "хъжэбюё.";
    QTest::newRow("QWERTY with Shift") << "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~?"
                                       << "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ,";
    QTest::newRow("QWERTY shifted digits and bar") << "@#$^&|"
                                                   << "\"№;:?/";
    QTest::newRow("ЙЦУКЕН letters") << "йцукенгшщзхъ фывапролджэ ячсмитьбю ё"
                                    << "qwertyuiop[] asdfghjkl;' zxcvbnm,. `";
    QTest::newRow("ЙЦУКЕН with Shift") << "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ"
                                       << "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~";
    QTest::newRow("ЙЦУКЕН punctuation") << ".,\"№;:?/"
                                        << "/?@#$^&|";
    QTest::newRow("plate on QWERTY") << "f297dc174"
                                     << "а297вс174";
    QTest::newRow("plate on ЙЦУКЕН") << "ф297ис174"
                                     << "a297bc174";
    QTest::newRow("digits, blanks, signs") << "0123 456-789+="
                                           << "";
}

// Every key of both layouts, each way; the program's table is checked against this one.
void ClientFindTest::otherLayouts()
{
    QFETCH(QString, typed);
    QFETCH(QString, meant);
    const QStringList forms = SearchKeys::otherLayouts(typed);
    if (meant.isEmpty())
        QCOMPARE(forms, QStringList());
    else
        QVERIFY2(forms.contains(meant), qPrintable(forms.join(u'|')));
}

void ClientFindTest::sqlKeysAgree_data()
{
    QTest::addColumn<QString>("text");
    QString alphabet;
    for (char16_t c = 0x0400; c < 0x0460; ++c)
        alphabet += QChar(c);
    for (char c = 0x20; c < 0x7f; ++c)
        alphabet += QLatin1Char(c);
    QTest::newRow("every Cyrillic and ASCII character") << alphabet;
    QTest::newRow("plate") << "а 123 вс 77";
    QTest::newRow("words") << "Форд Фокус ЁЛКА ёлка Течь";
    QTest::newRow("quote") << "O'Neil";
    // Written by another program: kept as they are by both, so a record's key never loses them.
    QTest::newRow("control characters, the key end among them")
        << QStringLiteral("А1\x01 2\tВ\nс\x01");
}

// The SQL steps are the index's keys: they must give exactly what the C++ keys give.
void ClientFindTest::sqlKeysAgree()
{
    QFETCH(QString, text);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("keys"));
    {
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE k (Plate TEXT, Words TEXT)")));
        q.prepare(QStringLiteral("INSERT INTO k VALUES (?, ?)"));
        q.addBindValue(text);
        q.addBindValue(text);
        QVERIFY(q.exec());
        for (const QString& step : SearchKeys::plateSqlSteps(QStringLiteral("Plate")))
            QVERIFY(q.exec(QStringLiteral("UPDATE k SET Plate=") + step));
        for (const QString& step : SearchKeys::wordsSqlSteps(QStringLiteral("Words")))
            QVERIFY(q.exec(QStringLiteral("UPDATE k SET Words=") + step));
        QVERIFY(q.exec(QStringLiteral("SELECT Plate, Words FROM k")) && q.next());
        QCOMPARE(q.value(0).toString(), SearchKeys::plate(text));
        QCOMPARE(q.value(1).toString(), SearchKeys::words(text));
        QVERIFY(SearchKeys::plateSqlSteps(QStringLiteral("Plate")).size() > 1);
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("keys"));
}

void ClientFindTest::search_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("found");
    for (bool indexed : {true, false}) {
        const char* form = indexed ? "index" : "records";
        auto row = [&](const char* name) {
            return std::ref(QTest::addRow("%s: %s", form, name) << indexed);
        };
        row("latin typed finds cyrillic plate")
            << "a123bc" << QDate() << QDate() << QStringList {"А123ВС77", "a123bc77"};
        row("cyrillic typed finds latin plate")
            << "А123ВС" << QDate() << QDate() << QStringList {"А123ВС77", "a123bc77"};
        row("blanks and case ignored")
            << "k456mh" << QDate() << QDate() << QStringList {"К 456 МН 99"};
        row("digits inside the plate")
            << "456" << QDate() << QDate() << QStringList {"К 456 МН 99"};
        row("car word") << "форд" << QDate() << QDate() << QStringList {"Е001ХТ50"};
        row("injector word, any case")
            << "DEKA" << QDate() << QDate() << QStringList {"К 456 МН 99"};
        row("comment word") << "чистка" << QDate() << QDate()
                            << QStringList {"А123ВС77", "a123bc77"};
        row("two comment words") << "течь 3" << QDate() << QDate() << QStringList {"К 456 МН 99"};
        row("words from car and comment") << "kia номера" << QDate() << QDate() << QStringList {""};
        row("ё found as е") << "елка" << QDate() << QDate() << QStringList {"ЖД123"};
        row("non-twin cyrillic plate") << "жд" << QDate() << QDate() << QStringList {"ЖД123"};
        row("nothing") << "q999" << QDate() << QDate() << QStringList {};
        row("date range alone") << "" << QDate(2024, 5, 10) << QDate(2024, 5, 11)
                                << QStringList {"a123bc77", "К 456 МН 99"};
        row("from only") << "" << QDate(2024, 6, 1) << QDate() << QStringList {"Е001ХТ50", "ЖД123"};
        row("to only, the whole last day")
            << "" << QDate() << QDate(2024, 3, 1) << QStringList {"А123ВС77"};
        row("text and dates") << "a123" << QDate(2024, 5, 1) << QDate(2024, 12, 31)
                              << QStringList {"a123bc77"};
        row("range with nothing in it")
            << "" << QDate(2023, 1, 1) << QDate(2023, 12, 31) << QStringList {};
        // Typed with the other layout switched on: what the intended text finds.
        const QStringList a123 {"А123ВС77", "a123bc77"};
        row("plate typed on QWERTY for ЙЦУКЕН") << "f123dc" << QDate() << QDate() << a123;
        row("plate typed on ЙЦУКЕН for QWERTY") << "ф123ис" << QDate() << QDate() << a123;
        row("plate with Shift on QWERTY") << "F123DC77" << QDate() << QDate() << a123;
        row("plate half on each layout") << "f123ВС" << QDate() << QDate() << a123;
        row("non-twin plate letters on QWERTY")
            << ";l123" << QDate() << QDate() << QStringList {"ЖД123"};
        row("car on QWERTY") << "ajhl" << QDate() << QDate() << QStringList {"Е001ХТ50"};
        row("injector on ЙЦУКЕН") << "вулф" << QDate() << QDate() << QStringList {"К 456 МН 99"};
        row("injector with Shift on ЙЦУКЕН")
            << "Ышуьуты" << QDate() << QDate() << QStringList {"К 456 МН 99"};
        row("one word right, one on the other layout")
            << "kia yjvthf" << QDate() << QDate() << QStringList {""};
        row("ё on QWERTY's back-tick key") << "`krf" << QDate() << QDate() << QStringList {"ЖД123"};
        row("comment words on QWERTY")
            << "xbcnrf" << QDate() << QDate() << QStringList {"А123ВС77", "a123bc77"};
        row("other layout and dates")
            << "f123" << QDate(2024, 5, 1) << QDate() << QStringList {"a123bc77"};
        // The byte between keys in memory, pasted: it matches nowhere.
        row("key end alone") << QString(QChar(0x01)) << QDate() << QDate() << QStringList {};
        row("plate end and key end")
            << QStringLiteral("77\x01") << QDate() << QDate() << QStringList {};
        row("key end and plate start")
            << QStringLiteral("\x01К") << QDate() << QDate() << QStringList {};
        row("comment end and key end")
            << QStringLiteral("3\x01") << QDate() << QDate() << QStringList {};
        row("word, then key end as a word")
            << QStringLiteral("чистка \x01") << QDate() << QDate() << QStringList {};
        row("key end with dates") << QStringLiteral("\x01") << QDate(2024, 1, 1)
                                  << QDate(2024, 12, 31) << QStringList {};
    }
}

void ClientFindTest::search()
{
    QFETCH(bool, indexed);
    QFETCH(QString, text);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, found);
    StoreFixture fx;
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    // A server base has no index table: both kinds of rows ask it the same.
    if (!indexed && !fx.onServer())
        dropIndex(*t);
    ClientFind find(*t);
    QCOMPARE(find.hasIndex(), indexed && !fx.onServer());
    QCOMPARE(plates(*t, find.rowIds({text, from, to})), found);
}

void ClientFindTest::indexFollowsEveryWrite()
{
    StoreFixture fx;
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    ClientFind find(*t);
    t->setRecNo(4);
    t->Edit();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("М777ММ"));
    t->FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("Новый клапан"));
    t->Post();
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("m777")})), QStringList {"М777ММ"});
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("клапан")})), QStringList {"М777ММ"});
    QVERIFY(find.rowIds({QStringLiteral("e001")}).empty());
    t->Delete();
    QVERIFY(find.rowIds({QStringLiteral("m777")}).empty());
    if (fx.onServer())
        return; // no index table there: the keys are made from the records
    QSqlQuery q(fx.session.database());
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ")
                + TableSql(*t).name(QStringLiteral("ot_klient_find")))
        && q.next());
    QCOMPARE(q.value(0).toInt(), t->recordCount());
}

void ClientFindTest::olderBaseGetsItsIndex()
{
    StoreFixture fx;
    if (fx.onServer())
        QSKIP("a server base keeps no index table of the search");
    {
        auto t = fx.open(QStringLiteral("ot_klient.DB"));
        fill(*t);
        dropIndex(*t);
    }
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    ClientFind find(*t);
    QVERIFY(!find.hasIndex());
    QVERIFY(find.ensureIndex());
    QVERIFY(ClientFind(*t).hasIndex());
    // Filled from the records already there, keys and all.
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("a123bc")})),
        (QStringList {"А123ВС77", "a123bc77"}));
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("форд")})), QStringList {"Е001ХТ50"});
}

// The index of an older base made aside, in slices, while this program posts: the search is
// not ready until it is done, then finds the records as they are, those changed and added
// meanwhile among them (the triggers keep the new index from its first step).
void ClientFindTest::olderBaseGetsItsIndexAside()
{
    StoreFixture fx;
    if (fx.onServer())
        QSKIP("a server base keeps no index table of the search");
    constexpr int Many = 3 * ClientIndexBuild::SliceRows + 7;
    {
        auto t = fx.open(QStringLiteral("ot_klient.DB"));
        fill(*t);
        dropIndex(*t);
    }
    QVERIFY(fx.withConnection("ot_klient.DB", [](QSqlDatabase& db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM s WHERE i < %1) INSERT INTO ot_klient (NrAvto, Car) "
                                      "SELECT 'Т' || i || 'ТТ', 'Нива' FROM s")
                           .arg(Many)));
    }));
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    ClientFind find(*t);
    QSignalSpy ready(&find, &ClientFind::indexReady);
    auto build = std::make_unique<ClientIndexBuild>(t->filePath());
    QVERIFY(!find.ready());
    QVERIFY(!find.hasIndex());
    QVERIFY(find.rowIds({QStringLiteral("a123bc")}).empty());
    // Posted while it is made: the first record changed, a new one added.
    t->First();
    t->Edit();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("М777ММ"));
    t->Post();
    t->Insert();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("Р555РР"));
    t->Post();
    QVERIFY(ready.wait(60000));
    QVERIFY(find.ready());
    QVERIFY(find.hasIndex());
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("a123bc")})), QStringList {"a123bc77"});
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("m777")})), QStringList {"М777ММ"});
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("p555")})), QStringList {"Р555РР"});
    QCOMPARE(find.rowIds({QStringLiteral("нива")}).size(), std::size_t(Many));
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("t%1tt").arg(Many)})),
        QStringList {QStringLiteral("Т%1ТТ").arg(Many)});
    // The index as the one a new base has: one key per record.
    QSqlQuery q(fx.session.database());
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ") + TableSql(*t).name("ot_klient_find")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), t->recordCount());
}

// Another program writes the client file (a base folder has no notices): the search's keys
// follow the records the file's log names, without reading every key again; once the log no
// longer reaches back to the keys read (more changes than it keeps), or a base has no log,
// every key is read again. Either way the search finds what is stored.
void ClientFindTest::anotherProgramsWritesComeFromTheLog_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("withLog");
    QTest::addColumn<int>("wholeReads");
    QTest::newRow("a few") << 3 << true << 0;
    QTest::newRow("as many as the log keeps") << ClientIndex::LogRows << true << 0;
    QTest::newRow("more than the log keeps") << ClientIndex::LogRows + 1 << true << 1;
    QTest::newRow("a base without the log") << 1 << false << 1;
}

void ClientFindTest::anotherProgramsWritesComeFromTheLog()
{
    QFETCH(int, changes);
    QFETCH(bool, withLog);
    QFETCH(int, wholeReads);
    StoreFixture fx;
    if (fx.onServer())
        QSKIP("a server base tells its changes by notices");
    const auto sql = [&](const QString& statement) {
        return fx.withConnection("ot_klient.DB", [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
        });
    };
    {
        auto t = fx.open(QStringLiteral("ot_klient.DB"));
        fill(*t);
    }
    if (!withLog)
        for (const char* what :
            {"TRIGGER ot_klient_find_log_insert", "TRIGGER ot_klient_find_log_update",
                "TRIGGER ot_klient_find_log_delete", "TABLE ot_klient_find_log"})
            QVERIFY(sql(QStringLiteral("DROP ") + QLatin1String(what)));
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    ClientFind find(*t);
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("e001")})), QStringList {"Е001ХТ50"});
    const int reads = find.wholeReads();
    // The plate changed, then (past the first change) a new record written that many times.
    QVERIFY(sql(QStringLiteral("UPDATE ot_klient SET NrAvto = 'Х001ХХ' WHERE NrAvto = "
                               "'Е001ХТ50'")));
    if (changes > 1)
        QVERIFY(sql(QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                   "s WHERE i < %1) INSERT INTO ot_klient (NrAvto) SELECT 'Ф' || "
                                   "i || 'ФФ' FROM s")
                        .arg(changes - 1)));
    QVERIFY(find.rowIds({QStringLiteral("e001")}).empty());
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("x001")})), QStringList {"Х001ХХ"});
    if (changes > 1)
        QCOMPARE(find.rowIds({QStringLiteral("ф%1фф").arg(changes - 1)}).size(), std::size_t(1));
    QCOMPARE(find.wholeReads(), reads + wholeReads);
}

void ClientFindTest::filterNarrowsTheCursor()
{
    StoreFixture fx;
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    ClientFind find(*t);
    t->setRecNo(2);
    int filtered = 0;
    connect(t.get(), &Table::afterFilter, this, [&] { ++filtered; });
    t->setRowFilter(find.rowIds({QStringLiteral("a123")}));
    QCOMPARE(filtered, 1);
    QVERIFY(t->isFiltered());
    QCOMPARE(t->recordCount(), 2);
    QCOMPARE(t->unfilteredCount(), 6);
    // The current row is kept, at its place in the narrowed list.
    QCOMPARE(t->recNo(), 2);
    QCOMPARE(t->FieldByName(QStringLiteral("NrAvto")).AsString(), QStringLiteral("a123bc77"));
    QCOMPARE(listed(*t), (QStringList {"А123ВС77", "a123bc77"}));
    t->setRecNo(3); // not in the list: nothing happens
    QCOMPARE(t->recNo(), 2);
    // A row that is not kept: the cursor goes to the first.
    t->setRowFilter(find.rowIds({QStringLiteral("kia")}));
    QCOMPARE(t->recNo(), 1);
    QCOMPARE(listed(*t), (QStringList {"К 456 МН 99", ""}));
    t->setRowFilter({999, -1});
    QCOMPARE(t->recordCount(), 0);
    QVERIFY(t->eof());
    QCOMPARE(t->recNo(), 0);
}

void ClientFindTest::filterClearReturnsToRow()
{
    StoreFixture fx;
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    ClientFind find(*t);
    t->setRecNo(5);
    t->setRowFilter(find.rowIds({QStringLiteral("a123")}));
    t->setRowFilter(find.rowIds({QStringLiteral("a12")})); // a keystroke later
    t->setRecNo(2);
    t->clearRowFilter();
    QVERIFY(!t->isFiltered());
    QCOMPARE(t->recordCount(), 6);
    QCOMPARE(t->recNo(), 5); // the row before the search
    t->setRowFilter(find.rowIds({QStringLiteral("a123")}));
    t->setRecNo(2);
    t->clearRowFilter(Table::FilterExit::KeepRow);
    QCOMPARE(t->recNo(), 2);
    // The row the search started on was deleted: the cursor keeps its row.
    t->setRecNo(6);
    t->setRowFilter(find.rowIds({QStringLiteral("номера")}));
    t->Delete();
    t->setRowFilter(find.rowIds({QStringLiteral("a123")}));
    t->setRecNo(2);
    t->clearRowFilter();
    QCOMPARE(t->recordCount(), 5);
    QCOMPARE(t->recNo(), 2);
}

void ClientFindTest::recordOperationsOnFilteredList()
{
    StoreFixture fx;
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    ClientFind find(*t);
    t->setRowFilter(find.rowIds({QStringLiteral("kia")}));
    QCOMPARE(t->recordCount(), 2);
    // Edit and post: the row stays in the list even when it no longer matches.
    t->setRecNo(1);
    t->Edit();
    t->FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Hyundai Solaris"));
    t->Post();
    QCOMPARE(t->recordCount(), 2);
    QCOMPARE(t->FieldByName(QStringLiteral("Car")).AsString(), QStringLiteral("Hyundai Solaris"));
    // An insert joins the list and is current; it is the last record of the whole list too.
    t->Insert();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("Н001НН"));
    t->Post();
    QCOMPARE(t->recordCount(), 3);
    QCOMPARE(t->recNo(), 3);
    QCOMPARE(t->unfilteredCount(), 7);
    QCOMPARE(t->FieldByName(QStringLiteral("NrAvto")).AsString(), QStringLiteral("Н001НН"));
    // Leaving a changed row by a new filter stores it, as any move does.
    t->Edit();
    t->FieldByName(QStringLiteral("Odometr")).setAsString(QStringLiteral("1234"));
    t->setRowFilter(find.rowIds({QStringLiteral("н001")}));
    QCOMPARE(t->recordCount(), 1);
    QCOMPARE(t->FieldByName(QStringLiteral("Odometr")).AsString(), QStringLiteral("1234"));
    // Delete on the filtered list takes the record out of both lists.
    t->Delete();
    QCOMPARE(t->recordCount(), 0);
    t->clearRowFilter(Table::FilterExit::KeepRow);
    QCOMPARE(t->recordCount(), 6);
    QVERIFY(!listed(*t).contains(QStringLiteral("Н001НН")));
    QVERIFY(listed(*t).contains(QStringLiteral("К 456 МН 99")));
    // Closing drops the filter.
    t->setRowFilter(find.rowIds({QStringLiteral("kia")}));
    t->Close();
    t->Open();
    QVERIFY(!t->isFiltered());
    QCOMPARE(t->recordCount(), 6);
}

void ClientFindTest::earlierVisits()
{
    StoreFixture fx;
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    // A third visit of the same car, typed in yet another way.
    t->Insert();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A 123 BC 77"));
    t->FieldByName(QStringLiteral("Injector")).setAsString(QStringLiteral("Bosch new"));
    t->FieldByName(QStringLiteral("Odometr")).setAsString(QStringLiteral("65000"));
    t->FieldByName(QStringLiteral("Date"))
        .setAsDateTime(QDateTime(QDate(2024, 9, 1), QTime(12, 0)));
    t->Post();
    for (bool indexed : {true, false}) {
        if (!indexed && !fx.onServer())
            dropIndex(*t);
        ClientFind find(*t);
        t->setRecNo(7);
        const auto visits = find.earlierVisits();
        QCOMPARE(int(visits.size()), 2);
        QCOMPARE(find.earlierVisitCount(), 2);
        QCOMPARE(visits[0].date, QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
        QCOMPARE(visits[0].before[0], 101);
        QCOMPARE(visits[0].injector, QStringLiteral("Bosch 0280158"));
        QCOMPARE(visits[1].date, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        QCOMPARE(visits[1].before[0], 100);
        QVERIFY(t->locate(visits[1].rowId));
        QCOMPARE(t->recNo(), 1);
        QCOMPARE(find.earlierVisitCount(), 0); // the first visit has none before it
        t->setRecNo(3);
        QCOMPARE(find.earlierVisitCount(), 0); // another car
        t->setRecNo(6);
        QCOMPARE(find.earlierVisitCount(), 0); // no plate, no date
    }
}

namespace {

// The search's answer as plates, for the cases below.
QStringList found(ClientFind& find, Table& t, const QString& text)
{
    return plates(t, find.rowIds({text, {}, {}}));
}

QSqlDatabase otherConnection(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    db.setDatabaseName(file);
    return db;
}

} // namespace

void ClientFindTest::longTextsKeyedByTheirHead_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::newRow("index") << true;
    QTest::newRow("records") << false;
}

// A plate longer than a line (a damaged record) is no plate: no earlier visits, though another
// record holds the same; a long car or injector name is keyed by its first LineChars
// characters, as the plate is, so what stands beyond them is not found.
void ClientFindTest::longTextsKeyedByTheirHead()
{
    QFETCH(bool, indexed);
    StoreFixture fx;
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    const QString longPlate = QStringLiteral("Р555РР") + QString(TextLimits::OneLine, u'7');
    const QString longCar
        = QStringLiteral("Lada ") + QString(ClientIndex::LineChars, u'z') + QStringLiteral(" Niva");
    for (const char* date : {"2024-07-01T10:00:00", "2024-08-01T10:00:00"}) {
        t->Insert();
        t->FieldByName(QStringLiteral("NrAvto")).setAsString(longPlate);
        t->FieldByName(QStringLiteral("Car")).setAsString(longCar);
        t->FieldByName(QStringLiteral("Injector")).setAsString(longCar);
        t->FieldByName(QStringLiteral("Date"))
            .setAsDateTime(QDateTime::fromString(QLatin1String(date), Qt::ISODate));
        t->Post();
    }
    if (!indexed && !fx.onServer())
        dropIndex(*t);
    ClientFind find(*t);
    t->setRecNo(8);
    QCOMPARE(find.earlierVisitCount(), 0);
    QVERIFY(find.earlierVisits().empty());
    QCOMPARE(found(find, *t, QStringLiteral("p555pp777")), QStringList(2, longPlate));
    QCOMPARE(found(find, *t, QStringLiteral("lada zzz")), QStringList(2, longPlate));
    QCOMPARE(found(find, *t, QStringLiteral("niva")), QStringList());
    // A plate one line long is still one.
    t->setRecNo(7);
    t->Edit();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(longPlate.left(TextLimits::OneLine));
    t->Post();
    t->setRecNo(8);
    t->Edit();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(longPlate.left(TextLimits::OneLine));
    t->Post();
    QCOMPARE(find.earlierVisitCount(), 1);
}

// After the first read, what this program stores changes one key: the answers follow every
// insert, change and delete, and nothing is read whole again, also when another table is
// posted. A write by another program reads them again where the file keeps no log of changes.
void ClientFindTest::keysFollowEachPost_data()
{
    QTest::addColumn<bool>("withIndex");
    QTest::newRow("index") << true;
    QTest::newRow("records only") << false;
}

void ClientFindTest::keysFollowEachPost()
{
    QFETCH(bool, withIndex);
    StoreFixture f;
    auto t = f.open(QStringLiteral("ot_klient.DB"));
    auto cars = f.open(QStringLiteral("ot_car.DB"));
    fill(*t);
    if (!withIndex && !f.onServer())
        dropIndex(*t);
    ClientFind find(*t);
    QCOMPARE(found(find, *t, "a123"), QStringList({"А123ВС77", "a123bc77"}));
    QCOMPARE(find.wholeReads(), 1);

    // A changed plate: found by the new one, no longer by the old.
    t->setRecNo(3);
    t->Edit();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("А777АА"));
    t->Post();
    QCOMPARE(found(find, *t, "k456"), QStringList());
    QCOMPARE(found(find, *t, "a777"), QStringList({"А777АА"}));
    // A change of flows only leaves the key.
    t->Edit();
    t->FieldByName(QStringLiteral("PhA_2")).setAsInteger(55);
    t->Post();
    QCOMPARE(found(find, *t, "a777"), QStringList({"А777АА"}));
    // A new record, found in its place among the others.
    t->Insert();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123XX"));
    t->Post();
    QCOMPARE(found(find, *t, "a123"), QStringList({"А123ВС77", "a123bc77", "A123XX"}));
    // The words key too.
    QCOMPARE(found(find, *t, "rio"), QStringList({"А777АА", ""}));
    // A deleted record is gone.
    QVERIFY(t->locate(find.rowIds({"a123bc", {}, {}})[1]));
    t->Delete();
    QCOMPARE(found(find, *t, "a123"), QStringList({"А123ВС77", "A123XX"}));
    // The empty search lists every live record once, in record order.
    QCOMPARE(plates(*t, find.rowIds({})).size(), t->recordCount());
    const std::vector<qint64> all = find.rowIds({});
    QVERIFY(std::is_sorted(all.begin(), all.end()));
    // Another table's post costs nothing here.
    cars->Insert();
    cars->fields(0).setAsString(QStringLiteral("Lada Niva"));
    cars->Post();
    QCOMPARE(found(find, *t, "a777"), QStringList({"А777АА"}));
    QCOMPARE(find.wholeReads(), 1);
    // On a server another station's write comes as the table's rows read again (tst_stations).
    if (f.onServer())
        return;

    // Another program's write: its record is found, the keys read again only without the
    // index (whose log names the record changed: anotherProgramsWritesComeFromTheLog).
    {
        QSqlDatabase db = otherConnection(t->filePath());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(
            q.exec(QStringLiteral("UPDATE ot_klient SET NrAvto='В555ВВ' WHERE NrAvto='А777АА'")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QCOMPARE(found(find, *t, "b555"), QStringList({"В555ВВ"}));
    QCOMPARE(find.wholeReads(), withIndex ? 1 : 2);
}

// Read aside when the table opens (from the file, or on a connection of the thread's own to the
// server): the first search finds the keys in memory, and what was stored meanwhile is in them.
void ClientFindTest::keysReadAside()
{
    StoreFixture f;
    auto t = f.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    ClientFind find(*t);
    find.loadKeysAside();
    // Stored while the keys may still be read: noted, read again when they are taken.
    t->setRecNo(1);
    t->Edit();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("Н100НН"));
    t->Post();
    t->Insert();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123ZZ"));
    t->Post();
    find.takeKeys();
    QVERIFY(find.keysLoaded());
    QCOMPARE(found(find, *t, "a123"), QStringList({"a123bc77", "A123ZZ"}));
    QCOMPARE(found(find, *t, "h100"), QStringList({"Н100НН"}));
    QCOMPARE(find.wholeReads(), 0);
    // Asked again while loaded: nothing new is started.
    find.loadKeysAside();
    QCOMPARE(found(find, *t, "ж"), QStringList({"ЖД123"}));
    QCOMPARE(find.wholeReads(), 0);
    // Reopened: forgotten, and a read aside stopped half way leaves nothing behind.
    find.loadKeysAside();
    find.forget();
    QVERIFY(!find.keysLoaded());
    QCOMPARE(found(find, *t, "a123"), QStringList({"a123bc77", "A123ZZ"}));
    QCOMPARE(find.wholeReads(), 1);
}

// The count the client tab shows at every move never waits: a folder answers from its index,
// a server base from the keys in memory, read aside when they are not (yet) there, the count
// following when they arrive. Another station's write (its rows read again) reads them aside
// once more.
void ClientFindTest::earlierCountAtHand()
{
    StoreFixture fx;
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    t->Insert();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A 123 BC 77"));
    t->FieldByName(QStringLiteral("Date"))
        .setAsDateTime(QDateTime(QDate(2024, 9, 1), QTime(12, 0)));
    t->Post();
    ClientFind find(*t);
    int arrived = 0;
    QObject::connect(&find, &ClientFind::keysArrived, [&] { ++arrived; });
    const auto arrival
        = [&](int n) { return orvex::test::runUntil([&] { return arrived == n; }, 10000); };
    t->setRecNo(7);
    if (!fx.onServer()) {
        QCOMPARE(find.earlierVisitCountAtHand(), std::optional<int>(2));
        QVERIFY(!find.keysLoaded());
        return;
    }
    QCOMPARE(find.earlierVisitCountAtHand(), std::nullopt);
    QCOMPARE(find.earlierVisitCountAtHand(), std::nullopt); // asked again: the same read
    QVERIFY(arrival(1));
    QCOMPARE(find.earlierVisitCountAtHand(), std::optional<int>(2));
    t->setRecNo(1);
    QCOMPARE(find.earlierVisitCountAtHand(), std::optional<int>(0));
    QCOMPARE(find.wholeReads(), 0);

    t->Close();
    t->Open();
    t->setRecNo(7);
    QCOMPARE(find.earlierVisitCountAtHand(), std::nullopt);
    QVERIFY(arrival(2));
    QCOMPARE(find.earlierVisitCountAtHand(), std::optional<int>(2));
    // A read stopped half way (the table opened anew) says nothing when it ends.
    t->Close();
    t->Open();
    QCOMPARE(find.earlierVisitCountAtHand(), std::nullopt);
    find.forget();
    QCoreApplication::sendPostedEvents(); // the stopped read has ended: its notice, if any, is here
    QCOMPARE(arrived, 2);
    QCOMPARE(find.wholeReads(), 0);

    // A read aside that brings nothing (here the table gone from under it) is not started again
    // at every move: a search or a reopening tries again.
    QVERIFY(serverAdminExec(QStringLiteral("ALTER TABLE %1.ot_klient RENAME TO ot_klient_gone")
                                .arg(fx.scratch->schema)));
    QCOMPARE(find.earlierVisitCountAtHand(), std::nullopt);
    QVERIFY(arrival(3));
    QCOMPARE(find.earlierVisitCountAtHand(), std::nullopt);
    QCOMPARE(find.earlierVisitCountAtHand(), std::nullopt);
    find.takeKeys(); // any read started would end here, and its notice be posted
    QCoreApplication::sendPostedEvents();
    QCOMPARE(arrived, 3);
    QVERIFY(!find.keysLoaded());
}

// So many changes that the old keys are swept out: the answers stay those of the records.
void ClientFindTest::manyChangesStayRight()
{
    StoreFixture f;
    auto t = f.open(QStringLiteral("ot_klient.DB"));
    fill(*t);
    ClientFind find(*t);
    QCOMPARE(found(find, *t, "a123").size(), 2);
    for (int i = 0; i < 120; ++i) {
        t->setRecNo(1 + i % 3);
        t->Edit();
        t->FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("заход %1").arg(i));
        t->Post();
    }
    QCOMPARE(found(find, *t, "заход 119"), QStringList({"К 456 МН 99"}));
    QCOMPARE(found(find, *t, "заход 118"), QStringList({"a123bc77"}));
    QCOMPARE(found(find, *t, "заход 117"), QStringList({"А123ВС77"}));
    QCOMPARE(found(find, *t, "заход 116"), QStringList());
    QCOMPARE(find.rowIds({}).size(), size_t(6));
    QCOMPARE(find.wholeReads(), 1);
}

// An index whose triggers key the whole texts (as made before they took the heads) gets the
// triggers of now at the first opening for writing; the records' keys stay.
void ClientFindTest::olderTriggersAreMadeAnew()
{
    StoreFixture fx;
    if (fx.onServer())
        QSKIP("a server base keeps no index table of the search");
    {
        auto t = fx.open(QStringLiteral("ot_klient.DB"));
        fill(*t);
        QSqlQuery q(t->session().database());
        const QString master = TableSql(*t).name(QStringLiteral("sqlite_master"));
        QVERIFY(
            q.exec(QStringLiteral("SELECT name, sql FROM %1 WHERE name IN ('ot_klient_find_insert',"
                                  "'ot_klient_find_update','ot_klient_find_delete')")
                       .arg(master)));
        QStringList names, older;
        while (q.next()) {
            names << q.value(0).toString();
            QString sql = q.value(1).toString();
            for (const char* f : {"NrAvto", "Car", "Injector"})
                sql.replace(QStringLiteral("substr(new.\"%1\",1,%2)")
                                .arg(QLatin1String(f))
                                .arg(ClientIndex::LineChars),
                    QStringLiteral("new.\"%1\"").arg(QLatin1String(f)));
            older << sql;
        }
        QCOMPARE(names.size(), 3);
        QVERIFY(!older.join(u' ').contains(QStringLiteral("substr(new.\"NrAvto\"")));
        for (qsizetype i = 0; i < names.size(); ++i) {
            QVERIFY(q.exec(QStringLiteral("DROP TRIGGER ") + TableSql(*t).name(names[i])));
            // Made in the table's own file (its alias), as the index was.
            const QString alias = TableSql(*t).name(names[i]).section(u'.', 0, 0);
            QVERIFY2(q.exec(older[i].replace(QStringLiteral("CREATE TRIGGER \""),
                         QStringLiteral("CREATE TRIGGER %1.\"").arg(alias))),
                qPrintable(q.lastError().text()));
        }
    }
    auto t = fx.open(QStringLiteral("ot_klient.DB"));
    ClientFind find(*t);
    QVERIFY(find.ensureIndex());
    t->Insert();
    t->FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("Т100ТТ"));
    t->FieldByName(QStringLiteral("Car"))
        .setAsString(QString(ClientIndex::LineChars, u'z') + QStringLiteral(" Niva"));
    t->Post();
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("niva")})), QStringList {});
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("zzz")})), QStringList {"Т100ТТ"});
    QCOMPARE(plates(*t, find.rowIds({QStringLiteral("a123bc")})),
        (QStringList {"А123ВС77", "a123bc77"}));
}

QTEST_GUILESS_MAIN(ClientFindTest)
// The keys' trigrams answer as one pass over every key does, fragment by fragment: values that
// many records share, a value too long to be split (looked at whole), empty ones, fragments of
// one, two and three bytes (the last through the trigrams), one cut through a Cyrillic letter's
// bytes, and after records changed (their old keys dead) and the keys were swept.
void ClientFindTest::keyIndexFindsWhatAScanFinds_data()
{
    QTest::addColumn<QString>("needle");
    for (const char* n : {"а", "к1", "к12", "a12", "12", "77", "чист", "течь форс", "ходовая",
             "зазор", "и конец", "q", "", "ё", "мн 9", "abc"})
        QTest::addRow("%s", n) << QString::fromUtf8(n);
    // The second byte of «ч» and the first of «и»: no text typed, but still a fragment of bytes.
    QTest::newRow("cut through a letter") << QString::fromLatin1("\x87\xd0\xb8");
}

void ClientFindTest::keyIndexFindsWhatAScanFinds()
{
    QFETCH(QString, needle);
    const std::string fragment
        = needle.startsWith(QChar(0x87)) ? needle.toLatin1().toStdString() : needle.toStdString();
    const std::string longComment = std::string(ClientKeyIndex::LongKey, 'x') + " ходовая зазор";
    ClientKeys k;
    const char* const plates[] = {"а123вс77", "к456мн99", "а123вс77", "", "к12", "ёж1"};
    const std::string words[]
        = {"lada чистка", "kia течь форсунки", "lada чистка", "", longComment, "газель и конец"};
    for (int i = 0; i < 600; ++i)
        k.append(i + 1, plates[i % 6], words[i % 6], -1);
    k.ordered = k.ids.size();
    const auto agree = [&] {
        QCOMPARE(k.platesHolding(fragment), ClientKeyText::scan(k.plates, k.plateEnd, fragment));
        QCOMPARE(k.wordsHolding(fragment), ClientKeyText::scan(k.words, k.wordsEnd, fragment));
    };
    agree();
    // Changed records: the old key marked dead stays (the search skips it), the new one last.
    for (size_t r = 0; r < 100; r += 3) {
        k.dead[r] = 1;
        ++k.deadCount;
        k.append(k.ids[r], "а999аа", "новый зазор", -1);
    }
    agree();
    k.compact();
    QCOMPARE(k.ids.size(), std::size_t(600));
    agree();
}

#include "tst_client_find.moc"
