// The terminal's command line as a user meets it: the list of options without a screen, and
// clear exit codes for what it refuses.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said"); // on stdout for 0, on stderr otherwise
        QTest::newRow("--help") << QStringList {"--help"} << 0 << "--create-base";
        QTest::newRow("-h") << QStringList {"-h"} << 0 << "--sim-fault <fault>";
        QTest::newRow("unknown option") << QStringList {"--bogus"} << 2 << "Unknown option 'bogus'";
        QTest::newRow("value missing") << QStringList {"--capture"} << 2 << "Missing value";
        QTest::newRow("unknown fault")
            << QStringList {"--sim-fault", "loose-cable"} << 2 << "unknown --sim-fault loose-cable";
    }
    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), dir.path());
        // No screen at all: what the command line refuses or lists must not need one. An
        // option that does open a window gets the offscreen one.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
            exitCode == 0 || arguments.first() != QLatin1String("--sim-fault")
                ? QStringLiteral("xcb")
                : QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        // Nobody at the screen: what would be a box is written to stderr.
        p.start(QStringLiteral(ORVEX_TERMINAL_EXE), QStringList {"--batch"} + arguments);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(
            exitCode == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
        QVERIFY2(out.contains(said), qPrintable(out));
        if (exitCode == 0)
            for (const char* option :
                {"--simulator", "--sim-seed", "--capture", "--create-base", "--batch"})
                QVERIFY2(out.contains(QLatin1String(option)), option);
    }

    // Where the base is: --base, else ORVEX_BASE, else ./base; a folder or a server, which is
    // named in the start-up message without its password.
    void whereTheBaseIs_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment"); // ORVEX_BASE, or empty
        QTest::addColumn<QStringList>("said");
        QTest::newRow("default") << QStringList {} << ""
                                 << QStringList {"Нет папки с базой: @DIR@/base"};
        QTest::newRow("environment") << QStringList {} << "@DIR@/elsewhere"
                                     << QStringList {"Нет папки с базой: @DIR@/elsewhere"};
        QTest::newRow("option beats environment") << QStringList {"--base",
            "@DIR@/given"} << "@DIR@/elsewhere" << QStringList {"Нет папки с базой: @DIR@/given"};
        QTest::newRow("a server that cannot be reached")
            << QStringList {"--base", "postgresql://clerk:s3cret@%2Ftmp%2Fno-orvex-server/orvex"}
            << ""
            << QStringList {"сервер базы недоступен",
                   "postgresql://clerk@%2Ftmp%2Fno-orvex-server/orvex",
                   "Терминал работает и без базы"};
    }
    void whereTheBaseIs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        for (QString& a : arguments)
            a.replace(QStringLiteral("@DIR@"), dir.path());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("ORVEX_BASE"));
        if (!environment.isEmpty())
            env.insert(QStringLiteral("ORVEX_BASE"),
                QString(environment).replace(QStringLiteral("@DIR@"), dir.path()));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ORVEX_TERMINAL_EXE),
            QStringList {"--batch", "--exit-when-shown"} + arguments);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        for (QString words : said) {
            words.replace(QStringLiteral("@DIR@"), dir.path());
            QVERIFY2(err.contains(words), qPrintable(err));
        }
        QVERIFY2(!err.contains(QStringLiteral("s3cret")), qPrintable(err));
    }

    // --create-base makes the base --base names.
    void createBaseWhereTheOptionSays()
    {
        QTemporaryDir dir;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ORVEX_TERMINAL_EXE),
            {"--create-base", "--base", dir.filePath(QStringLiteral("made"))});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("made/ot_klient.DB"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("base"))));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
