#include "BackupFixture.h"
#include "backup/BaseCopy.h"
#include "backup/Manifest.h"
#include "base/BaseLock.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// orvex-backup as a program: what it does and the exit code it says it with.
class BackupToolTest : public QObject
{
    Q_OBJECT

    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };
    static Run run(const QString& workDir, const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(workDir);
        p.start(QStringLiteral(ORVEX_BACKUP_EXE), args);
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    void exitCodes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("help") << "" << QStringList {"--help"} << 0;
        QTest::newRow("an unknown option") << "" << QStringList {"--all"} << 2;
        QTest::newRow("an option without its folder") << "" << QStringList {"--to"} << 2;
        QTest::newRow("--to and --restore")
            << "" << QStringList {"--to", "a", "--restore", "b"} << 2;
        QTest::newRow("no base") << "no base" << QStringList {} << 2;
        QTest::newRow("a server base: pg_dump's work")
            << "" << QStringList {"--base", "postgresql://station:secret@server.invalid/orvex"}
            << 2;
        QTest::newRow("a copy onto a server")
            << "" << QStringList {"--to", "postgresql:///orvex?host=/tmp"} << 2;
        QTest::newRow("today's copy") << "" << QStringList {} << 0;
        QTest::newRow("today's copy made already") << "made today" << QStringList {} << 0;
        QTest::newRow("backup/ is a file") << "backup file" << QStringList {} << 1;
        QTest::newRow("a copy into a folder") << "" << QStringList {"--to", "out/copy"} << 0;
        QTest::newRow("a copy into a folder not empty")
            << "out full" << QStringList {"--to", "out/copy"} << 2;
        QTest::newRow("a copy under a file") << "out file" << QStringList {"--to", "out/copy"} << 1;
        QTest::newRow("a restore") << "copy" << QStringList {"--restore", "saved"} << 0;
        QTest::newRow("a restore of a damaged copy")
            << "damaged copy" << QStringList {"--restore", "saved"} << 2;
        QTest::newRow("a restore of a folder that is no base")
            << "empty copy" << QStringList {"--restore", "saved"} << 2;
        QTest::newRow("a restore while a terminal holds the base")
            << "locked" << QStringList {"--restore", "saved"} << 2;
    }
    void exitCodes()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QTemporaryDir work;
        const QString base = work.filePath("base");
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        if (scenario != "no base")
            makeBase(base, 4);
        if (scenario == "made today")
            QVERIFY(QDir().mkpath(work.filePath("backup/" + today)));
        if (scenario == "backup file") {
            QFile f(work.filePath("backup"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (scenario == "out full") {
            QVERIFY(QDir().mkpath(work.filePath("out/copy")));
            QFile f(work.filePath("out/copy/x"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (scenario == "out file") {
            QFile f(work.filePath("out"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (scenario.endsWith("copy") || scenario == "locked") {
            if (scenario == "empty copy")
                QVERIFY(QDir().mkpath(work.filePath("saved")));
            else
                makeBase(work.filePath("saved"), 9, 2);
            if (scenario == "damaged copy")
                QVERIFY(QFile::resize(work.filePath("saved/ot_klient.DB"), 5000));
        }
        std::optional<BaseLock> terminal;
        if (scenario == "locked")
            terminal.emplace(base);
        const QStringList baseBefore = QFileInfo(base).isDir() ? entries(base) : QStringList();

        const Run r = run(work.path(), args);
        QVERIFY2(r.code == code, qPrintable(r.out + r.err));

        if (args == QStringList {"--help"})
            QVERIFY(r.out.startsWith(QStringLiteral("Использование: orvex-backup")));
        if (code == 2 && args.size() <= 1 && scenario.isEmpty())
            QVERIFY(r.err.contains("Использование"));
        // Russian first, then English, on every outcome.
        if (code != 0)
            QVERIFY2(r.err.contains('(') && r.err.front().unicode() > 127, qPrintable(r.err));
        const QString daily = work.filePath("backup/" + today);
        if (args.isEmpty() && code == 0 && scenario.isEmpty()) {
            QCOMPARE(BaseCopy::checkCopy(daily).problem, QString());
            QCOMPARE(BaseCopy::checkCopy(daily).clients, 4);
        }
        if (scenario == "made today")
            QCOMPARE(entries(daily), QStringList());
        if (args.value(0) == "--to" && code == 0)
            QCOMPARE(BaseCopy::checkCopy(work.filePath("out/copy")).clients, 4);
        if (scenario == "out full")
            QCOMPARE(entries(work.filePath("out/copy")), QStringList {"x"});
        if (args.value(0) == "--restore") {
            const QStringList after = entries(base);
            if (code == 0) {
                QCOMPARE(BaseCopy::checkCopy(base).clients, 9);
                const QStringList replaced = after.filter("replaced-");
                QCOMPARE(replaced.size(), 1);
                QCOMPARE(BaseCopy::checkCopy(QDir(base).filePath(replaced[0])).clients, 4);
            } else {
                QCOMPARE(after, baseBefore);
                QCOMPARE(BaseCopy::checkCopy(base).clients, 4);
            }
        }
        // A failure leaves no hidden folder of a copy anywhere.
        for (const QString& dir : {work.path(), work.filePath("backup"), base})
            QCOMPARE(entries(dir).filter(".copying-"), QStringList());
    }
    // Copies damaged after they were made, or made to look like copies: --verify and the restore
    // refuse them (the restore leaves the base byte for byte as it was); a copy of the previous
    // version, without a manifest, is restored after its checks, with a warning.
    void damagedCopies_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("verifyCode");
        QTest::addColumn<int>("restoreCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("sound") << "" << 0 << 0 << "";
        QTest::newRow("a column dropped") << "drop column" << 2 << 2 << "нет поля Rx3";
        QTest::newRow("a type changed") << "type" << 2 << 2 << "поле Injector типа INTEGER";
        QTest::newRow("a column added") << "add column" << 2 << 2 << "чужое поле extra";
        QTest::newRow("a link out of the copy") << "link" << 2 << 2 << "ссылка на файл вне";
        QTest::newRow("a flipped byte") << "flip" << 2 << 2 << "контрольная сумма не совпадает";
        QTest::newRow("a missing file") << "missing" << 2 << 2 << "ot_comment.DB: файла нет";
        QTest::newRow("a manifest cut short")
            << "short manifest" << 2 << 2 << "нет в файле контрольных сумм";
        QTest::newRow("no manifest (the previous version)")
            << "no manifest" << 1 << 0 << "контрольных сумм";
    }
    void damagedCopies()
    {
        QFETCH(QString, damage);
        QFETCH(int, verifyCode);
        QFETCH(int, restoreCode);
        QFETCH(QString, said);
        QTemporaryDir work;
        const QString base = work.filePath("base");
        makeBase(base, 4);
        makeBase(work.filePath("new"), 9, 2);
        const QString copy = work.filePath("saved");
        BaseCopy::copyBase(work.filePath("new"), copy);
        const auto sql = [&](const char* file, const char* statement) {
            RawTable t(QDir(copy).filePath(file));
            QVERIFY2(t.exec(statement), statement);
        };
        // Damage that a manifest made afterwards would vouch for: only the checks of the
        // tables themselves catch it.
        bool rewriteManifest = true;
        if (damage == "drop column")
            sql("ot_klient.DB", "ALTER TABLE ot_klient DROP COLUMN Rx3");
        if (damage == "type")
            sql("ot_inj.DB",
                "DROP TABLE ot_inj; CREATE TABLE ot_inj (Injector INTEGER NOT NULL "
                "PRIMARY KEY)");
        if (damage == "add column")
            sql("ot_car.DB", "ALTER TABLE ot_car ADD COLUMN extra TEXT");
        if (damage == "link") {
            const QString elsewhere = work.filePath("elsewhere.db");
            QVERIFY(QFile::rename(QDir(copy).filePath("ot_etalon.db"), elsewhere));
            QVERIFY(QFile::link(elsewhere, QDir(copy).filePath("ot_etalon.db")));
        }
        if (damage == "missing")
            QVERIFY(QFile::remove(QDir(copy).filePath("ot_comment.DB")));
        if (damage == "flip" || damage == "short manifest" || damage == "missing") {
            rewriteManifest = false;
        }
        if (damage == "flip") {
            // A byte of a curve: the table stays sound, only the checksum tells.
            QFile f(QDir(copy).filePath("ot_klient.DB"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            const qsizetype at = bytes.indexOf(QByteArray(64, 'd'));
            QVERIFY(at > 0);
            f.seek(at + 10);
            f.write("e");
        }
        if (damage == "short manifest") {
            // The lines of three tables only.
            QFile f(QDir(copy).filePath(Manifest::FileName));
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QList<QByteArray> lines = f.readAll().split('\n');
            QVERIFY(f.resize(0));
            f.write(lines.mid(0, 3).join('\n') + '\n');
        }
        if (damage == "no manifest" || rewriteManifest) {
            QVERIFY(QFile::remove(QDir(copy).filePath(Manifest::FileName)));
            if (damage != "no manifest" && !damage.isEmpty())
                Manifest::write(copy, tableFiles());
            else if (damage.isEmpty())
                Manifest::write(copy, tableFiles());
        }
        const QStringList baseBefore = contents(base);

        const Run verified = run(work.path(), {"--verify", "saved"});
        QVERIFY2(verified.code == verifyCode, qPrintable(verified.out + verified.err));
        if (!said.isEmpty())
            QVERIFY2(verified.err.contains(said), qPrintable(verified.err));
        const Run restored = run(work.path(), {"--restore", "saved"});
        QVERIFY2(restored.code == restoreCode, qPrintable(restored.out + restored.err));
        if (!said.isEmpty())
            QVERIFY2(restored.err.contains(said), qPrintable(restored.err));
        if (restoreCode == 0) {
            QCOMPARE(BaseCopy::checkCopy(base).clients, 9);
        } else {
            QVERIFY(restored.err.contains(QStringLiteral("база не изменена")));
            QCOMPARE(contents(base), baseBefore);
        }
    }

    // The clock set back ten days after newer copies were made (copies dated after today are
    // that, whatever today is): today's copy is made and kept, none is removed, and the clock is
    // said to be behind once.
    void clockBehindTheNewestCopy()
    {
        QTemporaryDir work;
        makeBase(work.filePath("base"), 2);
        const QDate today = QDate::currentDate();
        for (int d = 1; d <= 10; ++d)
            QVERIFY(
                QDir().mkpath(work.filePath("backup/" + today.addDays(d).toString("yyyy-MM-dd"))));
        const Run r = run(work.path(), {});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("copy made"));
        QVERIFY2(!r.out.contains(QStringLiteral("удалена")), qPrintable(r.out));
        QCOMPARE(r.err.count(QStringLiteral("часы компьютера отстают")), 1);
        QVERIFY(r.err.contains(today.addDays(10).toString("yyyy-MM-dd")));
        const QString made = work.filePath("backup/" + today.toString("yyyy-MM-dd"));
        QCOMPARE(BaseCopy::checkCopy(made).clients, 2);
        QCOMPARE(entries(work.filePath("backup")).size(), 11);
    }

    // The daily copy of a folder whose tables are not this program's says so and which tables;
    // never that a copy exists.
    void dailyCopyOfAForeignBase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the earlier version's Paradox tables") << "paradox";
        QTest::newRow("six damaged tables") << "damaged";
        QTest::newRow("one table of another program") << "one";
    }
    void dailyCopyOfAForeignBase()
    {
        QFETCH(QString, kind);
        QTemporaryDir work;
        const QString base = work.filePath("base");
        QVERIFY(QDir().mkpath(base));
        if (kind == "one") {
            makeBase(base, 1);
            QVERIFY(QFile::remove(QDir(base).filePath("ot_car.DB")));
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(QDir(base).filePath("ot_car.DB")).constData(), &db);
            sqlite3_exec(db, "CREATE TABLE invoices (n INTEGER)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            for (const QString& name : tableFiles()) {
                QFile f(QDir(base).filePath(name));
                QVERIFY(f.open(QIODevice::WriteOnly));
                // A Paradox header begins with the record size and the header size.
                f.write(kind == "paradox" ? QByteArray("\x6a\x01\x00\x08", 4) + QByteArray(2044, 0)
                                          : QByteArray(4096, '\x5a'));
            }
        }
        const Run r = run(work.path(), {});
        QVERIFY2(r.code == 2, qPrintable(r.out + r.err));
        QVERIFY(!r.out.contains(QStringLiteral("уже есть")));
        QVERIFY2(r.err.contains(QStringLiteral("не этой программы")), qPrintable(r.err));
        QVERIFY(r.err.contains("ot_car.DB"));
        if (kind != "one")
            QVERIFY(r.err.contains("ot_klient.DB"));
        QVERIFY(!QFileInfo::exists(
            work.filePath("backup/" + QDate::currentDate().toString("yyyy-MM-dd"))));
    }
};

QTEST_GUILESS_MAIN(BackupToolTest)
#include "tst_backup_tool.moc"
