/*
 * Runs the report program as a child process against a base in a temporary folder, then checks its
 * exit status, its stderr and the text of the PDF it wrote. The setup fills that base once, and
 * the tests after it name records by their place in the order of insertion, so a new record
 * belongs after the existing ones. Exit 0 stands for a whole page, 1 for a page with something
 * missing and 2 for a refusal with no page. The text of a PDF is read through pdftotext, which
 * must be on the path.
 */
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "store/Field.h"
#include "store/GraphBlob.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace orvex;

// orvex-report as a batch job runs it: a PDF of one record, refusals with exit status 2, and a
// base that is only read.
class ReportToolTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_base;

    // One SHA-256 over the names and contents of the files directly in the folder. The listing is
    // sorted by name because the hash depends on order. Names are hashed too, so a renamed or
    // added file changes the digest even when the contents stay equal.
    static QByteArray folderDigest(const QString& folder)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& f : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            QFile file(QDir(folder).filePath(f));
            if (file.open(QIODevice::ReadOnly)) {
                hash.addData(f.toUtf8());
                hash.addData(file.readAll());
            }
        }
        return hash.result();
    }

    // Returns the exit code, or -1 when the program did not start, crashed or ran past 60 seconds.
    // No expected code is negative, so a crash cannot pass for a refusal. On a failed start or a
    // timeout err keeps what the caller had in it.
    static int run(const QStringList& arguments, QString* err = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(ORVEX_REPORT_EXE), arguments);
        if (!p.waitForFinished(60000))
            return -1;
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    // Record numbers used by the tests follow from the order here: A123BC is 1, K777KK is 2, and
    // R3 to R9 carry their own number in the plate.
    void initTestCase()
    {
        m_base = m_dir.filePath("base");
        createBase(m_base);
        Tables tables(m_base);
        tables.openAll();
        for (const char* plate : {"A123BC", "K777KK"}) {
            tables.TableKl.Insert();
            tables.TableKl.FieldByName("NrAvto").setAsString(plate);
            tables.TableKl.FieldByName("PhA_1").setAsInteger(100);
            tables.TableKl.Post();
        }
        // Records 3 on: one fault each that the page must name.
        const QByteArray two = GraphBlob::encode(std::vector<double> {0.1, 0.2});
        const double inf = std::numeric_limits<double>::infinity();
        // The fault runs between Insert and Post, after the good values are set, so it may
        // overwrite any of them. The 12.5 in Rx2 is a sound value beside the fault, and findings
        // looks for it on the page as 12.50.
        auto faulty = [&](const char* plate, const std::function<void(Table&)>& fault) {
            tables.TableKl.Insert();
            tables.TableKl.FieldByName("NrAvto").setAsString(plate);
            tables.TableKl.FieldByName("PhA_1").setAsInteger(100);
            tables.TableKl.FieldByName("Rx2").setAsFloat(12.5);
            fault(tables.TableKl);
            tables.TableKl.Post();
        };
        faulty("R3", [&](Table& t) { t.FieldByName("Rx1").setAsFloat(inf); });
        // Two doubles take 16 bytes. Cut to 12, the Y field holds one and a half of them and
        // cannot be split into whole values.
        faulty("R4", [&](Table& t) {
            t.FieldByName("DataTx2_X").setAsBytes(two);
            t.FieldByName("DataTx2_Y").setAsBytes(two.left(12));
        });
        // Eight bytes are one whole double, so each field is well formed by itself and the fault
        // is the mismatch: two X values against one Y.
        faulty("R5", [&](Table& t) {
            t.FieldByName("DataTx3_X").setAsBytes(two);
            t.FieldByName("DataTx3_Y").setAsBytes(two.left(8));
        });
        // Both fields hold two whole doubles, which leaves the NaN in the second Y as the sole
        // fault.
        faulty("R6", [&](Table& t) {
            t.FieldByName("DataTx4_X").setAsBytes(two);
            t.FieldByName("DataTx4_Y")
                .setAsBytes(GraphBlob::encode(std::vector<double> {1, std::nan("")}));
        });
        faulty("R7", [&](Table& t) {
            // A number typed as text where the doubles belong.
            t.FieldByName("DataTx5_X").setAsString("12.5");
            t.FieldByName("DataTx5_Y").setAsString("0.75");
        });
        // One point over a million: 8 * 1,000,001 is 8,000,008 bytes for each axis. Zero bytes
        // read as the double 0.0, so the values are finite and the lengths agree, and the count
        // alone is at fault.
        faulty("R8", [&](Table& t) {
            const QByteArray many(8 * 1'000'001, '\0');
            t.FieldByName("DataTx6_X").setAsBytes(many);
            t.FieldByName("DataTx6_Y").setAsBytes(many);
        });
        faulty("R9", [&](Table& t) { t.FieldByName("TmGB").setAsFloat(inf); });
        // Edit and not Insert: the text goes into the record already current in this table.
        // writesOneRecordsPage looks for it on the page.
        tables.TableOrvex.Edit();
        tables.TableOrvex.FieldByName("Privat").setAsString("СТО «Форсаж»");
        tables.TableOrvex.Post();
    }

    // The plate of record 2 must be on the page and that of record 1 must not, which shows that
    // the number picks the record and that no other one is printed with it.
    void writesOneRecordsPage()
    {
        // Taken before the run and compared at the end, so a changed, added or renamed file in the
        // base folder fails the test.
        const QByteArray before = folderDigest(m_base);
        const QString pdf = m_dir.filePath("k777.pdf");
        QString err;
        QCOMPARE(run({"--base", m_base, "--record", "2", "--graph", "1", "--pdf", pdf}, &err), 0);
        QProcess text;
        // The dash makes pdftotext write to its standard output instead of to a file beside the
        // PDF.
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished());
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(page.contains("K777KK") && page.contains("СТО «Форсаж»"), qPrintable(page));
        QVERIFY(!page.contains("A123BC"));
        QCOMPARE(folderDigest(m_base), before); // nothing in the base changed
    }

    // A page that lacks data is still written, says what it lacks on the page and on stderr
    // (Russian first), and the tool exits 1; the rest of the page is whole.
    void findings_data()
    {
        // The record numbers are those given by the setup, and each note names the curve or field
        // spoiled there: record 4 has its fault in DataTx2, so its note speaks of Форс.2.
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("graph");
        QTest::addColumn<QString>("note");
        QTest::newRow("Rx1 = 1e999") << 3 << 0
                                     << "Сопротивление обмотки, форсунка 1: «inf» не число — "
                                        "столбик не показан";
        QTest::newRow("ragged field") << 4 << 0 << "Повреждены кривые: Форс.2 — не показаны";
        QTest::newRow("X and Y lengths differ")
            << 5 << 0 << "Повреждены кривые: Форс.3 — не показаны";
        QTest::newRow("a NaN point") << 6 << 0 << "Повреждены кривые: Форс.4 — не показаны";
        QTest::newRow("a text value") << 7 << 0 << "Повреждены кривые: Форс.5 — не показаны";
        QTest::newRow("over a million points")
            << 8 << 0 << "Повреждены кривые: Форс.6 — не показаны";
        // The one row with graph 1, as its note is about the time axis of that graph. The infinite
        // value leaves an axis from 0 to 0.
        QTest::newRow("TmGB infinite")
            << 9 << 1 << "Окно ГБО (TmGB): «inf» не число — ось времени 0 … 0";
    }
    void findings()
    {
        QFETCH(int, record);
        QFETCH(int, graph);
        QFETCH(QString, note);
        // The record number in the name gives each row its own PDF, so a page left by an earlier
        // row cannot satisfy a later one.
        const QString pdf = m_dir.filePath(QStringLiteral("finding%1.pdf").arg(record));
        QString err;
        QCOMPARE(run({"--base", m_base, "--record", QString::number(record), "--graph",
                         QString::number(graph), "--pdf", pdf},
                     &err),
            1);
        // The notes open what the tool says (after anything Qt itself says).
        QVERIFY2(err.contains(QRegularExpression(
                     "(^|\n)orvex-report: " + QRegularExpression::escape(note) + "\n")),
            qPrintable(err));
        // The English line is optional, but where it is present it must come after the Russian
        // note. Without the first condition, a note with no such line would fail, since indexOf
        // gives -1.
        QVERIFY(!err.contains("orvex-report: Curve") // the English reason follows the note
            || err.indexOf("orvex-report: Curve") > err.indexOf(note));
        QVERIFY(err.contains("на странице не хватает данных / the page lacks data"));
        QProcess text;
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished());
        // simplified() turns line breaks and runs of blanks into single spaces, so a note that
        // wraps on the page still matches the one-line text.
        const QString page = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(page.contains(note), qPrintable(page));
        // These texts must appear whichever record is at fault, which shows that one bad field
        // does not take the rest of the page with it.
        for (const char* whole : {"Клиент: R", "Расход до чистки", "Расход после чистки",
                 "Сопротивление обмотки", "12.50", "100 %", "Форс.1"})
            QVERIFY2(page.contains(QString::fromUtf8(whole)), whole);
    }

    // A PDF that is not written whole is a refusal, whatever the device says at open.
    void unwritablePdf_data()
    {
        QTest::addColumn<QString>("path");
        // The variable lets a machine name another device that opens for writing but has no room;
        // without it /dev/full is used.
        QTest::newRow("a full device") << qEnvironmentVariable("ORVEX_FULL_DEVICE", "/dev/full");
        QTest::newRow("no such folder") << m_dir.filePath("none/x.pdf");
    }
    void unwritablePdf()
    {
        QFETCH(QString, path);
        // Three cases: a device exists and is not a regular file, so the test runs; a path in a
        // missing folder does not exist, so it runs too; an ordinary file under the device's name
        // would accept the PDF, so the row is skipped.
        const bool device = QFileInfo(path).exists();
        if (device && QFileInfo(path).isFile())
            QSKIP("no full device here");
        QString err;
        QCOMPARE(run({"--base", m_base, "--record", "2", "--pdf", path}, &err), 2);
        QVERIFY2(err.contains("orvex-report: PDF не записан"), qPrintable(err));
        // The device is written to, never replaced by a file.
        QCOMPARE(QFileInfo(path).isFile(), false);
    }

    void refusals_data()
    {
        // The base holds nine records, so 30 is past the end and 0 is before the first. The setup
        // adds no etalon record, so number 1 is already out of range there.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("record out of range") << QStringList {"--record", "30"} << "does not exist";
        QTest::newRow("record zero") << QStringList {"--record", "0"} << "does not exist";
        QTest::newRow("no record") << QStringList {} << "--record";
        QTest::newRow("graph 3") << QStringList {"--record", "1", "--graph", "3"} << "--graph";
        QTest::newRow("etalon out of range")
            << QStringList {"--record", "1", "--etalon", "1"} << "etalon record 1";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const QString pdf = m_dir.filePath("refused.pdf");
        QString err;
        // The row's arguments are appended to a valid base and PDF path, so the refusal can come
        // from nothing but those arguments.
        QCOMPARE(run(QStringList {"--base", m_base, "--pdf", pdf} + arguments, &err), 2);
        QVERIFY2(err.contains(said), qPrintable(err));
        // A refusal must leave no file. The rows share this path, so a PDF left by one would also
        // fail the rows after it.
        QVERIFY(!QFile::exists(pdf));
    }

    // A base folder that was never made is refused with status 2, and the message must contain the
    // folder's name.
    void unreadableBase()
    {
        QString err;
        QCOMPARE(run({"--base", m_dir.filePath("none"), "--record", "1", "--pdf",
                         m_dir.filePath("x.pdf")},
                     &err),
            2);
        QVERIFY2(err.contains("none"), qPrintable(err));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it
// for the program to link.
QTEST_MAIN(ReportToolTest)
#include "tst_report_tool.moc"
