#include "app/SingleInstance.h"
#include "base/BaseLock.h"
#include "base/CreateBase.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

using orvex::BaseLock;
using orvex::SingleInstance;

class SingleInstanceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir; // the copies' TMPDIR (where the lock lives) and working directory

    void prepare(QProcess& p, const QString& tmp = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.isEmpty() ? m_dir.path() : tmp);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.setProgram(QStringLiteral(ORVEX_TERMINAL_EXE));
        // Nobody at the screen: boxes are written to stderr.
        p.setArguments({QStringLiteral("--batch")});
    }

private slots:
    // What is in the two folders tried, and where the lock ends up.
    void onlyALiveOwnerMeansRunning_data()
    {
        QTest::addColumn<QString>("first"); // free, held, stale, file, foreign
        QTest::addColumn<QString>("second");
        QTest::addColumn<SingleInstance::Status>("status");
        QTest::addColumn<int>("folder"); // where the lock is, -1 none
        QTest::addColumn<QString>("problem");
        using S = SingleInstance::Status;
        QTest::newRow("free") << "free"
                              << "free" << S::First << 0 << "";
        QTest::newRow("live owner") << "held"
                                    << "free" << S::AlreadyRunning << 0 << "";
        QTest::newRow("stale lock") << "stale"
                                    << "free" << S::First << 0 << "";
        QTest::newRow("unwritable folder") << "file"
                                           << "free" << S::First << 1 << "cannot be created";
        QTest::newRow("live owner in the fallback")
            << "file"
            << "held" << S::AlreadyRunning << 1 << "cannot be created";
        QTest::newRow("another user's lock file")
            << "foreign"
            << "free" << S::First << 1 << "belongs to another user";
        QTest::newRow("nowhere") << "file"
                                 << "file" << S::NoLock << -1 << "cannot be created";
    }
    void onlyALiveOwnerMeansRunning()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(SingleInstance::Status, status);
        QFETCH(int, folder);
        QFETCH(QString, problem);
        QTemporaryDir tmp;
        const QString name = QStringLiteral("Orvex_test");
        std::vector<std::unique_ptr<QLockFile>> held;
        QStringList folders;
        for (const QString& kind : {first, second}) {
            const QString dir = tmp.filePath(QString::number(folders.size()));
            folders << dir;
            const QString lock = QDir(dir).filePath(name + ".lock");
            if (kind == "file") {
                // A plain file where the folder should be: nothing can be created in it.
                QFile f(dir);
                QVERIFY(f.open(QIODevice::WriteOnly));
                continue;
            }
            QVERIFY(QDir().mkpath(dir));
            if (kind == "held") {
                held.push_back(std::make_unique<QLockFile>(lock));
                QVERIFY(held.back()->tryLock(0));
            } else if (kind == "stale" || kind == "foreign") {
                QFile f(lock);
                QVERIFY(f.open(QIODevice::WriteOnly));
                // A PID above any pid_max: its owner is surely gone.
                f.write(
                    "2147483646\norvex-terminal\n" + QSysInfo::machineHostName().toUtf8() + "\n");
                f.close();
                if (kind == "foreign"
                    && ::chown(QFile::encodeName(lock).constData(), 65534, 65534) != 0)
                    QSKIP("cannot give a file to another user here");
            }
        }
        SingleInstance instance(name, folders);
        QCOMPARE(instance.status(), status);
        QCOMPARE(instance.IsFirstInstance(), status != SingleInstance::Status::AlreadyRunning);
        QCOMPARE(instance.path(),
            folder < 0 ? QString() : QDir(folders[folder]).filePath(name + ".lock"));
        if (problem.isEmpty()) {
            QCOMPARE(instance.problem(), QString());
        } else {
            QVERIFY2(instance.problem().contains(problem), qPrintable(instance.problem()));
            QVERIFY2(instance.problem().contains(QDir::toNativeSeparators(folders[0])),
                qPrintable(instance.problem()));
        }
        if (status == SingleInstance::Status::First) {
            // Ours now: a second copy is refused.
            SingleInstance other(name, folders);
            QCOMPARE(other.status(), SingleInstance::Status::AlreadyRunning);
            QCOMPARE(other.path(), instance.path());
        }
    }

    // Two real copies of the terminal: the second one must refuse to run.
    void secondCopyEndsWithCodeOne()
    {
        QProcess first;
        prepare(first);
        first.start();
        QVERIFY(first.waitForStarted());
        const QString lock = m_dir.filePath(QStringLiteral("OrvexTerminal_Name_Or_Other.lock"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 10000);

        QProcess second;
        prepare(second);
        second.start();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        const QString said = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(
            said.contains(QStringLiteral("Ошибка: Программа \"orvex-terminal\" уже запущена!")),
            qPrintable(said));
        QCOMPARE(first.state(), QProcess::Running);

        // A copy that crashed leaves its lock file behind; it must not block the next start.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(5000));
        QVERIFY(QFile::exists(lock));
        QProcess third;
        prepare(third);
        third.setArguments({QStringLiteral("--batch"), QStringLiteral("--exit-when-shown")});
        third.start();
        QVERIFY(third.waitForFinished(10000));
        QCOMPARE(third.exitCode(), 0);
    }

    // The base folder's lock, taken twice in one process as two copies would take it.
    void oneCopyPerBase_data()
    {
        QTest::addColumn<QString>("base"); // the folder: a base, none, a stale lock file in it
        QTest::addColumn<BaseLock::Status>("first");
        QTest::addColumn<BaseLock::Status>("second");
        using S = BaseLock::Status;
        QTest::newRow("a base") << "base" << S::Locked << S::Busy;
        QTest::newRow("a lock file left by a copy that crashed")
            << "stale lock file" << S::Locked << S::Busy;
        QTest::newRow("no base folder: nothing to guard") << "none" << S::NoLock << S::NoLock;
    }
    void oneCopyPerBase()
    {
        QFETCH(QString, base);
        QFETCH(BaseLock::Status, first);
        QFETCH(BaseLock::Status, second);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("base"));
        if (base != "none")
            QVERIFY(QDir().mkpath(dir));
        if (base == "stale lock file") {
            QFile f(BaseLock::lockPath(dir));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("12345\n");
        }
        {
            BaseLock one(dir);
            QCOMPARE(one.status(), first);
            QCOMPARE(one.problem(), QString());
            BaseLock two(dir);
            QCOMPARE(two.status(), second);
        }
        // Released with its holder: the next copy takes it.
        BaseLock next(dir);
        QCOMPARE(next.status(), first);
        QCOMPARE(QFileInfo::exists(dir), base != "none"); // no folder is made
    }

    // Two copies with different temp folders pass the one-per-PC lock, but not the base's: the
    // second says so, naming the base, and ends with code 1; the first runs on.
    void secondCopyOnTheSameBaseEndsWithCodeOne()
    {
        QTemporaryDir work, tmpA, tmpB;
        const QString base = work.filePath(QStringLiteral("base"));
        orvex::createBase(base);
        QProcess first;
        prepare(first, tmpA.path());
        first.setWorkingDirectory(work.path());
        first.start();
        QVERIFY(first.waitForStarted());
        // Started once its own lock is there.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(tmpA.filePath(QStringLiteral("OrvexTerminal_Name_Or_Other.lock"))),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(BaseLock::lockPath(base)), 10000);

        QProcess second;
        prepare(second, tmpB.path());
        second.setWorkingDirectory(work.path());
        second.start();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        const QString said = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("Ошибка: Программа \"orvex-terminal\" уже запущена "
                                              "с базой %1!")
                                   .arg(QDir::toNativeSeparators(QDir(base).absolutePath()))),
            qPrintable(said));
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        if (!first.waitForFinished(5000)) {
            first.kill();
            first.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
