#include "BackupFixture.h"
#include "BaseCopy.h"
#include "BaseLock.h"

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
};

QTEST_GUILESS_MAIN(BackupToolTest)
#include "tst_backup_tool.moc"
