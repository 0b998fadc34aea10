/*
 * Imports etalons from another installation's table, SQLite or Paradox, into a temporary base and
 * checks what was appended, skipped or refused. Sources are built from numbered samples, so an
 * expected result can be rebuilt from its number and compared field by field. The first tests call
 * the import directly; the later ones go through the menu command, where a click opens the source
 * and asks a question, and a yes starts a run that appends in steps from the event loop. Both ways
 * use the base's one TableWork, so the tests keep checking that it is closed again after success,
 * refusal, cancel and failure.
 */
#include "ParadoxWriter.h"
#include "ScriptedDialogs.h"
#include "SharedTestData.h"
#include "StoreFixture.h"
#include "Unprivileged.h"
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "etalons/EtalonCapture.h"
#include "etalons/EtalonImport.h"
#include "etalons/ui/EtalonImportRun.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/TableError.h"
#include "widgets/MessageBoxDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace orvex;
using orvex::test::ParadoxColumn;
using orvex::test::ParadoxWriter;

namespace {

// One row of the etalon table without its Nr, which the receiving table assigns itself. The order
// of the members matters: read() fills them by position.
struct Etalon
{
    QString injector, car, engine;
    QDateTime date;
    QString comment, lx;
    int injType = 0;
    double rx = 0, tmgb = 0;
    QByteArray txX, txY, gbX, gbY, photo;

    // Compares member by member, doubles and byte arrays exactly, so a value that is merely close
    // after an import counts as different.
    bool operator==(const Etalon&) const = default;
};

QByteArray doubles(int count, double seed)
{
    QByteArray bytes(count * 8, '\0');
    for (int i = 0; i < count; ++i) {
        const double v = seed + i * 0.001;
        std::memcpy(bytes.data() + i * 8, &v, 8); // little-endian on every target we build
    }
    return bytes;
}

// Cyrillic text, curves long enough for blocks of their own in a .mb, short ones sharing a
// block, a photo; every third etalon has no curves of the second kind and no photo.
Etalon sample(int i)
{
    // The same i gives the same etalon, so tests rebuild the expected record instead of keeping
    // it. The number is part of the injector's name, so samples with different numbers are never
    // identical and the import has no reason to skip one for another.
    Etalon e;
    e.injector = QStringLiteral("Bosch 0280 №%1 форсунка").arg(i);
    e.car = QStringLiteral("Лада Веста %1").arg(i);
    e.engine = QStringLiteral("ВАЗ-21129");
    // The remainders keep the date valid for large i: days run from 1 to 28 and seconds from 0 to
    // 59.
    e.date = QDateTime(QDate(2023, 5, 1 + i % 28), QTime(9, 15, i % 60));
    e.comment = QStringLiteral("Эталон после чистки ультразвуком\nстрока два %1").arg(i);
    e.lx = QStringLiteral("Ш-%1").arg(i);
    e.injType = i % 5;
    e.rx = 12.25 + i;
    e.tmgb = 0.5 * i;
    // 2500 doubles make 20000 bytes for each long curve; the 40 doubles of a short one make 320.
    e.txX = doubles(2500, i);
    e.txY = doubles(2500, 100 + i);
    // Samples 2, 5, 8 and so on keep empty byte arrays here, which covers fields without a value.
    if (i % 3 != 2) {
        e.gbX = doubles(40, 200 + i);
        e.gbY = doubles(40, 300 + i);
        e.photo = QByteArray("\xff\xd8\xff\xe0 JPEG ", 10) + QByteArray(5000, char('a' + i % 26));
    }
    return e;
}

// Fills the current record but does not post it, so the caller needs Insert before and Post after.
// Values set here replace the defaults that the afterInsert handler gave the new record. Nr is
// left alone.
void put(Table& t, const Etalon& e)
{
    t.FieldByName("Injector").setAsString(e.injector);
    t.FieldByName("Car").setAsString(e.car);
    t.FieldByName("Engine").setAsString(e.engine);
    t.FieldByName("Date").setAsDateTime(e.date);
    t.FieldByName("Comment").setAsString(e.comment);
    t.FieldByName("Lx").setAsString(e.lx);
    t.FieldByName("InjType").setAsInteger(e.injType);
    t.FieldByName("Rx").setAsFloat(e.rx);
    t.FieldByName("TmGB").setAsFloat(e.tmgb);
    t.FieldByName("DataTx_X").setAsBytes(e.txX);
    t.FieldByName("DataTx_Y").setAsBytes(e.txY);
    t.FieldByName("DataGb_X").setAsBytes(e.gbX);
    t.FieldByName("DataGb_Y").setAsBytes(e.gbY);
    t.FieldByName("Photo").setAsBytes(e.photo);
}

// The initialisers follow the member order of Etalon. Two neighbouring strings or byte arrays
// swapped here would still compile and would only show as failed comparisons.
Etalon read(Table& t)
{
    return {t.FieldByName("Injector").AsString(), t.FieldByName("Car").AsString(),
        t.FieldByName("Engine").AsString(), t.FieldByName("Date").AsDateTime(),
        t.FieldByName("Comment").AsString(), t.FieldByName("Lx").AsString(),
        t.FieldByName("InjType").AsInteger(), t.FieldByName("Rx").AsFloat(),
        t.FieldByName("TmGB").AsFloat(), t.FieldByName("DataTx_X").asBytes(),
        t.FieldByName("DataTx_Y").asBytes(), t.FieldByName("DataGb_X").asBytes(),
        t.FieldByName("DataGb_Y").asBytes(), t.FieldByName("Photo").asBytes()};
}

// Records [first, first + count) of the etalon table.
std::vector<Etalon> readAll(Table& t, int first = 1)
{
    // Record numbers start at 1 and reading runs to the last record, so readAll(t, 2) leaves out
    // the first one. The table's current record moves along and ends at the last one read.
    std::vector<Etalon> all;
    for (int r = first; r <= t.recordCount(); ++r) {
        t.setRecNo(r);
        all.push_back(read(t));
    }
    return all;
}

std::vector<Etalon> samples(int count)
{
    std::vector<Etalon> all;
    for (int i = 0; i < count; ++i)
        all.push_back(sample(i));
    return all;
}

// Another installation's base in `dir`, its etalon table written by the table layer.
QString makeSqliteSource(const QString& dir, const std::vector<Etalon>& etalons)
{
    createBase(dir);
    // A session of its own name keeps the source's tables apart from those of the base under test.
    Session session(QStringLiteral("second"));
    session.open();
    {
        // The inner block destroys the table before its session is closed.
        Table t(session);
        t.setDatabaseName(dir);
        t.setTableName("ot_etalon.db");
        t.Open();
        for (const Etalon& e : etalons) {
            t.Insert();
            put(t, e);
            t.Post();
        }
        t.Close();
    }
    session.close();
    return dir + "/ot_etalon.db";
}

// Runs one statement on a table file outside the table layer (a source of another layout).
void alter(const QString& path, const QString& sql)
{
    {
        // The database and query objects must be gone before removeDatabase, or Qt warns that the
        // connection is still in use; the inner block sees to that.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "alter");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase("alter");
}

// paradoxOf passes its values in this order. Photo has to stay last, because one of the damage
// cases drops it with pop_back.
std::vector<ParadoxColumn> etalonColumns()
{
    return {{"Nr", '+', 0}, {"Injector", 'A', 40}, {"Car", 'A', 40}, {"Engine", 'A', 30},
        {"Date", '@', 0}, {"Comment", 'M', 20}, {"Lx", 'A', 20}, {"InjType", 'S', 0},
        {"Rx", 'N', 0}, {"TmGB", 'N', 0}, {"DataTx_X", 'B', 20}, {"DataTx_Y", 'B', 20},
        {"DataGb_X", 'B', 20}, {"DataGb_Y", 'B', 20}, {"Photo", 'B', 20}};
}

// An empty array is written as a null blob; after the import it must read back as an empty array
// again, or the comparison with the sample fails.
QVariant orNull(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

// Numbers its records from 1, as a real table would, so the source's Nr values overlap those
// already given in a base that holds etalons.
ParadoxWriter paradoxOf(const std::vector<Etalon>& etalons, int codePage = 1251)
{
    ParadoxWriter w(etalonColumns(), codePage);
    int nr = 0;
    for (const Etalon& e : etalons)
        w.addRecord({++nr, e.injector, e.car, e.engine, e.date, e.comment, e.lx, e.injType, e.rx,
            e.tmgb, orNull(e.txX), orNull(e.txY), orNull(e.gbX), orNull(e.gbY), orNull(e.photo)});
    return w;
}

// An older installation's etalon table; its blob file's name in capitals, as copies often leave it.
QString makeParadoxSource(
    const QString& dir, const std::vector<Etalon>& etalons, int codePage = 1251)
{
    QDir().mkpath(dir);
    paradoxOf(etalons, codePage).write(dir + "/ot_etalon.db", dir + "/OT_ETALON.MB");
    return dir + "/ot_etalon.db";
}

// A file that cannot be opened reads as an empty array.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString realTables()
{
    return orvex::test::sharedTestData(QStringLiteral("paradox"));
}

// This installation's base, open as the main window opens it, with the etalon table's default.
struct Base
{
    // The order of the members matters. The folder comes first because dir is built from it, and
    // tables comes last so that it is destroyed before the folder is removed.
    QTemporaryDir tmp;
    QString dir = tmp.filePath(QStringLiteral("base"));
    std::unique_ptr<Tables> tables;

    explicit Base(const std::vector<Etalon>& present = {})
    {
        // Never a base from an empty path (initTestCase has failed the program already).
        if (!tmp.isValid()) {
            QTest::qFail(qPrintable(test::temporaryFolderProblem()), __FILE__, __LINE__);
            return;
        }
        createBase(dir);
        tables = std::make_unique<Tables>(dir);
        tables->openAll();
        // Connected before the first Insert, so both the records put in here and those the import
        // appends start with the capture's defaults. An import that failed to set a field would
        // leave such a default behind.
        Table& et = tables->TableEt;
        QObject::connect(
            &et, &Table::afterInsert, [&et] { EtalonCapture::TableEtAfterInsert(et); });
        for (const Etalon& e : present) {
            et.Insert();
            put(et, e);
            et.Post();
        }
    }
    Table& et() { return tables->TableEt; }
    // A folder beside the base, not inside it. It does not exist until one of the source makers
    // creates it.
    QString source() const { return tmp.path() + "/source"; }
};

} // namespace

// Appending another installation's etalons: both formats, read-only sources, refused files,
// and the menu command's run in timer steps.
class EtalonImportTest : public QObject
{
    Q_OBJECT

public:
    explicit EtalonImportTest(QString unprivileged)
        : m_unprivileged(std::move(unprivileged))
    {
    }

private:
    // A non-empty text tells why the process kept its privileges. The tests then run all the same,
    // after a warning.
    QString m_unprivileged;
    std::unique_ptr<test::ScriptedDialogs> dialogs;

private slots:
    void initTestCase()
    {
        REQUIRE_TEMPORARY_FOLDER();
        if (!m_unprivileged.isEmpty())
            qWarning("read-only files are writable here: %s", qPrintable(m_unprivileged));
    }
    // Runs before every test and every data row, so the counts of messages shown and the pending
    // question start afresh.
    void init() { dialogs = std::make_unique<test::ScriptedDialogs>(); }
    void cleanup() { dialogs.reset(); }

    void emptySourceAddsNothing_data()
    {
        QTest::addColumn<bool>("paradox");
        QTest::newRow("SQLite") << false;
        QTest::newRow("Paradox") << true;
    }
    void emptySourceAddsNothing()
    {
        QFETCH(bool, paradox);
        Base base({sample(0)});
        const QString path
            = paradox ? makeParadoxSource(base.source(), {}) : makeSqliteSource(base.source(), {});
        // Opening the source by itself shows that it is accepted and reports 0 records. It is
        // closed before importAll opens the same file.
        EtalonImport::ImportSource source(*base.tables);
        QCOMPARE(source.open(path), 0);
        source.close();
        QCOMPARE(EtalonImport::importAll(*base.tables, path), 0);
        QCOMPARE(base.et().recordCount(), 1);
        QVERIFY(!base.tables->TableWork.isActive());
    }

    void everyValueArrivesAndImportingAgainSkips_data()
    {
        QTest::addColumn<bool>("paradox");
        QTest::addColumn<int>("codePage");
        // The code page matters to the Paradox rows; the 0 here is unused.
        QTest::newRow("SQLite of a second base") << false << 0;
        QTest::newRow("Paradox, code page 1251") << true << 1251;
        QTest::newRow("Paradox, no code page") << true << 0;
        // The text must arrive as Cyrillic although the header names another code page, since the
        // row expects the same etalons as the others.
        QTest::newRow("Paradox declaring 1252 with Cyrillic text") << true << 1252;
    }
    void everyValueArrivesAndImportingAgainSkips()
    {
        QFETCH(bool, paradox);
        QFETCH(int, codePage);
        // Samples 7 and 8 do not occur among the incoming 0 to 3, so the first import has nothing
        // to skip.
        const std::vector<Etalon> present = {sample(7), sample(8)};
        Base base(present);
        const std::vector<Etalon> incoming = samples(4);
        const QString path = paradox ? makeParadoxSource(base.source(), incoming, codePage)
                                     : makeSqliteSource(base.source(), incoming);

        // Both counters start at -1, so one that the import never writes cannot pass for a 0.
        int posted = -1;
        int skipped = -1;
        QCOMPARE(EtalonImport::importAll(*base.tables, path, {}, &posted, &skipped), 4);
        QCOMPARE(skipped, 0);
        // The same file again: every etalon is there already.
        QCOMPARE(EtalonImport::importAll(*base.tables, path, {}, &posted, &skipped), 0);
        QCOMPARE(posted, 0);
        QCOMPARE(skipped, 4);

        std::vector<Etalon> expected = present;
        expected.insert(expected.end(), incoming.begin(), incoming.end());
        const std::vector<Etalon> stored = readAll(base.et());
        QCOMPARE(stored.size(), expected.size());
        // Three fields are compared by themselves first so that a failure shows both values; the
        // comparison of whole records then covers the rest and names just the index.
        for (std::size_t i = 0; i < stored.size(); ++i) {
            QCOMPARE(stored[i].injector, expected[i].injector);
            QCOMPARE(stored[i].comment, expected[i].comment);
            QCOMPARE(stored[i].date, expected[i].date); // not the new record's default
            QVERIFY2(stored[i] == expected[i], qPrintable(QString::number(i)));
        }
        // Nr is the local table's own: no imported etalon takes a number already given.
        QSet<int> numbers;
        // The set drops repeated numbers, so its size equals the record count of 6 only when no
        // two records share an Nr. A Nr copied from the Paradox source, which starts at 1, could
        // repeat one already given.
        for (int r = 1; r <= base.et().recordCount(); ++r) {
            base.et().setRecNo(r);
            numbers.insert(base.et().FieldByName("Nr").AsInteger());
        }
        QCOMPARE(numbers.size(), base.et().recordCount());
        QVERIFY(!base.tables->TableWork.isActive());
    }

    // An etalon is left out only when every stored field but Nr is the same: one field apart,
    // curves and photo byte for byte, and it is appended. The same record twice in one file
    // comes in once.
    void identicalMeansEveryStoredField_data()
    {
        QTest::addColumn<QString>("field"); // changed in the base's etalon; none: the same
        QTest::addColumn<int>("appended");
        QTest::newRow("all the same") << "" << 0;
        for (const char* name : {"Injector", "Car", "Engine", "Date", "Comment", "Lx", "InjType",
                 "Rx", "TmGB", "DataTx_X", "DataTx_Y", "DataGb_X", "DataGb_Y", "Photo"})
            QTest::addRow("%s differs", name) << QString::fromLatin1(name) << 1;
        QTest::newRow("a curve one point shorter") << "DataTx_Y shorter" << 1;
        QTest::newRow("a photo missing") << "Photo missing" << 1;
    }
    void identicalMeansEveryStoredField()
    {
        QFETCH(QString, field);
        QFETCH(int, appended);
        Base base;
        Table& et = base.et();
        et.Insert();
        put(et, sample(1));
        // The row's text is the field name and a word: section() takes "DataTx_Y" out of "DataTx_Y
        // shorter". Eight bytes less is one double, so one point.
        if (field.endsWith(" shorter")) {
            Field& f = et.FieldByName(field.section(' ', 0, 0));
            f.setAsBytes(f.asBytes().chopped(8));
        } else if (field.endsWith(" missing")) {
            et.FieldByName(field.section(' ', 0, 0)).Clear();
        } else if (!field.isEmpty()) {
            Field& f = et.FieldByName(field);
            // Each type gets a very small change: one second, one unit, 1e-9, a single bit or one
            // more letter. An import that compared with a tolerance, or compared only sizes, would
            // take the two etalons for the same and skip the source's.
            switch (f.dataType()) {
            case FieldType::DateTime:
                f.setAsDateTime(f.AsDateTime().addSecs(1));
                break;
            case FieldType::Integer:
                f.setAsInteger(f.AsInteger() + 1);
                break;
            case FieldType::Float:
                f.setAsFloat(f.AsFloat() + 1e-9);
                break;
            case FieldType::Graph:
            case FieldType::Blob: {
                QByteArray bytes = f.asBytes();
                // Flips the lowest bit of the middle byte, so the length and both ends stay as
                // they were.
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
                f.setAsBytes(bytes);
                break;
            }
            default:
                f.setAsString(f.AsString() + QStringLiteral("ь"));
            }
        }
        et.Post();
        // The source holds sample(1) twice. If the base's etalon differs, the first copy is
        // appended and the second is skipped because it now matches that one: 1 appended, 2 - 1 =
        // 1 skipped. If it is the same, both are skipped.
        const QString path = makeSqliteSource(base.source(), {sample(1), sample(1)});
        int posted = -1;
        int skipped = -1;
        QCOMPARE(EtalonImport::importAll(*base.tables, path, {}, &posted, &skipped), appended);
        QCOMPARE(skipped, 2 - appended);
        QCOMPARE(et.recordCount(), 1 + appended);
        if (appended)
            QVERIFY(readAll(et, 2) == std::vector<Etalon> {sample(1)});
    }

    // On a server base the etalons there are read the same way: a second import adds nothing.
    void serverBaseSkipsWhatItHolds()
    {
        if (testEngine() != TestEngine::Server)
            QSKIP("the server run (etalons_tst_etalon_import_server) reads a server base");
        REQUIRE_TEST_ENGINE();
        ServerScratch scratch;
        createBase(scratch.uri);
        Tables tables(scratch.uri);
        // The base is on the server while the source below is still an SQLite file, so stored and
        // incoming values are compared across two engines.
        tables.openAll();
        QTemporaryDir tmp;
        const QString path = makeSqliteSource(tmp.path() + "/source", samples(3));
        int posted = -1;
        int skipped = -1;
        QCOMPARE(EtalonImport::importAll(tables, path, {}, &posted, &skipped), 3);
        QCOMPARE(skipped, 0);
        QCOMPARE(EtalonImport::importAll(tables, path, {}, &posted, &skipped), 0);
        QCOMPARE(skipped, 3);
        QCOMPARE(tables.TableEt.recordCount(), 3);
        QVERIFY(readAll(tables.TableEt) == samples(3));
        // The tables are closed while the scratch base still exists; it goes away when the
        // function ends.
        tables.closeAtFormClose();
    }

    // Another installation's file is read as it stands, whatever its permissions: nothing is
    // written to it and nothing is created beside it.
    void sqliteSourceIsLeftUntouched_data()
    {
        QTest::addColumn<bool>("writeProtected");
        QTest::newRow("write-protected file (0444)") << true;
        QTest::newRow("writable file") << false;
    }
    void sqliteSourceIsLeftUntouched()
    {
        QFETCH(bool, writeProtected);
        Base base;
        const QString path = makeSqliteSource(base.source(), samples(3));
        // With a write-ahead log beside it, part of the data would be outside the file, and
        // comparing the file's bytes would prove less.
        QVERIFY(!QFile::exists(path + "-wal"));
        if (writeProtected)
            QVERIFY(QFile::setPermissions(
                path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QByteArray before = contents(path);
        const QStringList filesBefore = QDir(base.source()).entryList(QDir::Files);

        // The source is driven by hand, not through importAll, so that the folder can be listed
        // between the last record and the close. Records are counted from 0 here, unlike setRecNo.
        EtalonImport::ImportSource source(*base.tables);
        QCOMPARE(source.open(path), 3);
        for (int i = 0; i < 3; ++i)
            source.appendRecord(i);
        // SQLite removes its companions when the file is closed: look while it is open.
        QCOMPARE(QDir(base.source()).entryList(QDir::Files), filesBefore);
        source.close();

        QCOMPARE(contents(path), before);
        QCOMPARE(QDir(base.source()).entryList(QDir::Files), filesBefore);
        QVERIFY(readAll(base.et()) == samples(3));
    }

    void sourceUnderAnotherNameIsRead()
    {
        Base base;
        const QString path = makeSqliteSource(base.source(), samples(2));
        // Neither the name nor the extension is the usual one, so the import cannot rely on them.
        // The table inside the file is still ot_etalon.
        const QString renamed = base.source() + "/etalons from workshop 2.sqlite";
        QVERIFY(QFile::rename(path, renamed));
        QCOMPARE(EtalonImport::importAll(*base.tables, renamed), 2);
        QVERIFY(readAll(base.et()) == samples(2));
    }

    void everyRealParadoxTableIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("said");
        ORVEX_REQUIRE_SHARED(realTables());
        const QDir root(realTables());
        // One row for each table file found in the subfolders, so a table added to the shared data
        // is tested without a change here.
        for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir dir(root.filePath(sub));
            for (const QString& file : dir.entryList({"*.db", "*.DB"}, QDir::Files)) {
                // Two cannot be read at all: one has a password, one lost its blob file.
                const QString said = file == "encrypted.db" ? QStringLiteral("encrypted")
                    : file == "MEMBRE.DB"                   ? QStringLiteral("which is missing")
                                          : QStringLiteral("Field 'Injector' not found");
                QTest::newRow(qPrintable(sub + "/" + file)) << dir.filePath(file) << said;
            }
        }
    }
    void everyRealParadoxTableIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, said);
        Base base({sample(1)});
        // Even the encrypted table and the one without its blob file must be recognised as
        // Paradox, so that the refusal names the real reason and not an unknown format.
        QCOMPARE(EtalonImport::detect(path), EtalonImport::Format::Paradox);
        try {
            EtalonImport::importAll(*base.tables, path);
            QFAIL("imported a table of another structure");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains(said), qPrintable(e.message()));
        }
        // The base is still in Browse with its one record, so no Insert was left behind by the
        // refusal.
        QCOMPARE(base.et().recordCount(), 1);
        QCOMPARE(base.et().state(), Table::State::Browse);
    }

    void damagedOrForeignFileIsRefusedBeforeAnything_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("said");
        QTest::newRow("last photo's blob beyond the .mb") << 0 << "";
        QTest::newRow("absurd record count") << 1 << "";
        QTest::newRow(".db cut in its last block") << 2 << "";
        QTest::newRow("not a table at all") << 3 << "не является таблицей эталонов";
        QTest::newRow("a Paradox etalon table without its photo column")
            << 4 << "Field 'Photo' not found";
        QTest::newRow("an SQLite file with an unknown column") << 5 << "Unknown field 'Extra'";
        QTest::newRow("an SQLite file of another table") << 6 << "not found";
    }
    void damagedOrForeignFileIsRefusedBeforeAnything()
    {
        QFETCH(int, damage);
        QFETCH(QString, said);
        Base base({sample(1)});
        const QString path = base.source() + "/ot_etalon.db";
        QDir().mkpath(base.source());
        // The intact table is built in memory, then its bytes are damaged and saved. This gives
        // each case a file that is wrong in one known way.
        const ParadoxWriter w = paradoxOf(samples(3));
        QByteArray db = w.db();
        QByteArray mb = w.mb();
        switch (damage) {
        case 0:
            mb.chop(4096); // the last record's photo had the last block to itself
            break;
        case 1:
            db[6] = char(0xff), db[7] = char(0xff), db[8] = char(0xff);
            break;
        case 2:
            db.chop(1000);
            break;
        case 3:
            db = "Injector;Car\nBosch;Лада\n";
            break;
        case 4: {
            std::vector<ParadoxColumn> columns = etalonColumns();
            // Without Photo 14 columns remain, and the record below gives 14 values, the last four
            // of them null blobs.
            columns.pop_back();
            ParadoxWriter other(columns);
            other.addRecord({1, "a", "b", "c", QDateTime::currentDateTime(), "d", "e", 1, 1.0, 2.0,
                {}, {}, {}, {}});
            db = other.db();
            mb = other.mb();
            break;
        }
        case 5:
        case 6: {
            // The file is made by the table layer at the very path used below, changed by one
            // statement, read back and saved over itself. Clearing mb keeps a Paradox blob file
            // from appearing beside an SQLite table.
            const QString made = makeSqliteSource(base.source(), samples(2));
            alter(made,
                damage == 5 ? "ALTER TABLE ot_etalon ADD COLUMN Extra TEXT"
                            : "ALTER TABLE ot_etalon RENAME TO ot_other");
            db = contents(made);
            mb.clear();
            break;
        }
        }
        ParadoxWriter::save(path, db);
        if (!mb.isEmpty())
            ParadoxWriter::save(base.source() + "/ot_etalon.mb", mb);

        try {
            EtalonImport::importAll(*base.tables, path);
            QFAIL("imported a damaged or foreign file");
        } catch (const TableError& e) {
            QVERIFY2(!e.message().isEmpty() && e.message().contains(said), qPrintable(e.message()));
        }
        QCOMPARE(base.et().recordCount(), 1);
        QCOMPARE(base.et().state(), Table::State::Browse);
        QVERIFY(!base.tables->TableWork.isActive());
    }

    // A source that lacks a field ends at its first record with the table layer's error; the
    // half-copied etalon is held, not stored, and the next import runs.
    void missingFieldEndsTheImportAndTheNextOneRuns()
    {
        // Unlike the Paradox table without Photo, this SQLite source passes the opening. The lack
        // shows when the first record is copied, after Insert, which is why the base is left with
        // a held record instead of in Browse.
        Base base({sample(5)});
        const QString lacking = makeSqliteSource(base.source(), samples(2));
        alter(lacking, "ALTER TABLE ot_etalon DROP COLUMN Photo");
        try {
            EtalonImport::importAll(*base.tables, lacking);
            QFAIL("imported a source without Photo");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains("Field 'Photo' not found"), qPrintable(e.message()));
        }
        QVERIFY(!base.tables->TableWork.isActive());
        QVERIFY(base.et().isHeld());
        QCOMPARE(base.et().recordCount(), 1);

        const QString good = makeSqliteSource(base.tmp.path() + "/good", samples(3));
        // The new import starts while the half-copied etalon is still held. That record must be
        // dropped, not posted, so the base ends with sample(5) and the three good ones.
        QCOMPARE(EtalonImport::importAll(*base.tables, good), 3);
        std::vector<Etalon> expected = {sample(5)};
        for (const Etalon& e : samples(3))
            expected.push_back(e);
        QVERIFY(readAll(base.et()) == expected);
    }

    void progressCanStopBetweenRecords()
    {
        Base base;
        const QString path = makeParadoxSource(base.source(), samples(5));
        QList<int> seen;
        // The callback runs after each record with the number done so far, and false ends the
        // import. Here it stops at 2 of 5: the calls seen are 1 and 2, and the two records already
        // appended stay.
        const int appended = EtalonImport::importAll(*base.tables, path, [&](int done, int total) {
            seen << done;
            return !(done == 2 && total == 5);
        });
        QCOMPARE(appended, 2);
        QCOMPARE(seen, QList<int>({1, 2}));
        QCOMPARE(base.et().recordCount(), 2);
        QVERIFY(!base.tables->TableWork.isActive());
    }

    // The menu command, as the main window calls it.

    void missingFileShowsItsPath()
    {
        Base base;
        QWidget window;
        const QString work = base.tmp.path() + "/program";
        QDir().mkpath(work);
        // The doubled slash belongs to the path the command shows. toNativeSeparators does not
        // collapse it, so the expected text is built the same way.
        const QString shownWithImport
            = QDir::toNativeSeparators(QDir(work).absolutePath() + "/Import//ot_etalon.db");

        // The box itself, as the operator sees it, and no other.
        MessageBoxDialogs screen;
        // The call returns while the box is still open, so the box can be looked up among the
        // top-level widgets. The test deletes it itself at the end.
        EtalonImportRun::AddEtalonClick(&window, *base.tables, work, screen);
        QMessageBox* box = nullptr;
        int boxes = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                box = b;
                ++boxes;
            }
        QCOMPARE(boxes, 1);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Нет файла!"));
        QCOMPARE(box->text(), shownWithImport);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        delete box;
        QVERIFY(!base.tables->TableWork.isActive());
    }

    void questionThenNoChangesNothing()
    {
        Base base({sample(3)});
        QWidget window;
        const QString work = base.tmp.path() + "/program";
        // Another case of the folder's name: Linux tells them apart, the command does not.
        makeSqliteSource(work + "/import", samples(3));
        EtalonImportRun::AddEtalonClick(&window, *base.tables, work, *dialogs);
        QVERIFY(dialogs->pending());
        QCOMPARE(dialogs->pendingText(),
            QStringLiteral("Добавление новых эталонов форсунок\n\n3 записей"));
        QCOMPARE(dialogs->pendingCaption(), QStringLiteral("Внимание!"));
        // The source was opened to count its records for the question and stays open until the
        // answer. A no must close it and leave no run under the window.
        QVERIFY(base.tables->TableWork.isActive());
        dialogs->answer(false);
        QVERIFY(!base.tables->TableWork.isActive());
        QCOMPARE(base.et().recordCount(), 1);
        QVERIFY(!window.findChild<EtalonImportRun*>());
    }

    // With both "import" and "Import" beside the program, the command reads "Import".
    void bothFolderSpellingsReadImport()
    {
        Base base;
        QWidget window;
        const QString work = base.tmp.path() + "/program";
        // The two sources differ in size, so the number in the question tells which folder was
        // read: 2 records mean "Import".
        makeSqliteSource(work + "/import", samples(1));
        makeSqliteSource(work + "/Import", samples(2));
        QCOMPARE(EtalonImportRun::importPath(work),
            QDir(work).absolutePath() + QStringLiteral("/Import//ot_etalon.db"));
        EtalonImportRun::AddEtalonClick(&window, *base.tables, work, *dialogs);
        QCOMPARE(dialogs->pendingText(),
            QStringLiteral("Добавление новых эталонов форсунок\n\n2 записей"));
        dialogs->answer(false);
        QVERIFY(!base.tables->TableWork.isActive());
    }

    // A file the import refuses is refused before the question, with its reason in Russian
    // first, and nothing is appended; the next import runs.
    void refusedSourceShowsWhyBeforeTheQuestion_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("said");
        // The long comment is in record 3 of 3 and the bad InjType in record 1, so a check that
        // read just the first record would miss one of them.
        QTest::newRow("a comment over the memo limit") << "huge-comment"
                                                       << "текст поля «Comment» длиной";
        QTest::newRow("InjType that is not a number") << "text-injtype"
                                                      << "не число";
        QTest::newRow("a JPEG named ot_etalon.db") << "jpeg"
                                                   << "не таблица Paradox и не база SQLite";
        QTest::newRow("a folder named ot_etalon.db") << "folder"
                                                     << "это папка";
    }
    void refusedSourceShowsWhyBeforeTheQuestion()
    {
        QFETCH(QString, damage);
        QFETCH(QString, said);
        Base base({sample(4)});
        QWidget window;
        const QString work = base.tmp.path() + "/program";
        const QString path = work + "/Import/ot_etalon.db";
        if (damage == "huge-comment" || damage == "text-injtype") {
            makeSqliteSource(work + "/Import", samples(3));
            // The limit is passed by one: 64 * 1024 + 1 = 65537 letters, which SQLite's printf
            // makes by repeating the x. The other statement works because SQLite keeps text that
            // is not a number even in an integer column.
            alter(path,
                damage == "huge-comment"
                    ? QStringLiteral("UPDATE ot_etalon SET Comment = printf('%.*c', %1, 'x') "
                                     "WHERE rowid = 3")
                          .arg(64 * 1024 + 1)
                    : QStringLiteral("UPDATE ot_etalon SET InjType = 'два' WHERE rowid = 1"));
        } else if (damage == "jpeg") {
            QDir().mkpath(work + "/Import");
            // The length is given because the bytes contain a zero; without it the array would end
            // after the first four.
            ParadoxWriter::save(path,
                QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11) + QByteArray(60000, '\x5a'));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        if (damage == "folder") {
            // The command checks for a file first: a folder there is "Нет файла!".
            EtalonImportRun::AddEtalonClick(&window, *base.tables, work, *dialogs);
            QVERIFY(!dialogs->pending());
            QCOMPARE(base.et().recordCount(), 1);
            try {
                EtalonImport::importAll(*base.tables, path);
                QFAIL("imported a folder");
            } catch (const TableError& e) {
                QVERIFY2(e.message().contains(said), qPrintable(e.message()));
            }
            return;
        }
        try {
            // These errors leave AddEtalonClick as exceptions, because the source is checked while
            // it is being opened. Errors in the later steps of a run are shown as messages
            // instead.
            EtalonImportRun::AddEtalonClick(&window, *base.tables, work, *dialogs);
            QFAIL("the question was asked");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains(said), qPrintable(e.message()));
            QVERIFY2(e.message().at(0).script() == QChar::Script_Cyrillic, qPrintable(e.message()));
        }
        QVERIFY(!dialogs->pending());
        QVERIFY(!base.tables->TableWork.isActive());
        QCOMPARE(base.et().recordCount(), 1);
        QCOMPARE(base.et().state(), Table::State::Browse);
    }

    // An after-post step that fails once the etalon is stored: the run counts it as appended.
    void aStoredRecordCountsWhenItsAfterPostFails()
    {
        Base base;
        QWidget window;
        const QString work = base.tmp.path() + "/program";
        makeSqliteSource(work + "/Import", samples(3));
        int posts = 0;
        // Throws at the second of three posts, when record 2 is already in the table. The run ends
        // there, so the third etalon is never added, but both the table and the reported number
        // must say 2.
        QMetaObject::Connection failing = connect(&base.et(), &Table::afterPost, this, [&] {
            if (++posts == 2)
                throw TableError(QStringLiteral("Диск заполнен (disk full)"));
        });
        EtalonImportRun::AddEtalonClick(&window, *base.tables, work, *dialogs);
        int finished = -1;
        dialogs->answer(true);
        auto* run = window.findChild<EtalonImportRun*>();
        QVERIFY(run);
        connect(run, &EtalonImportRun::finished, this, [&](int appended) { finished = appended; });
        QTRY_VERIFY(finished >= 0);
        disconnect(failing);
        QCOMPARE(base.et().recordCount(), 2);
        QCOMPARE(finished, 2);
    }

    void yesAppendsInStepsAndCancelKeepsWhatIsPosted_data()
    {
        QTest::addColumn<int>("cancelAfter");
        QTest::newRow("all records") << 0;
        // The source has two full batches and 5 records more. Cancelling at the third record of
        // the second batch shows that a batch stops in the middle and is neither completed nor
        // undone.
        QTest::newRow("cancelled inside the second batch") << EtalonImportRun::BatchSize + 3;
    }
    void yesAppendsInStepsAndCancelKeepsWhatIsPosted()
    {
        QFETCH(int, cancelAfter);
        Base base;
        QWidget window;
        const QString work = base.tmp.path() + "/program";
        const int count = 2 * EtalonImportRun::BatchSize + 5;
        makeParadoxSource(work + "/Import", samples(count));
        EtalonImportRun::AddEtalonClick(&window, *base.tables, work, *dialogs);
        QCOMPARE(dialogs->pendingText(),
            QStringLiteral("Добавление новых эталонов форсунок\n\n%1 записей").arg(count));
        dialogs->answer(true);

        auto* run = window.findChild<EtalonImportRun*>();
        QVERIFY(run);
        QProgressDialog* dialog = run->progressDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Nothing is appended before the event loop runs the first step.
        QCOMPARE(base.et().recordCount(), 0);
        int posts = 0;
        // posts is 1 at the first record, so a cancelAfter of 0 never matches and that row runs to
        // the end. The cancel arrives from inside a post, and the record just posted still counts.
        connect(&base.et(), &Table::afterPost, dialog, [&] {
            if (++posts == cancelAfter)
                dialog->cancel();
        });
        int finished = -1;
        // Connecting after the answer is early enough: the run does its first step from the event
        // loop, which does not turn until the wait below. The -1 stands for not finished, as 0
        // would be a valid result.
        connect(run, &EtalonImportRun::finished, this, [&](int appended) { finished = appended; });
        QTRY_VERIFY(finished >= 0);

        const int expected = cancelAfter ? cancelAfter : count;
        QCOMPARE(finished, expected);
        QCOMPARE(dialogs->messagesShown(), 1);
        QCOMPARE(dialogs->messages().last().caption, QStringLiteral("Импорт базы данных эталонов"));
        QCOMPARE(dialogs->lastMessage(),
            QStringLiteral("Импорт эталонов %1: добавлено %2, уже были 0.")
                .arg(cancelAfter ? "прерван" : "окончен")
                .arg(expected));
        QCOMPARE(base.et().recordCount(), expected);
        QVERIFY(readAll(base.et()) == samples(expected));
        QVERIFY(!base.tables->TableWork.isActive());
        // The run outlives its finished signal for a while, so its removal is waited for instead
        // of checked at once.
        QTRY_VERIFY(!window.findChild<EtalonImportRun*>());
    }

    // The menu command on a file partly imported before: what was there is counted, not added.
    void secondImportInTheTerminalSaysWhatWasThere()
    {
        Base base(samples(3));
        QWidget window;
        const QString work = base.tmp.path() + "/program";
        makeSqliteSource(work + "/Import", samples(5));
        EtalonImportRun::AddEtalonClick(&window, *base.tables, work, *dialogs);
        // The question gives the number of records in the file, 5, because the ones already
        // present are found during the run. Samples 3 and 4 are then appended, which leaves the
        // base equal to samples(5), in order.
        QCOMPARE(dialogs->pendingText(),
            QStringLiteral("Добавление новых эталонов форсунок\n\n5 записей"));
        dialogs->answer(true);
        auto* run = window.findChild<EtalonImportRun*>();
        QVERIFY(run);
        int finished = -1;
        connect(run, &EtalonImportRun::finished, this, [&](int appended) { finished = appended; });
        QTRY_VERIFY(finished >= 0);
        QCOMPARE(finished, 2);
        QVERIFY(readAll(base.et()) == samples(5));
        QCOMPARE(dialogs->lastMessage(),
            QStringLiteral("Импорт эталонов окончен: добавлено 2, уже были 3."));
    }

    void failureLeavesNoOpenSourceBehind()
    {
        Base base;
        QWidget window;
        const QString work = base.tmp.path() + "/program";
        const QString path = makeSqliteSource(work + "/Import", samples(2));
        // A missing column does not stop the question from being asked. It comes up in the run's
        // first step, where no caller could catch an exception, so it has to arrive as a message
        // and the run must end by itself.
        alter(path, "ALTER TABLE ot_etalon DROP COLUMN DataGb_Y");
        const int shown = dialogs->messagesShown();
        EtalonImportRun::AddEtalonClick(&window, *base.tables, work, *dialogs);
        dialogs->answer(true);
        QTRY_VERIFY(!window.findChild<EtalonImportRun*>());
        QCOMPARE(dialogs->messagesShown(), shown + 1);
        QVERIFY2(dialogs->lastMessage().contains("Field 'DataGb_Y' not found"),
            qPrintable(dialogs->lastMessage()));
        QVERIFY(!base.tables->TableWork.isActive());
        QCOMPARE(base.et().recordCount(), 0);

        // The altered table is removed with its folder, so the second source is created from
        // nothing. The base and window stay the same: what the failed run left in them must not
        // hinder the next one.
        QDir(work + "/Import").removeRecursively();
        makeSqliteSource(work + "/Import", samples(2));
        EtalonImportRun::AddEtalonClick(&window, *base.tables, work, *dialogs);
        QVERIFY(dialogs->pending()); // the question, not an error about an open table
        dialogs->answer(true);
        QTRY_VERIFY(!window.findChild<EtalonImportRun*>());
        QCOMPARE(dialogs->messagesShown(), shown + 2);
        QCOMPARE(dialogs->lastMessage(),
            QStringLiteral("Импорт эталонов окончен: добавлено 2, уже были 0."));
        QVERIFY(readAll(base.et()) == samples(2));
    }
};

int main(int argc, char** argv)
{
    // A read-only source must be read as an ordinary user reads it: root could write it.
    QString unprivileged = orvex::test::becomeUnprivileged();
    // Privileges are given up before the application and the temporary folders exist, so those
    // folders belong to the user the tests run as. The program has its own main for this, and
    // because the test object needs the resulting text in its constructor.
    QApplication app(argc, argv);
    EtalonImportTest test(std::move(unprivileged));
    return QTest::qExec(&test, argc, argv);
}

#include "tst_etalon_import.moc"
