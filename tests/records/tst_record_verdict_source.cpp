/*
 * Checks how the input of a verdict is read from stored records: a client's figures, the etalon
 * picked for it, the norms in force and the etalon's own figures. Each test runs on tables that
 * init() has just opened, adds rows with addClient() and addEtalon(), and reads them back through
 * RecordVerdictSource, either by its static readers or by judgedNow(). Etalons go in before the
 * client where the client row must carry an etalon's Nr. Two tests pass the input on to
 * judgeRecord(), to see that the stored values lead to the right grades and notes.
 */
#include "StoreFixture.h"
#include "records/NormsBook.h"
#include "records/RecordVerdictSource.h"
#include "store/Field.h"
#include "store/GraphBlob.h"
#include "store/Table.h"
#include "verdict/Verdict.h"

#include <QTest>

#include <memory>
#include <vector>

using namespace orvex;

namespace {

// A client record's figures as the table stores them; NaN: leave the field empty.
struct ClientRow
{
    QString injector = QStringLiteral("Bosch 0280");
    int injType = 0; // 0: leave empty
    int etalonNr = 0; // 0: leave empty
    std::array<double, VerdictInjectors> rx {14, 14, 14, 14, 14, 14};
    // Held as doubles although a flow is read back as an int, so that None can mark an empty cell;
    // setOrClear() casts to int where the field is an integer one.
    std::array<double, VerdictInjectors> before {100, 100, 100, 100, 100, 100};
};

// Stands for "no value" because 0 cannot: a stored 0 is itself one of the cases tested.
constexpr double None = std::numeric_limits<double>::quiet_NaN();

void setOrClear(Field& f, double v)
{
    // Has to come first: casting NaN to int is undefined. Comparing with None would not work
    // either, since NaN is unequal even to itself.
    if (std::isnan(v))
        f.Clear();
    else if (f.dataType() == FieldType::Integer)
        f.setAsInteger(int(v));
    else
        f.setAsFloat(v);
}

} // namespace

class TestRecordVerdictSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_TEST_ENGINE(); }
    void init();
    void cleanup();
    void figuresAsStored();
    void etalonChoice_data();
    void etalonChoice();
    void etalonCursorStays();
    void normsOfTheTypeAndTheEtalon_data();
    void normsOfTheTypeAndTheEtalon();
    void etalonFigures();
    void noCurrentEtalon();

private:
    // Declared ahead of the tables and the book, so it is destroyed after them even when cleanup()
    // has not run.
    std::unique_ptr<StoreFixture> base;
    std::unique_ptr<Table> clients;
    std::unique_ptr<Table> etalons;
    std::unique_ptr<Table> normsTable;
    std::unique_ptr<NormsBook> book;

    void addClient(const ClientRow& row);
    // Returns the new row's Nr, for use as a client's EtalonNr or with etalonByNr(). With the
    // defaults, the nominal flow is cleared and NormsOwn is not touched.
    int addEtalon(const QString& injector, int type, double rx, double flowNom = None,
        const QString& own = {});
    // Makes a new source on each call, over the client row that is current at that moment.
    VerdictInput judgedNow() { return RecordVerdictSource(*clients, *etalons, *book).current(); }
};

void TestRecordVerdictSource::init()
{
    // A new fixture for each test and each data row: the "no etalons" row and noCurrentEtalon()
    // count on the etalon table starting empty.
    base = std::make_unique<StoreFixture>();
    clients = base->open(QStringLiteral("ot_klient.DB"));
    etalons = base->open(QStringLiteral("ot_etalon.db"));
    normsTable = base->open(QStringLiteral("ot_norms.DB"));
    book = std::make_unique<NormsBook>(*normsTable);
}

void TestRecordVerdictSource::cleanup()
{
    // Reverse order of init(): the book goes before the table it was made from, and the tables
    // before the fixture that opened them.
    book.reset();
    normsTable.reset();
    etalons.reset();
    clients.reset();
    base.reset();
}

void TestRecordVerdictSource::addClient(const ClientRow& row)
{
    clients->Insert();
    clients->FieldByName(QStringLiteral("Injector")).setAsString(row.injector);
    if (row.injType)
        clients->FieldByName(QStringLiteral("InjType")).setAsInteger(row.injType);
    if (row.etalonNr)
        clients->FieldByName(QStringLiteral("EtalonNr")).setAsInteger(row.etalonNr);
    // Field names count from 1 and the arrays from 0: k = 1 writes rx[0] to Rx1 and before[0] to
    // PhA_1.
    for (int k = 1; k <= VerdictInjectors; ++k) {
        setOrClear(clients->FieldByName(QStringLiteral("Rx%1").arg(k)), row.rx[std::size_t(k - 1)]);
        setOrClear(
            clients->FieldByName(QStringLiteral("PhA_%1").arg(k)), row.before[std::size_t(k - 1)]);
    }
    // The tests rely on the posted row staying current, as judgedNow() is not told which client to
    // read.
    clients->Post();
}

int TestRecordVerdictSource::addEtalon(
    const QString& injector, int type, double rx, double flowNom, const QString& own)
{
    etalons->Insert();
    etalons->FieldByName(QStringLiteral("Injector")).setAsString(injector);
    etalons->FieldByName(QStringLiteral("InjType")).setAsInteger(type);
    setOrClear(etalons->FieldByName(QStringLiteral("Rx")), rx);
    setOrClear(etalons->FieldByName(QStringLiteral("FlowNom")), flowNom);
    if (!own.isEmpty())
        etalons->FieldByName(QStringLiteral("NormsOwn")).setAsString(own);
    // x falls from 0.9 to 0.7 on purpose of no sorting: etalonFigures() expects y back as 2.0,
    // 1.5, 1.0, in the order written.
    const std::vector<double> x {0.9, 0.8, 0.7};
    const std::vector<double> y {2.0, 1.5, 1.0};
    GraphBlob::write(*etalons, QStringLiteral("DataTx"), x, y);
    etalons->Post();
    // Nothing here sets Nr, so it is read back only once the row is posted.
    return etalons->FieldByName(QStringLiteral("Nr")).AsInteger();
}

// What the table stores is what the verdict gets: an Rx of 0 or none is no reading, a stored
// flow of 0 is read as stored (the verdict takes it for no figure), none is none; a damaged curve
// is none.
void TestRecordVerdictSource::figuresAsStored()
{
    // The first three injectors carry the cases: a normal reading, a stored 0 and an empty cell.
    // The other three are ordinary, so the second one's missing resistance stands out.
    ClientRow row;
    row.rx = {14.2, 0, None, 13.9, 14, 14};
    row.before = {100, 0, None, 98, 101, 99};
    addClient(row);
    // addClient() has already posted the row, so it must be put back into editing before the
    // curves and eye checks are written.
    clients->Edit();
    const std::vector<double> x {0.1, 0.2};
    const std::vector<double> y {1.0, 1.1};
    // One kind for injector 1 and the other for injector 2, so a reader that mixes up kinds or
    // injectors fails: f[0].gb has to be empty while f[1].gb has points.
    GraphBlob::write(*clients, QStringLiteral("DataTx1"), x, y);
    GraphBlob::write(*clients, QStringLiteral("DataGb2"), x, y);
    // Twelve bytes make one and a half 8-byte doubles, so neither column holds a whole number of
    // values; the curve must come back empty, not cut to one point.
    clients->FieldByName(QStringLiteral("DataTx3_X")).setAsBytes(QByteArray(12, '\1')); // ragged
    clients->FieldByName(QStringLiteral("DataTx3_Y")).setAsBytes(QByteArray(12, '\1'));
    // The codes as the checks below expect them: 2 reads as Fault, 1 as Good, and both 0 and a
    // cell never written as NotChecked.
    clients->FieldByName(QStringLiteral("Leak_1")).setAsInteger(2);
    clients->FieldByName(QStringLiteral("Spray_1")).setAsInteger(1);
    clients->FieldByName(QStringLiteral("Leak_2")).setAsInteger(0);
    clients->Post();

    const auto f = RecordVerdictSource::clientFigures(*clients);
    QCOMPARE(f[0].rx, std::optional<double>(14.2));
    QCOMPARE(f[1].rx, std::nullopt);
    QCOMPARE(f[2].rx, std::nullopt);
    QCOMPARE(f[0].flowBefore, std::optional<int>(100));
    QCOMPARE(f[1].flowBefore, std::optional<int>(0));
    QCOMPARE(f[2].flowBefore, std::nullopt);
    // addClient() writes the flows before cleaning only, so the flow after has to be absent, not
    // 0.
    QCOMPARE(f[0].flowAfter, std::nullopt);
    QCOMPARE(f[0].tx.x, x);
    QCOMPARE(f[0].tx.y, y);
    QVERIFY(f[0].gb.empty());
    QCOMPARE(f[1].gb.y, y);
    QVERIFY(f[2].tx.empty());
    QCOMPARE(f[0].leak, EyeCheck::Fault);
    QCOMPARE(f[0].spray, EyeCheck::Good);
    QCOMPARE(f[1].leak, EyeCheck::NotChecked);
    QCOMPARE(f[3].leak, EyeCheck::NotChecked);

    // Judged: the stored 0 is no flow (earlier versions stored every empty cell so) and, with
    // no reading beside the others, an open coil; the third has nothing stored at all; the
    // first leaks.
    const RecordVerdict v = judgeRecord(judgedNow());
    QCOMPARE(v.injectors[1].figure(Figure::Flow).grade, Grade::NotChecked);
    QCOMPARE(v.injectors[1].figure(Figure::Resistance).mark, QStringLiteral("обрыв"));
    QCOMPARE(v.injectors[2].grade, Grade::NotChecked);
    QCOMPARE(v.injectors[0].grade, Grade::Replace);
    QVERIFY(v.injectors[0].reasons().contains(QStringLiteral("подтекает")));
}

void TestRecordVerdictSource::etalonChoice_data()
{
    QTest::addColumn<QStringList>("etalonNames");
    QTest::addColumn<int>("storedIndex"); // the client's EtalonNr: that etalon's, −1 none, −2 gone
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("chosenIndex"); // −1: none

    // The client's name is "Bosch 0280", which matches index 0. Storing the Nr of index 1
    // therefore shows that a stored number wins over a matching name.
    const QStringList two {"Bosch 0280", "Siemens Deka"};
    QTest::newRow("stored Nr") << two << 1 << int(EtalonChoice::Stored) << 1;
    QTest::newRow("by name, spaces and case aside")
        << QStringList {"Siemens Deka", "  bosch 0280 "} << -1 << int(EtalonChoice::ByName) << 1;
    // An ambiguous name picks nothing, rather than the first match.
    QTest::newRow("by name, two with it: none")
        << QStringList {"Bosch 0280", "Bosch 0280"} << -1 << int(EtalonChoice::None) << -1;
    QTest::newRow("no name matches: none")
        << QStringList {"Siemens Deka", "Keihin"} << -1 << int(EtalonChoice::None) << -1;
    QTest::newRow("stored Nr gone: by name") << two << -2 << int(EtalonChoice::ByName) << 0;
    QTest::newRow("no etalons") << QStringList {} << -1 << int(EtalonChoice::None) << -1;
}

void TestRecordVerdictSource::etalonChoice()
{
    QFETCH(QStringList, etalonNames);
    QFETCH(int, storedIndex);
    QFETCH(int, choice);
    QFETCH(int, chosenIndex);
    std::vector<int> nrs;
    for (const QString& name : etalonNames)
        nrs.push_back(addEtalon(name, 2, 14.5));
    ClientRow row;
    // An index of 0 or more gives that etalon's real Nr; −2 gives 999, a number none of the few
    // rows added here is expected to have; −1 gives 0, which addClient() leaves unwritten.
    row.etalonNr = storedIndex >= 0 ? nrs[std::size_t(storedIndex)] : storedIndex == -2 ? 999 : 0;
    addClient(row);
    const VerdictInput in = judgedNow();
    QCOMPARE(int(in.choice), choice);
    // QCOMPARE leaves the function on a mismatch, so the etalon is dereferenced below only when
    // there is one.
    QCOMPARE(in.etalon.has_value(), chosenIndex >= 0);
    if (chosenIndex >= 0)
        QCOMPARE(in.etalon->nr, nrs[std::size_t(chosenIndex)]);
    const RecordVerdict v = judgeRecord(in);
    // The note has to be there exactly when no etalon was chosen, so both its absence and its
    // presence are checked.
    QCOMPARE(v.notes.contains(QStringLiteral("эталон не выбран")), chosenIndex < 0);
}

// Reading the etalon leaves the etalon tab's cursor where it is, with no event.
void TestRecordVerdictSource::etalonCursorStays()
{
    const int first = addEtalon(QStringLiteral("Bosch 0280"), 2, 14.5);
    addEtalon(QStringLiteral("Siemens Deka"), 2, 14.5);
    addEtalon(QStringLiteral("Keihin"), 2, 14.5);
    // Row 2 is neither the etalon to be read nor the last one added, so a cursor left on either of
    // those would show.
    etalons->setRecNo(2);
    ClientRow row;
    row.etalonNr = first;
    addClient(row);
    // Started only after the rows are added and the cursor is set, so that the log holds just what
    // the reading itself causes.
    EventLog log(*etalons);
    const VerdictInput in = judgedNow();
    QCOMPARE(in.etalon->nr, first);
    QCOMPARE(etalons->recNo(), 2);
    QCOMPARE(etalons->FieldByName(QStringLiteral("Injector")).AsString(),
        QStringLiteral("Siemens Deka"));
    QVERIFY(log.take().isEmpty());
}

void TestRecordVerdictSource::normsOfTheTypeAndTheEtalon_data()
{
    QTest::addColumn<int>("clientType");
    QTest::addColumn<int>("etalonType");
    QTest::addColumn<QString>("etalonName");
    QTest::addColumn<QString>("own");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("rxMax");
    QTest::addColumn<int>("source");

    const int rule = int(NormSource::WorkshopRule);
    const int own = int(NormSource::Etalon);
    const int workshop = int(NormSource::Workshop);
    // The client's type 1 wins over the etalon's 2, so the 18 that the test stores for petrol
    // (type 2) must not appear.
    QTest::newRow("client's type") << 1 << 2 << "Bosch 0280"
                                   << "" << 1 << 3.5 << rule;
    QTest::newRow("unknown: the etalon's") << 0 << 2 << "Bosch 0280"
                                           << "" << 2 << 18.0 << workshop;
    QTest::newRow("the etalon's override") << 2 << 2 << "Bosch 0280"
                                           << "RxMax=16.5" << 2 << 16.5 << own;
    // The etalon is still linked by its Nr, but its type 1 differs from the client's 2, so its
    // 16.5 is passed over for the workshop's 18.
    QTest::newRow("another type's etalon: no override") << 2 << 1 << "Bosch 0280"
                                                        << "RxMax=16.5" << 2 << 18.0 << workshop;
    // The link by Nr alone is not enough to lend a type: the names differ, so the type stays 0 and
    // RxMax is 0.
    QTest::newRow("another name's etalon, type unknown: not its type")
        << 0 << 2 << "Keihin"
        << "RxMax=16.5" << 0 << 0.0 << int(NormSource::WorkshopRule);
}

void TestRecordVerdictSource::normsOfTheTypeAndTheEtalon()
{
    QFETCH(int, clientType);
    QFETCH(int, etalonType);
    QFETCH(QString, etalonName);
    QFETCH(QString, own);
    QFETCH(int, type);
    QFETCH(double, rxMax);
    QFETCH(int, source);
    // The workshop's own petrol window, in the norms table.
    book->setValue(InjectorType::Petrol, NormKey::RxMax, 18);
    ClientRow row;
    row.injType = clientType;
    // The etalon is added first because the client row stores its Nr; the link then holds even in
    // the row where the names differ.
    row.etalonNr = addEtalon(etalonName, etalonType, 14.5, None, own);
    addClient(row);
    const VerdictInput in = judgedNow();
    QCOMPARE(int(in.type), type);
    QCOMPARE(in.norms[NormKey::RxMax], rxMax);
    QCOMPARE(int(in.norms.source(NormKey::RxMax)), source);
}

void TestRecordVerdictSource::etalonFigures()
{
    const int withNominal = addEtalon(QStringLiteral("Bosch 0280"), 2, 14.5, 105);
    // Zeros in both cells: for an etalon, 0 means no figure for the nominal flow too, whereas a
    // client's stored flow of 0 is kept as 0.
    const int zeroNominal = addEtalon(QStringLiteral("Keihin"), 2, 0, 0);
    const auto a = RecordVerdictSource::etalonByNr(*etalons, withNominal);
    QVERIFY(a);
    QCOMPARE(a->figures.name, QStringLiteral("Bosch 0280"));
    QCOMPARE(a->figures.type, InjectorType::Petrol);
    QCOMPARE(a->figures.rx, std::optional<double>(14.5));
    QCOMPARE(a->figures.flowNominal, std::optional<double>(105));
    QCOMPARE(a->figures.tx.y, (std::vector<double> {2.0, 1.5, 1.0}));
    QVERIFY(a->figures.gb.empty());
    const auto b = RecordVerdictSource::etalonByNr(*etalons, zeroNominal);
    QVERIFY(b);
    QCOMPARE(b->figures.rx, std::nullopt);
    QCOMPARE(b->figures.flowNominal, std::nullopt);
    QVERIFY(!RecordVerdictSource::etalonByNr(*etalons, 12345));
    // The current row reads the same as by its number, and stays current.
    etalons->First();
    // First() lands on the etalon with the nominal, so its figures can be compared whole with
    // those found by number.
    const auto current = RecordVerdictSource::currentEtalon(*etalons);
    QVERIFY(current);
    QCOMPARE(current->figures, a->figures);
    QCOMPARE(etalons->recNo(), 1);
    QVERIFY(!RecordVerdictSource::etalonByNr(*etalons, 0));
}

void TestRecordVerdictSource::noCurrentEtalon()
{
    // Two separate states give no etalon: a table that is open but has no rows, and then a closed
    // one.
    QVERIFY(!RecordVerdictSource::currentEtalon(*etalons));
    etalons->Close();
    QVERIFY(!RecordVerdictSource::currentEtalon(*etalons));
}

QTEST_GUILESS_MAIN(TestRecordVerdictSource)
#include "tst_record_verdict_source.moc"
