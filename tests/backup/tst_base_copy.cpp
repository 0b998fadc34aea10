#include "BackupFixture.h"
#include "backup/BaseCopy.h"
#include "backup/BaseRestore.h"
#include "backup/BulkFileVfs.h"
#include "backup/Manifest.h"
#include "base/BaseSwap.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

using namespace orvex;
using namespace orvex::test;

// A copy of a base made while others write to it, what a copy folder is judged to be, and the
// swap that puts a copy in the base's place.
class BaseCopyTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    int m_n = 0;
    // A fresh folder path for each case.
    QString fresh(const char* name)
    {
        return m_tmp.filePath(QStringLiteral("%1-%2").arg(name).arg(++m_n));
    }

private slots:
    // Records still in the WAL (never checkpointed into the table file) are in the copy, and the
    // copy is the six files alone: a plain file copy would miss them, and leave nothing else.
    void copyHoldsWhatIsOnlyInTheWal()
    {
        const QString base = fresh("base");
        makeBase(base, 5);
        RawTable writer(QDir(base).filePath("ot_klient.DB"));
        QVERIFY(writer.exec("PRAGMA wal_autocheckpoint=0"));
        for (int i = 0; i < 20; ++i)
            QVERIFY(writer.addClient(QStringLiteral("W%1").arg(i), 300));
        QVERIFY(QFileInfo(base + "/ot_klient.DB-wal").size() > 0);

        const QString copy = fresh("copy");
        BaseCopy::copyBase(base, copy);
        QCOMPARE(entries(copy), QStringList {"manifest.sha256"} + tableFiles());
        const CopyCheck check = BaseCopy::checkCopy(copy);
        QCOMPARE(check.problem, QString());
        QCOMPARE(check.clients, 25);
        // Nothing is left beside the copy but the copy itself.
        QCOMPARE(entries(QFileInfo(copy).absolutePath()).filter(".copying-"), QStringList());
    }

    // The copy shows the base as it stood when the copy began: what is written while the
    // first table is copied is in none of the tables copied after it.
    void copyIsOfOneMoment()
    {
        const QString base = fresh("base");
        makeBase(base, 3, 2);
        RawTable kl(QDir(base).filePath("ot_klient.DB"));
        RawTable et(QDir(base).filePath("ot_etalon.db"));
        RawTable car(QDir(base).filePath("ot_car.DB"));
        int hooks = 0;
        CopySteps steps;
        steps.afterTable = [&](int table) {
            ++hooks;
            if (Schema::tables()[std::size_t(table)].fileName != QLatin1String("ot_klient.DB"))
                return;
            QVERIFY(kl.addClient(QStringLiteral("later"), 10));
            QVERIFY(et.exec("INSERT INTO ot_etalon (Injector) VALUES ('later')"));
            QVERIFY(car.exec("INSERT INTO ot_car (Car) VALUES ('later')"));
        };
        const QString copy = fresh("copy");
        BaseCopy::copyBase(base, copy, steps);
        QCOMPARE(hooks, 7);
        QCOMPARE(et.count("ot_etalon"), 3); // written in the base ...
        RawTable copiedEt(QDir(copy).filePath("ot_etalon.db"));
        RawTable copiedCar(QDir(copy).filePath("ot_car.DB"));
        RawTable copiedKl(QDir(copy).filePath("ot_klient.DB"));
        QCOMPARE(copiedEt.count("ot_etalon"), 2); // ... not in the copy
        QCOMPARE(copiedCar.count("ot_car"), 0);
        QCOMPARE(copiedKl.count("ot_klient"), 3);
    }

    // Another connection commits transactions of two clients with curves of equal X and Y all
    // through the copy: the copy holds whole transactions only, and passes the check.
    void copyWhileAnotherConnectionWrites()
    {
        const QString base = fresh("base");
        makeBase(base, 50, 0, 2000);
        std::atomic<bool> stop {false};
        std::atomic<int> committed {0};
        std::thread writer([&] {
            RawTable kl(QDir(base).filePath("ot_klient.DB"));
            for (int i = 0; !stop; ++i) {
                kl.exec("BEGIN IMMEDIATE");
                const int points = 1 + (i * 37) % 2500;
                kl.addClient(QStringLiteral("A%1").arg(i), points);
                kl.addClient(QStringLiteral("B%1").arg(i), points);
                if (kl.exec("COMMIT"))
                    ++committed;
            }
        });
        CopySteps steps;
        // While the moment is held, the writer goes on: the copy must not wait for it, nor it
        // for the copy.
        steps.afterTable = [&](int table) {
            if (table != 0)
                return;
            const int before = committed;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (committed < before + 20 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QVERIFY(committed >= before + 20);
        };
        const QString copy = fresh("copy");
        BaseCopy::copyBase(base, copy, steps);
        stop = true;
        writer.join();

        const CopyCheck check = BaseCopy::checkCopy(copy);
        QCOMPARE(check.problem, QString());
        QVERIFY(check.clients >= 50);
        QCOMPARE(check.clients % 2, 0);
        RawTable copied(QDir(copy).filePath("ot_klient.DB"));
        QCOMPARE(copied.integer("SELECT count(*) FROM ot_klient WHERE "
                                "length(DataTx1_X) <> length(DataTx1_Y)"),
            0);
        // Both clients of each transaction, or neither.
        QCOMPARE(copied.integer("SELECT count(*) FROM ot_klient a WHERE NrAvto LIKE 'A%' AND "
                                "NOT EXISTS (SELECT 1 FROM ot_klient b WHERE b.NrAvto = 'B' || "
                                "substr(a.NrAvto, 2))"),
            0);
        RawTable live(QDir(base).filePath("ot_klient.DB"));
        QVERIFY(live.count("ot_klient") > check.clients);
    }

    void failureLeavesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("the copying stops part-way") << "throw";
        QTest::newRow("the target's parent is a file") << "parent file";
        QTest::newRow("the target holds a file") << "target full";
        QTest::newRow("the base lacks a table") << "no table";
    }
    void failureLeavesNothing()
    {
        QFETCH(QString, fault);
        const QString base = fresh("base");
        makeBase(base, 4);
        const QString parent = fresh("parent");
        QVERIFY(QDir().mkpath(parent));
        QString copy = QDir(parent).filePath("copy");
        CopySteps steps;
        if (fault == "throw")
            steps.afterTable = [](int table) {
                if (table == 3)
                    throw TableError(QStringLiteral("stopped"));
            };
        if (fault == "parent file") {
            QFile f(QDir(parent).filePath("file"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            copy = QDir(parent).filePath("file/copy");
        }
        if (fault == "target full") {
            QVERIFY(QDir().mkpath(copy));
            QFile f(QDir(copy).filePath("notes.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (fault == "no table")
            QVERIFY(QFile::remove(QDir(base).filePath("ot_comment.DB")));
        const QStringList before = entries(parent);
        const QStringList baseBefore = entries(base);
        QVERIFY_THROWS_EXCEPTION(TableError, BaseCopy::copyBase(base, copy, steps));
        QCOMPARE(entries(parent), before);
        if (fault == "target full")
            QCOMPARE(entries(copy), QStringList {"notes.txt"});
        QCOMPARE(entries(base), baseBefore);
    }

    void check_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a sound copy") << ""
                                      << "";
        QTest::newRow("a table missing") << "missing"
                                         << "таблица ot_inj.DB: файла нет";
        QTest::newRow("a table cut short") << "cut"
                                           << "таблица ot_klient.DB: файл обрезан";
        QTest::newRow("a page overwritten") << "page"
                                            << "таблица ot_klient.DB повреждена";
        QTest::newRow("another program's file") << "foreign"
                                                << "таблица ot_car.DB: в файле нет таблицы ot_car";
        QTest::newRow("not a folder") << "no folder"
                                      << "папки нет";
    }
    void check()
    {
        QFETCH(QString, fault);
        QFETCH(QString, problem);
        const QString base = fresh("base");
        makeBase(base, 40, 3, 1000);
        QString copy = fresh("copy");
        BaseCopy::copyBase(base, copy);
        const QString kl = QDir(copy).filePath("ot_klient.DB");
        if (fault == "missing")
            QVERIFY(QFile::remove(QDir(copy).filePath("ot_inj.DB")));
        if (fault == "cut")
            QVERIFY(QFile::resize(kl, QFileInfo(kl).size() / 2));
        if (fault == "page") {
            // A page in the middle of the clients' file: the header and schema read well.
            QFile f(kl);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(QFileInfo(kl).size() / 2 / 4096 * 4096);
            f.write(QByteArray(4096, '\x55'));
        }
        if (fault == "foreign") {
            const QString car = QDir(copy).filePath("ot_car.DB");
            QVERIFY(QFile::remove(car));
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(car).constData(), &db);
            sqlite3_exec(db, "CREATE TABLE invoices (n INTEGER)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        if (fault == "no folder")
            copy = kl;
        const CopyCheck check = BaseCopy::checkCopy(copy);
        if (problem.isEmpty()) {
            QCOMPARE(check.problem, QString());
            QCOMPARE(check.clients, 40);
            QCOMPARE(check.etalons, 3);
        } else {
            QVERIFY2(check.problem.startsWith(problem), qPrintable(check.problem));
        }
        // The check only reads: nothing appears beside the tables.
        if (fault != "no folder") {
            QStringList expected = QStringList {"manifest.sha256"} + tableFiles();
            if (fault == "missing")
                expected.removeAll("ot_inj.DB");
            QCOMPARE(entries(copy), expected);
        }
    }

    // The swap: the base's tables go aside, the copy's take their place, all or nothing.
    void swapIn()
    {
        const QString base = fresh("base");
        makeBase(base, 3);
        const QString source = fresh("copy");
        makeBase(source, 5, 1);
        const QString staged = BaseRestore::stage(source, base);
        QVERIFY(staged.startsWith(base + "/.restoring-"));
        const QDateTime when(QDate(2025, 3, 19), QTime(10, 20, 30));
        const QString replaced = BaseRestore::swapIn(staged, base, when);
        QCOMPARE(replaced, base + "/replaced-20250319-102030");
        QCOMPARE(entries(base), tableFiles() << "replaced-20250319-102030");
        QCOMPARE(BaseCopy::checkCopy(base).clients, 5);
        QCOMPARE(BaseCopy::checkCopy(replaced).clients, 3);
        // The same second again: a name of its own.
        QCOMPARE(BaseRestore::replacedFolder(base, when), base + "/replaced-20250319-102030-2");
    }
    void swapInFailureUndoes()
    {
        const QString base = fresh("base");
        makeBase(base, 3);
        const QString source = fresh("copy");
        makeBase(source, 5);
        const QString staged = BaseRestore::stage(source, base);
        // The last table of the copy gone: the swap meets it after moving the others.
        QVERIFY(QFile::remove(QDir(staged).filePath("ot_orvex.DB")));
        QVERIFY_THROWS_EXCEPTION(
            TableError, BaseRestore::swapIn(staged, base, QDateTime::currentDateTime()));
        QCOMPARE(BaseCopy::checkCopy(base).problem, QString());
        QCOMPARE(BaseCopy::checkCopy(base).clients, 3);
        QCOMPARE(entries(base).filter("replaced-"), QStringList());
        BaseRestore::discard(staged);
        QCOMPARE(entries(base), tableFiles());
    }

    // A rename failing at any move of the swap: every move made is taken back, the journal goes,
    // and the base is byte for byte as it was.
    void swapFailingAtEachMove_data()
    {
        QTest::addColumn<int>("failAt");
        for (int k = 0; k < 12; ++k)
            QTest::addRow("after move %d", k + 1) << k;
    }
    void swapFailingAtEachMove()
    {
        QFETCH(int, failAt);
        const QString base = fresh("base");
        makeBase(base, 3);
        const QString source = fresh("copy");
        makeBase(source, 5);
        const QStringList before = contents(base);
        const QString staged = BaseRestore::stage(source, base);
        BaseSwap::Steps steps;
        steps.afterMove = [failAt](int move) {
            if (move == failAt)
                throw TableError(QStringLiteral("отказ"));
        };
        QVERIFY_THROWS_EXCEPTION(TableError,
            BaseRestore::swapIn(staged, base, QDateTime::currentDateTime(), source, steps));
        BaseRestore::discard(staged);
        QCOMPARE(contents(base), before);
    }

    // The undoing of a failed swap cut off by a kill: the next recovery goes on undoing it (not
    // forward), and says so.
    void recoveryGoesOnUndoing()
    {
        const QString base = fresh("base");
        makeBase(base, 3);
        const QString source = fresh("copy");
        makeBase(source, 5);
        const QStringList before = contents(base);
        const QString staged = BaseRestore::stage(source, base);
        const QString stagedName = QFileInfo(staged).fileName();
        // Two tables moved aside, then the failure's undoing killed before it began.
        QJsonArray moves;
        for (const QString& t : tableFiles())
            moves.append(QJsonArray {t, "replaced-x/" + t});
        for (const QString& t : tableFiles())
            moves.append(QJsonArray {stagedName + "/" + t, t});
        QVERIFY(QDir(base).mkdir("replaced-x"));
        for (const QString& t : tableFiles().mid(0, 2))
            QVERIFY(QFile::rename(QDir(base).filePath(t), QDir(base).filePath("replaced-x/" + t)));
        QFile journal(QDir(base).filePath(BaseSwap::UndoName));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(QJsonDocument(
            QJsonObject {{"kind", "restore"}, {"source", source}, {"aside", "replaced-x"},
                {"moves", moves}, {"drop", QJsonArray {stagedName}}})
                          .toJson());
        journal.close();

        const BaseSwap::Recovery r = BaseSwap::recover(base);
        QCOMPARE(int(r.outcome), int(BaseSwap::Recovery::Outcome::Undone));
        QVERIFY2(r.text.contains(QStringLiteral("отменено, база прежняя")), qPrintable(r.text));
        QCOMPARE(contents(base), before);
        QCOMPARE(int(BaseSwap::recover(base).outcome), int(BaseSwap::Recovery::Outcome::Nothing));
    }

    // The copy's file system gathers writes: rows written, rewritten and read back in any order
    // through it (a rollback journal too, which SQLite reads back) are all in the file when a
    // connection of the ordinary file system opens it, and the file is sound.
    void bulkFileSystemKeepsEveryWrite()
    {
        const QString path = fresh("bulk") + ".db";
        const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8()
            + "?vfs=" + bulkFileVfs();
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(uri.constData(), &db,
                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr),
            SQLITE_OK);
        const auto exec = [&](const char* sql) {
            return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        };
        // No syncs, which flush too, and a cache that spills pages out of order mid-transaction
        // and reads them back.
        QVERIFY(exec("PRAGMA synchronous=OFF; PRAGMA cache_size=10"));
        QVERIFY(exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)"));
        QVERIFY(exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "400) INSERT INTO t SELECT i, randomblob(3000 + i * 37 % 5000) FROM n"));
        QVERIFY(exec("BEGIN; UPDATE t SET v = zeroblob(7000) WHERE k % 7 = 0; "
                     "DELETE FROM t WHERE k % 11 = 0; COMMIT"));
        QVERIFY(exec("BEGIN; UPDATE t SET v = randomblob(9000) WHERE k % 5 = 0; UPDATE t SET v = "
                     "zeroblob(1) WHERE k % 5 = 0; ROLLBACK"));
        const auto total = [](sqlite3* c) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(c,
                "SELECT count(*), sum(length(v)), sum(k * hex(substr(v, 1, 2)) "
                "= 0) FROM t",
                -1, &stmt, nullptr);
            QString text;
            if (sqlite3_step(stmt) == SQLITE_ROW)
                text = QStringLiteral("%1 %2 %3")
                           .arg(sqlite3_column_int64(stmt, 0))
                           .arg(sqlite3_column_int64(stmt, 1))
                           .arg(sqlite3_column_int64(stmt, 2));
            sqlite3_finalize(stmt);
            return text;
        };
        const QString written = total(db);
        sqlite3_close(db);
        QVERIFY(!written.isEmpty());

        RawTable plain(path);
        QCOMPARE(plain.integer("SELECT count(*) FROM t"), 400 - 400 / 11);
        QCOMPARE(
            plain.integer("SELECT count(*) FROM t WHERE length(v) = 7000"), 400 / 7 - 400 / 77);
        QCOMPARE(plain.integer("SELECT count(*) FROM t WHERE length(v) = 1"), 0);
        sqlite3* check = nullptr;
        QCOMPARE(sqlite3_open_v2(
                     QFile::encodeName(path).constData(), &check, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        QCOMPARE(total(check), written);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(check, "PRAGMA integrity_check", -1, &stmt, nullptr);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
            QByteArray("ok"));
        sqlite3_finalize(stmt);
        sqlite3_close(check);
    }

    // Straight at the file: what is still gathered is read back, counted in the size, and in
    // the file after a close, wherever it was written.
    void bulkFileReadsWhatItGathers()
    {
        sqlite3_vfs* vfs = sqlite3_vfs_find(bulkFileVfs());
        QVERIFY(vfs);
        const QString path = fresh("raw");
        const QByteArray name = QFile::encodeName(path);
        std::vector<char> block(std::size_t(vfs->szOsFile));
        auto* file = reinterpret_cast<sqlite3_file*>(block.data());
        int flags = 0;
        QCOMPARE(vfs->xOpen(vfs, name.constData(), file,
                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB, &flags),
            SQLITE_OK);
        const QByteArray a(4096, 'a'), b(4096, 'b'), c(100, 'c');
        QCOMPARE(file->pMethods->xWrite(file, a.constData(), int(a.size()), 0), SQLITE_OK);
        QCOMPARE(file->pMethods->xWrite(file, b.constData(), int(b.size()), 4096), SQLITE_OK);
        QByteArray back(8192, '\0');
        QCOMPARE(file->pMethods->xRead(file, back.data(), int(back.size()), 0), SQLITE_OK);
        QCOMPARE(back, a + b);
        QCOMPARE(file->pMethods->xWrite(file, c.constData(), int(c.size()), 20000), SQLITE_OK);
        sqlite3_int64 size = 0;
        QCOMPARE(file->pMethods->xFileSize(file, &size), SQLITE_OK);
        QCOMPARE(size, sqlite3_int64(20100));
        QCOMPARE(file->pMethods->xWrite(file, a.constData(), int(a.size()), 4096), SQLITE_OK);
        QCOMPARE(file->pMethods->xClose(file), SQLITE_OK);
        QFile plain(path);
        QVERIFY(plain.open(QIODevice::ReadOnly));
        const QByteArray all = plain.readAll();
        QCOMPARE(all.size(), 20100);
        QCOMPARE(all.left(8192), a + a);
        QCOMPARE(all.right(100), c);
    }

    // The manifest's sums are SHA-256 as sha256sum gives them, for a file of many read steps.
    void manifestSumsAreSha256()
    {
        const QString dir = fresh("sums");
        QVERIFY(QDir().mkpath(dir));
        QByteArray bytes(9 << 20, 0);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 2654435761u >> 13);
        QFile file(QDir(dir).filePath("a.DB"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const Manifest::Sums sums = Manifest::sums(dir, {"a.DB"});
        QCOMPARE(sums.size(), std::size_t(1));
        QCOMPARE(sums[0], QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
};

QTEST_GUILESS_MAIN(BaseCopyTest)
#include "tst_base_copy.moc"
