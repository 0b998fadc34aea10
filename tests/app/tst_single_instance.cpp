#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Two real copies of the terminal: the second one must refuse to run.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir; // the copies' TMPDIR (where the lock lives) and working directory

    void prepare(QProcess& p)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_dir.path());
        env.insert(QStringLiteral("ORVEX_NONINTERACTIVE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.setProgram(QStringLiteral(ORVEX_TERMINAL_EXE));
    }

private slots:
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
        third.setArguments({ QStringLiteral("--exit-when-shown") });
        third.start();
        QVERIFY(third.waitForFinished(10000));
        QCOMPARE(third.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
