#include "LegacyFixture.h"
#include "base/Tables.h"
#include "store/Field.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace orvex;
using namespace orvex::test;

namespace {

struct Run
{
    int exitCode = -1;
    QString out, err;
};

Run run(const QStringList& args, const QString& cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(ORVEX_MIGRATE_BASE_EXE), args);
    Run r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// orvex-migrate-base as a workshop runs it: the exit code says what happened, the messages say
// it in Russian first, and nothing changes unless it says it converted.
class MigrateToolTest : public QObject
{
    Q_OBJECT

private slots:
    void helpChangesNothing_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << "--help";
        QTest::newRow("-h") << "-h";
    }
    void helpChangesNothing()
    {
        QFETCH(QString, option);
        QTemporaryDir tmp;
        writeLegacyBase(tmp.filePath("base"), sampleModel());
        const QStringList before = snapshot(tmp.path());
        const Run r = run({option}, tmp.path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("Использование: orvex-migrate-base")),
            qPrintable(r.out));
        QVERIFY(r.out.contains("usage: orvex-migrate-base"));
        QCOMPARE(snapshot(tmp.path()), before);
    }

    void exitCodes_data()
    {
        QTest::addColumn<QString>("base"); // "legacy", "findings", "converted", "lying", "none"
        QTest::addColumn<QStringList>("args"); // D stands for the base folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("says"); // the start of what it prints (stdout, else stderr)
        const QString done = QStringLiteral("Перенос базы прежней версии программы в папке");
        const QString refused = QStringLiteral("Базу прежней версии в папке");
        QTest::newRow("a legacy base")
            << "legacy" << QStringList {"--base", "D"} << 0 << true << done;
        QTest::newRow("./base by default") << "legacy" << QStringList {} << 0 << true << done;
        QTest::newRow("a cut blob file: findings")
            << "findings" << QStringList {"--base", "D"} << 1 << true << done;
        QTest::newRow("a second run")
            << "converted" << QStringList {"--base", "D"} << 2 << false << refused;
        QTest::newRow("a dry run")
            << "legacy" << QStringList {"--dry-run", "--base", "D"} << 0 << false << done;
        QTest::newRow("a dry run with findings")
            << "findings" << QStringList {"--base", "D", "--dry-run"} << 1 << false << done;
        QTest::newRow("a header that lies, code page forced")
            << "lying" << QStringList {"--base", "D", "--codepage", "866"} << 0 << true << done;
        QTest::newRow("a damaged table")
            << "damaged" << QStringList {"--base", "D"} << 2 << false << refused;
        QTest::newRow("no folder")
            << "none" << QStringList {"--base", "D"} << 2 << false << refused;
        QTest::newRow("a code page that is no number")
            << "legacy" << QStringList {"--codepage", "cp866"} << 2 << false
            << QStringLiteral("Кодовая страница");
        QTest::newRow("an option it does not know")
            << "legacy" << QStringList {"--force"} << 2 << false << "Использование";
        QTest::newRow("--base without a folder")
            << "legacy" << QStringList {"--base"} << 2 << false << "Использование";
        QTest::newRow("an empty folder name")
            << "legacy" << QStringList {"--base", ""} << 2 << false << "Использование";
        QTest::newRow("an option twice")
            << "legacy" << QStringList {"--dry-run", "--dry-run"} << 2 << false << "Использование";
        QTest::newRow("a stray argument")
            << "legacy" << QStringList {"D"} << 2 << false << "Использование";
        QTest::newRow("a server base (the password never shown)")
            << "legacy"
            << QStringList {"--base", "postgresql://station:secret@server.invalid/orvex"} << 2
            << false
            << QStringLiteral("База на сервере, postgresql://station@server.invalid/orvex,");
        QTest::newRow("the terminal running on the base")
            << "locked" << QStringList {"--base", "D"} << 2 << false << QStringLiteral("С базой");
    }
    void exitCodes()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(bool, changes);
        QFETCH(QString, says);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        LegacyOptions o;
        if (base == "lying") {
            o.codePage = 866;
            o.headerCodePage = 1251;
        }
        if (base != "none")
            writeLegacyBase(dir, sampleModel(), o);
        if (base == "findings") {
            QFile mb(dir + "/ot_klient.MB");
            QVERIFY(mb.resize(mb.size() / 2));
        }
        if (base == "damaged") {
            QFile db(dir + "/ot_etalon.db");
            QVERIFY(db.resize(db.size() - 100));
        }
        if (base == "converted")
            QCOMPARE(run({"--base", dir}, tmp.path()).exitCode, 0);
        int lock = -1;
        if (base == "locked") {
            lock = ::open(
                QFile::encodeName(dir + "/.orvex.lock").constData(), O_RDWR | O_CREAT, 0666);
            QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);
        }
        for (QString& a : args)
            if (a == "D")
                a = dir;
        const QStringList before = snapshot(tmp.path());
        const Run r = run(args, tmp.path());
        if (lock >= 0)
            ::close(lock);
        QCOMPARE(r.exitCode, exitCode);
        QString said = exitCode == 2 ? r.err : r.out;
        // A password on the command line is warned about first.
        const QString warned = QStringLiteral("keep it in ~/.pgpass)\n");
        if (args.join(u' ').contains(QStringLiteral(":secret@"))) {
            QVERIFY2(r.err.contains(warned), qPrintable(r.err));
            if (exitCode == 2)
                said = said.mid(said.indexOf(warned) + warned.size());
        }
        QVERIFY2(said.startsWith(says), qPrintable(r.out + "\n" + r.err));
        if (exitCode != 2)
            QVERIFY2(said.contains("(Converted") || said.contains("(Dry run"), qPrintable(said));
        if (!changes) {
            QCOMPARE(snapshot(tmp.path()), before);
            return;
        }
        QVERIFY(snapshot(tmp.path()) != before);
        QCOMPARE(QDir(dir).entryList({"legacy-*"}, QDir::Dirs).size(), 1);
        Tables t(dir);
        t.openAll();
        QCOMPARE(t.TableKl.recordCount(), 12);
        t.TableKl.setRecNo(7);
        QCOMPARE(t.TableKl.FieldByName("Car").AsString(), QStringLiteral("Лада Веста"));
        t.closeAtFormClose();
    }
};

QTEST_GUILESS_MAIN(MigrateToolTest)
#include "tst_migrate_tool.moc"
