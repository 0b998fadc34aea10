/*
 * Runs the etalon import tool as a separate process and checks its exit code, its output and the
 * base it leaves behind. Helpers build SQLite or Paradox sources in a temporary folder, runTool
 * starts the tool on them, and the base is then read through a new session. The tests cover single
 * runs on good and bad files, repeated runs that must skip known etalons, and runs while a thread
 * keeps changing the source. The read-only cases depend on main giving up root rights before any
 * test starts.
 */
#include "ParadoxWriter.h"
#include "SharedTestData.h"
#include "Unprivileged.h"
#include "base/CreateBase.h"
#include "records/TextLimits.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace orvex;
using orvex::test::ParadoxColumn;
using orvex::test::ParadoxWriter;

namespace {

// Another base with `count` etalons in `dir`; returns the path of its etalon table.
QString makeSqliteSource(const QString& dir, int count)
{
    createBase(dir);
    Session session(QStringLiteral("source"));
    session.open();
    {
        // The table lives in an inner block so that it is destroyed before the session it uses is
        // closed.
        Table t(session);
        t.setDatabaseName(dir);
        t.setTableName("ot_etalon.db");
        t.Open();
        for (int i = 0; i < count; ++i) {
            t.Insert();
            // Names and curve bytes differ from record to record, but the car is the same, so
            // importing three etalons adds one entry to the car list. Rx and Comment stay unset,
            // and the second-run rows about a 0 and an empty comment rely on that.
            t.FieldByName("Injector").setAsString(QStringLiteral("Форсунка %1").arg(i));
            t.FieldByName("Car").setAsString(QStringLiteral("Нива"));
            t.FieldByName("DataTx_X").setAsBytes(QByteArray(800, char(i)));
            t.Post();
        }
    }
    session.close();
    return dir + "/ot_etalon.db";
}

QString makeParadoxSource(const QString& dir, int count, bool damaged = false)
{
    // A column is a name, a Paradox type letter and a size: + is autoincrement, A text, @
    // timestamp, M memo, S short integer, N floating-point number and B blob. addRecord below must
    // give its values in this same order.
    ParadoxWriter w({{"Nr", '+', 0}, {"Injector", 'A', 40}, {"Car", 'A', 40}, {"Engine", 'A', 30},
        {"Date", '@', 0}, {"Comment", 'M', 20}, {"Lx", 'A', 20}, {"InjType", 'S', 0},
        {"Rx", 'N', 0}, {"TmGB", 'N', 0}, {"DataTx_X", 'B', 20}, {"DataTx_Y", 'B', 20},
        {"DataGb_X", 'B', 20}, {"DataGb_Y", 'B', 20}, {"Photo", 'B', 20}});
    // For i = 0 the record has Nr 1 and curves of 5000 bytes with the values 0 and 1. The two Gb
    // curves are left empty, and a count of 0 gives a table with columns but no records.
    for (int i = 0; i < count; ++i)
        w.addRecord({i + 1, QStringLiteral("Форсунка %1").arg(i), "Лада", "ВАЗ",
            QDateTime(QDate(2022, 1, 2), QTime(3, 4)), "Комментарий", "1", 1, 12.0, 0.5,
            QByteArray(5000, char(i)), QByteArray(5000, char(i + 1)), {}, {},
            QByteArray(9000, 'p')});
    QDir().mkpath(dir);
    // Only the blob file is cut. The .db is saved whole and still refers to the data that is gone.
    QByteArray mb = w.mb();
    if (damaged)
        mb.chop(4096); // the last photo's block
    ParadoxWriter::save(dir + "/ot_etalon.db", w.db());
    ParadoxWriter::save(dir + "/ot_etalon.MB", mb);
    return dir + "/ot_etalon.db";
}

int recordCount(const QString& baseDir, const QString& file)
{
    // A session of its own makes the count come from the files the finished tool left, not from
    // anything a helper still holds.
    Session session(QStringLiteral("check"));
    session.open();
    Table t(session);
    t.setDatabaseName(baseDir);
    t.setTableName(file);
    t.Open();
    const int count = t.recordCount();
    t.Close();
    return count;
}

// Runs statements on a table file outside the table layer, as another program would.
void sql(const QString& path, const QStringList& statements)
{
    const QString name = QStringLiteral("tool-test-sql");
    {
        // removeDatabase expects that no database or query object still uses the connection, so
        // both live in this inner block and are gone before it is called.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& statement : statements)
            QVERIFY2(q.exec(statement), qPrintable(statement + ": " + q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

// An SQLite source whose newest records are only in its WAL, with no index (-shm) beside it:
// what a copy taken from a running installation looks like.
QString makeWalOnlySource(const QString& dir, int count)
{
    // The staging folder lies beside dir, not in it, so its files never appear in the listing of
    // the source folder that the run test compares.
    const QString staging = dir + ".staging";
    const QString path = makeSqliteSource(staging, 0);
    const QString name = QStringLiteral("tool-test-wal");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        QSqlQuery q(db);
        // In WAL mode new records go to the -wal file first. Turning the automatic checkpoint off
        // keeps SQLite from moving them into the main file while the loop inserts.
        q.exec("PRAGMA journal_mode=WAL");
        q.exec("PRAGMA wal_autocheckpoint=0");
        for (int i = 0; i < count; ++i)
            if (!q.exec(QStringLiteral("INSERT INTO ot_etalon(Injector, Car) VALUES ('WAL %1', "
                                       "'Нива')")
                            .arg(i)))
                qFatal("%s", qPrintable(q.lastError().text()));
        // Copied while the writer still holds the file: its records are in the WAL only.
        QDir().mkpath(dir);
        // The copy has to happen inside this block: closing the last connection makes SQLite move
        // the WAL into the main file and delete it. The -shm index is left out on purpose, which
        // is the case the caller needs.
        QFile::copy(path, dir + "/ot_etalon.db");
        QFile::copy(path + "-wal", dir + "/ot_etalon.db-wal");
    }
    QSqlDatabase::removeDatabase(name);
    return dir + "/ot_etalon.db";
}

QByteArray jpeg()
{
    QImage image(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
}

struct Run
{
    // Stays -1 when the tool crashes or does not finish in time. No test accepts that value, so
    // such a run fails at the exit code check.
    int exitCode = -1;
    QString out, err;
};

Run runTool(const QString& workDir, const QStringList& args)
{
    QProcess tool;
    tool.setWorkingDirectory(workDir);
    // The arguments are passed as a list without a shell, so a path with spaces arrives as one
    // argument. The working directory matters to the row that names no base, where the tool falls
    // back to ./base.
    tool.start(QStringLiteral(ORVEX_IMPORT_TOOL_EXE), args);
    Run run;
    // Waits up to 120000 ms, which is two minutes. On a timeout the process is still running, and
    // the QProcess destructor kills it.
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

bool startsInRussian(const QString& text)
{
    // Looks at the first character only, so a message opening with a Latin letter, a digit or a
    // quotation mark does not count, nor does empty output.
    return !text.isEmpty() && text.at(0).script() == QChar::Script_Cyrillic;
}

} // namespace

// orvex-import-etalons as a workshop runs it once: exit codes, the count it prints, and that a
// refused file appends nothing.
class ImportToolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_TEMPORARY_FOLDER(); }

    void run_data()
    {
        // In these rows exit code 0 means the tool did what was asked, 2 that the call or the file
        // was refused with nothing appended, and 1 that the run failed after an etalon had been
        // stored.
        QTest::addColumn<QString>("source"); // what the FILE argument is
        QTest::addColumn<QString>("arguments"); // B: --base DIR, F: FILE, other words as they are
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("appended");
        QTest::addColumn<QString>("said");

        QTest::newRow("another base's SQLite table") << "sqlite"
                                                     << "B F" << 0 << 3 << "";
        QTest::newRow("records only in the WAL, no -shm, read-only folder")
            << "wal-readonly"
            << "B F" << 0 << 4 << "";
        QTest::newRow("a Paradox table reached through a link, its .mb beside the target")
            << "paradox-link"
            << "B F" << 0 << 2 << "";
        QTest::newRow("--help") << "sqlite"
                                << "--help" << 0 << 0 << "Использование";
        QTest::newRow("a JPEG") << "jpeg"
                                << "B F" << 2 << 0 << "не таблица Paradox и не база SQLite";
        QTest::newRow("a folder") << "folder"
                                  << "B F" << 2 << 0 << "это папка";
        QTest::newRow("/dev/zero") << "/dev/zero"
                                   << "B F" << 2 << 0 << "это устройство";
        QTest::newRow("a FIFO") << "fifo"
                                << "B F" << 2 << 0 << "это канал (FIFO)";
        // Only the second of three records is too long, yet nothing may be appended: one bad
        // record refuses the whole file, including the good one before it.
        QTest::newRow("a comment over the memo limit")
            << "huge-comment"
            << "B F" << 2 << 0 << "текст поля «Comment» длиной";
        // The test writes one character more than TextLimits::Car, and the message must give 256,
        // so this row also fixes that limit at 255.
        QTest::newRow("a car name over the one-line limit")
            << "long-car"
            << "B F" << 2 << 0 << "текст поля «Car» длиной 256";
        QTest::newRow("InjType that is not a number")
            << "text-injtype"
            << "B F" << 2 << 0 << "тип форсунки (InjType) «ГБО» — не число";
        QTest::newRow("an SQLite table without Photo") << "no-photo"
                                                       << "B F" << 2 << 0 << "нет поля «Photo»";
        // The source holds three etalons. The first is stored before its car fails to join the
        // list, and the run ends there, so the count is 1 and not 0 or 3.
        QTest::newRow("the car list cannot be written: the stored etalon is counted")
            << "car-list-readonly"
            << "B F" << 1 << 1 << "";
        QTest::newRow("a Paradox etalon table") << "paradox"
                                                << "B F" << 0 << 2 << "";
        QTest::newRow("an empty table") << "empty"
                                        << "B F" << 0 << 0 << "";
        QTest::newRow("default base folder ./base") << "sqlite"
                                                    << "F" << 0 << 3 << "";
        QTest::newRow("a Paradox table of another structure")
            << "foreign"
            << "B F" << 2 << 0 << "Field 'Injector' not found";
        QTest::newRow("a damaged Paradox table") << "damaged"
                                                 << "B F" << 2 << 0 << "blob";
        // No branch of the run test creates this source, so the path leads nowhere. The next row
        // repeats the run to check the Russian half of the same message.
        QTest::newRow("no such file") << "missing"
                                      << "B F" << 2 << 0 << "does not exist";
        QTest::newRow("no such file, said in Russian") << "missing"
                                                       << "B F" << 2 << 0 << "Нет файла";
        QTest::newRow("no FILE") << "sqlite"
                                 << "B" << 2 << 0 << "usage";
        // The same path given twice still counts as two files.
        QTest::newRow("two files") << "sqlite"
                                   << "B F F" << 2 << 0 << "usage";
        // The word base is passed on as it stands; only a lone B or F is replaced.
        QTest::newRow("misspelt option") << "sqlite"
                                         << "--bas base F" << 2 << 0 << "usage";
    }
    void run()
    {
        QFETCH(QString, source);
        QFETCH(QString, arguments);
        QFETCH(int, exitCode);
        QFETCH(int, appended);
        QFETCH(QString, said);

        QTemporaryDir tmp;
        REQUIRE_FOLDER(tmp);
        // This is also ./base as the tool sees it, because runTool starts it in tmp. The row that
        // passes only F therefore finds its base here.
        const QString base = tmp.path() + "/base";
        createBase(base);
        const QString from = tmp.path() + "/from";
        QString file = from + "/ot_etalon.db";
        if (source == "sqlite") {
            makeSqliteSource(from, 3);
        } else if (source == "paradox") {
            makeParadoxSource(from, 2);
        } else if (source == "empty") {
            makeParadoxSource(from, 0);
        } else if (source == "damaged") {
            makeParadoxSource(from, 2, true);
        } else if (source == "foreign") {
            file = orvex::test::sharedTestData(QStringLiteral("paradox/rparadox/biolife.db"));
            ORVEX_REQUIRE_SHARED(file);
        } else if (source == "wal-readonly") {
            makeWalOnlySource(from, 4);
            // Read and enter rights remain, but no file can be created in the folder. SQLite
            // normally makes a -shm file to read a WAL, so the tool has to get at the four records
            // without writing one here.
            QVERIFY(QFile::setPermissions(from,
                QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                    | QFile::ReadOther | QFile::ExeOther));
        } else if (source == "paradox-link") {
            makeParadoxSource(from, 2);
            QDir().mkpath(tmp.path() + "/links");
            // The link is in another folder and under another name, so the blob file can be found
            // only by following the link to its target.
            file = tmp.path() + "/links/etalons of workshop 2.db";
            QVERIFY(QFile::link(from + "/ot_etalon.db", file));
        } else if (source == "jpeg") {
            QDir().mkpath(from);
            file = from + "/injector.jpg";
            ParadoxWriter::save(file, jpeg());
        } else if (source == "folder") {
            QDir().mkpath(file);
        } else if (source == "/dev/zero") {
            file = source;
        } else if (source == "fifo") {
            QDir().mkpath(from);
            // Opening a FIFO for reading normally blocks until a writer appears, and none does
            // here. A tool that simply opened it would hang until runTool gives up, so it has to
            // look at the file type first.
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0644), 0);
        } else if (source == "huge-comment" || source == "long-car" || source == "text-injtype"
            || source == "no-photo") {
            makeSqliteSource(from, 3);
            // In SQLite's printf, %.*c with a number and a character repeats that character, which
            // builds a text one over the limit. arg() replaces only %1 and leaves the other
            // percent sign for SQLite. The InjType text is kept as text, because SQLite column
            // types do not reject a value that is not a number.
            const QString statement = source == "huge-comment"
                ? QStringLiteral("UPDATE ot_etalon SET Comment = printf('%.*c', %1, 'x') WHERE "
                                 "rowid = 2")
                      .arg(TextLimits::Comment + 1)
                : source == "long-car"
                ? QStringLiteral("UPDATE ot_etalon SET Car = printf('%.*c', %1, 'x') WHERE "
                                 "rowid = 3")
                      .arg(TextLimits::Car + 1)
                : source == "text-injtype"
                ? QStringLiteral("UPDATE ot_etalon SET InjType = 'ГБО' WHERE rowid = 2")
                : QStringLiteral("ALTER TABLE ot_etalon DROP COLUMN Photo");
            sql(file, {statement});
        } else if (source == "car-list-readonly") {
            makeSqliteSource(from, 3);
            // Only the car list is made read-only, so the etalon itself can still be posted before
            // the failure.
            QVERIFY(QFile::setPermissions(
                base + "/ot_car.DB", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }

        QStringList args;
        // For example, "B F" becomes --base, the path of tmp/base and the source path: three
        // arguments from two words.
        for (const QString& word : arguments.split(' ')) {
            if (word == "B")
                args << "--base" << base;
            else if (word == "F")
                args << file;
            else
                args << word;
        }
        // Taken after the source is complete and before the tool starts, with hidden files
        // included, so a -wal, -shm or lock file left behind would show up as a difference.
        const QStringList besideSource = QDir(from).entryList(QDir::AllEntries | QDir::Hidden);
        const Run run = runTool(tmp.path(), args);
        // This must come before the checks, since a failing QCOMPARE returns from the test at once
        // and the folder would stay read-only.
        if (source == "wal-readonly") // for the temporary folder's removal
            QFile::setPermissions(from, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(run.exitCode, exitCode);
        // Exit code 1 prints the count line too, because the etalons stored before the failure are
        // in the base. One arg() call fills both places of %1, the Russian and the English.
        if ((exitCode == 0 && arguments != "--help") || exitCode == 1)
            QCOMPARE(run.out,
                QStringLiteral("добавлено %1, уже были 0 (appended %1, already there 0)\n")
                    .arg(appended));
        // Successful runs are judged by standard output and failed ones by standard error.
        const QString told = exitCode == 0 ? run.out : run.err;
        QVERIFY2(told.contains(said), qPrintable(told));
        if (exitCode != 0) // the operator reads Russian first, then the table layer's English
            QVERIFY2(startsInRussian(run.err), qPrintable(run.err));
        // Nothing is written or created beside the source.
        QCOMPARE(QDir(from).entryList(QDir::AllEntries | QDir::Hidden), besideSource);
        QCOMPARE(recordCount(base, "ot_etalon.db"), appended);
        // Each new car joins its list once, as after a post in the program.
        if (source != "car-list-readonly")
            QCOMPARE(recordCount(base, "ot_car.DB"), appended > 0 ? 1 : 0);
    }

    // A second run of the same file appends nothing and says so; a record changed in the
    // source since, or one the base lost meanwhile, comes in again.
    void secondRunSkipsWhatIsThere_data()
    {
        // Steps are separated by "; " and begin with "source: " or "base: ", so a statement must
        // not contain that separator itself.
        QTest::addColumn<QString>("between"); // SQL on the source, or on the base's etalons
        QTest::addColumn<int>("appended");
        QTest::addColumn<int>("etalons");
        QTest::newRow("the same file again") << "" << 0 << 3;
        // The changed record comes in as a new etalon while the old version stays in the base: 3 +
        // 1 = 4. Records are matched by content, not by their number.
        QTest::newRow("a curve changed in the source")
            << "source: UPDATE ot_etalon SET DataTx_X = x'00' WHERE rowid = 2" << 1 << 4;
        QTest::newRow("a text changed in the source")
            << "source: UPDATE ot_etalon SET Car = 'Нива 4x4' WHERE rowid = 1" << 1 << 4;
        // For a text field an empty value and no value count as equal, so nothing is appended.
        QTest::newRow("an empty comment for none, as the program shows it")
            << "source: UPDATE ot_etalon SET Comment = '' WHERE rowid = 3" << 0 << 3;
        // Unlike an empty comment, a 0 in a number field is a value of its own. The first run
        // stored no Rx, so this record is new.
        QTest::newRow("a resistance of 0 for none")
            << "source: UPDATE ot_etalon SET Rx = 0 WHERE rowid = 3" << 1 << 4;
        QTest::newRow("a photo byte changed")
            << "source: UPDATE ot_etalon SET Photo = x'ffd8' WHERE rowid = 1" << 1 << 4;
        // Both sides get the same numbers written differently; 12 and 12.0 must compare as equal
        // whichever way they are stored.
        QTest::newRow("the same number as an integer")
            << "base: UPDATE ot_etalon SET Rx = 12, TmGB = 0.5 WHERE rowid = 2; "
               "source: UPDATE ot_etalon SET Rx = 12.0, TmGB = 0.5 WHERE rowid = 2"
            << 0 << 3;
        // The base drops to two etalons and the missing one is appended again, which gives three.
        QTest::newRow("an etalon deleted from the base")
            << "base: DELETE FROM ot_etalon WHERE rowid = 1" << 1 << 3;
    }
    void secondRunSkipsWhatIsThere()
    {
        QFETCH(QString, between);
        QFETCH(int, appended);
        QFETCH(int, etalons);
        QTemporaryDir tmp;
        REQUIRE_FOLDER(tmp);
        const QString base = tmp.path() + "/base";
        createBase(base);
        const QString file = makeSqliteSource(tmp.path() + "/from", 3);
        const Run first = runTool(tmp.path(), {"--base", base, file});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(
            first.out, QStringLiteral("добавлено 3, уже были 0 (appended 3, already there 0)\n"));
        for (const QString& step : between.split("; ", Qt::SkipEmptyParts)) {
            // "source: " is 8 characters long and "base: " is 6, so mid() leaves the bare SQL
            // statement.
            if (step.startsWith("source: "))
                sql(file, {step.mid(8)});
            else if (step.startsWith("base: "))
                sql(base + "/ot_etalon.db", {step.mid(6)});
        }
        // The arguments are the same as in the first run, so any difference in the counts comes
        // from the steps above. With 1 appended, the other 2 of the 3 source records must be
        // reported as already there.
        const Run second = runTool(tmp.path(), {"--base", base, file});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.out,
            QStringLiteral("добавлено %1, уже были %2 (appended %1, already there %2)\n")
                .arg(appended)
                .arg(3 - appended));
        QCOMPARE(recordCount(base, "ot_etalon.db"), etalons);
    }

    // Another program writes the source all through the import (new records, changed records,
    // VACUUM rewriting the file): the tool reads one state of it or refuses it, and never
    // appends a record it could not read.
    void sourceChangingDuringTheRun()
    {
        QTemporaryDir tmp;
        REQUIRE_FOLDER(tmp);
        const QString base = tmp.path() + "/base";
        createBase(base);
        const QString file = makeSqliteSource(tmp.path() + "/from", 300);
        std::atomic<bool> stop {false};
        std::atomic<int> writes {0};
        std::thread writer([&] {
            // A Qt database connection may be used only in the thread that created it, so the
            // writer opens and removes one of its own instead of calling sql().
            const QString name = QStringLiteral("tool-test-writer");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
                db.setDatabaseName(file);
                db.open();
                QSqlQuery q(db);
                for (int i = 0; !stop; ++i) {
                    // Each change keeps 300 records: any consistent state holds 300.
                    q.exec("BEGIN");
                    q.exec(QStringLiteral("INSERT INTO ot_etalon(Injector, Car) VALUES ('Новая "
                                          "%1', 'Нива')")
                               .arg(i));
                    // Removes the record with the lowest rowid in the same transaction as the
                    // insert, so a reader sees both changes or neither.
                    q.exec(QStringLiteral("DELETE FROM ot_etalon WHERE rowid IN (SELECT rowid "
                                          "FROM ot_etalon ORDER BY rowid LIMIT 1)"));
                    q.exec("COMMIT");
                    // SQLite refuses VACUUM inside a transaction, so it runs after the COMMIT, on
                    // the first pass and on each tenth one after it.
                    if (i % 10 == 0)
                        q.exec("VACUUM");
                    ++writes;
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
        QList<Run> runs;
        // The results are only collected here. A failed check would return from the test while the
        // writer still runs, and destroying a joinable std::thread ends the program, so the checks
        // wait until after join().
        for (int pass = 0; pass < 5; ++pass)
            runs << runTool(tmp.path(), {"--base", base, file});
        stop = true;
        writer.join();
        QVERIFY(writes > 0);

        // Sums what the successful runs say they appended. If the first run adds 300 and 40
        // records are replaced before the second, that one reports 40 and 260, and the base must
        // hold 340.
        int expected = 0;
        int refused = 0;
        for (const Run& run : runs) {
            QVERIFY2(run.exitCode == 0 || run.exitCode == 2, qPrintable(run.err));
            if (run.exitCode == 2) {
                QVERIFY2(run.err.contains("менялся, пока его читали"), qPrintable(run.err));
                ++refused;
                continue;
            }
            // One consistent state: always 300 records, all named; those an earlier run
            // appended are there already.
            static const QRegularExpression said(
                QStringLiteral("^добавлено (\\d+), уже были (\\d+) \\(appended \\1, already "
                               "there \\2\\)\n$"));
            // The back-references in the pattern require the English half to repeat the same two
            // numbers as the Russian half.
            const QRegularExpressionMatch m = said.match(run.out);
            QVERIFY2(m.hasMatch(), qPrintable(run.out));
            QCOMPARE(m.captured(1).toInt() + m.captured(2).toInt(), 300);
            expected += m.captured(1).toInt();
        }
        qInfo("%d runs over %d writes to the source: %d refused as changing", int(runs.size()),
            int(writes), refused);
        Session session(QStringLiteral("check-changing"));
        session.open();
        Table t(session);
        t.setDatabaseName(base);
        t.setTableName("ot_etalon.db");
        t.Open();
        // Refused runs added nothing to the sum, so a record left behind by one of them would make
        // this comparison fail.
        QCOMPARE(t.recordCount(), expected);
        // Record numbers start at 1. Each source record has a name and the same car, so a blank or
        // different value here means that a record was stored without being read properly.
        for (int r = 1; r <= t.recordCount(); ++r) {
            t.setRecNo(r);
            QVERIFY2(
                !t.FieldByName("Injector").AsString().isEmpty(), qPrintable(QString::number(r)));
            QCOMPARE(t.FieldByName("Car").AsString(), QStringLiteral("Нива"));
        }
    }
};

// Written out instead of using a Qt Test macro because the rights must be dropped before anything
// else. The tool inherits them as a child process, so it meets the read-only files in the same
// way.
int main(int argc, char** argv)
{
    // Read-only folders and files must be met as an ordinary user meets them: root writes them.
    const QString unprivileged = orvex::test::becomeUnprivileged();
    // An empty string means the rights were dropped. Otherwise the tests still run, and the
    // warning explains why the read-only rows may fail.
    if (!unprivileged.isEmpty())
        qWarning("read-only files are writable here: %s", qPrintable(unprivileged));
    QGuiApplication app(argc, argv);
    ImportToolTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_import_tool.moc"
