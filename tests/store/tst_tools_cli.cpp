#include "base/CreateBase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

namespace {

// An exit code of -1 with empty texts means the program did not start, crashed or ran out of time.
struct Run
{
    int exitCode = -1;
    QString out, err;
};

// `tmpDir`: the temporary folder the program is given (the terminal's one-per-PC lock lives
// there), else the system's.
Run run(const QString& exe, const QStringList& args, const QString& cwd,
    const QString& tmpDir = QString())
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!tmpDir.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmpDir);
    p.setProcessEnvironment(env);
    p.start(exe, args);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Hidden entries count, so a stray dot file is noticed. A folder that does not exist gives an
// empty list.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The command-line tools as a workshop calls them: --help is an answer, not an error, and a
// base that exists is never created over.
class ToolsCliTest : public QObject
{
    Q_OBJECT

private slots:
    void helpExitsZero_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("starts"); // the first words of the help
        QTest::newRow("orvex-create-base")
            << ORVEX_CREATE_BASE_EXE << "Использование: orvex-create-base";
        QTest::newRow("make-demo-base")
            << ORVEX_MAKE_DEMO_BASE_EXE << "Использование: make-demo-base";
        QTest::newRow("orvex-import-etalons")
            << ORVEX_IMPORT_ETALONS_EXE << "Использование: orvex-import-etalons";
        QTest::newRow("orvex-decode") << ORVEX_DECODE_EXE << "Использование: orvex-decode";
        QTest::newRow("orvex-render-terminal")
            << ORVEX_RENDER_TERMINAL_EXE << "Использование: orvex-render-terminal";
        // Every text starts with the empty string, so for this tool the test asks just for some
        // output.
        QTest::newRow("orvex-report") << ORVEX_REPORT_EXE << "";
    }
    void helpExitsZero()
    {
        QFETCH(QString, exe);
        QFETCH(QString, starts);
        QTemporaryDir tmp;
        // Both spellings share one folder, so it must still be empty after the second.
        for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const Run r = run(exe, {option}, tmp.path());
            QCOMPARE(r.exitCode, 0);
            QVERIFY2(!r.out.isEmpty() && r.out.startsWith(starts), qPrintable(r.out));
            // Asking for help makes nothing (render-terminal would draw into ./docs).
            QCOMPARE(entries(tmp.path()), QStringList());
        }
    }

    // Every program given a base address that holds a secret, in every form it may come in:
    // nothing it prints, on either stream, holds any of it, and each warns that a password on
    // the command line is seen by all (ps). The server is one that cannot be reached, so that
    // libpq's own words are printed too.
    void noProgramPrintsASecret_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QStringList>("args"); // @URI@ stands for the address
        QTest::addColumn<QString>("uri"); // @SOCK@ for a socket folder nobody listens in
        const QList<std::pair<const char*, QString>> forms {
            {"user part", "postgresql://clerk:Zx9SecretQ@@SOCK@/orvex"},
            {"query password", "postgresql:///orvex?host=@SOCK@&user=clerk&password=Zx9SecretQ"},
            {"sslpassword", "postgresql:///orvex?host=@SOCK@&sslpassword=Zx9SecretQ"},
            {"Password", "postgresql:///orvex?host=@SOCK@&Password=Zx9SecretQ"},
            {"unencoded @", "postgresql://clerk:Zx9@SecretQ@@SOCK@/orvex"},
            {"unencoded /", "postgresql://clerk:Zx9/SecretQ@@SOCK@/orvex"},
        };
        const QList<std::tuple<const char*, QString, QStringList>> programs {
            {"orvex-create-base", ORVEX_CREATE_BASE_EXE, {"--base", "@URI@"}},
            {"orvex-import-etalons", ORVEX_IMPORT_ETALONS_EXE, {"--base", "@URI@", "ot_etalon.db"}},
            {"orvex-base-copy to", ORVEX_BASE_COPY_EXE, {"nothing-here", "@URI@"}},
            {"orvex-base-copy from", ORVEX_BASE_COPY_EXE, {"@URI@", "copy"}},
            {"orvex-report", ORVEX_REPORT_EXE,
                {"--base", "@URI@", "--record", "1", "--pdf", "r.pdf"}},
            {"orvex-migrate-base", ORVEX_MIGRATE_BASE_EXE, {"--base", "@URI@"}},
            {"orvex-backup", ORVEX_BACKUP_EXE, {"--base", "@URI@"}},
            {"orvex-terminal", ORVEX_TERMINAL_EXE,
                {"--batch", "--exit-when-shown", "--base=@URI@"}},
        };
        for (const auto& [program, exe, args] : programs)
            for (const auto& [form, uri] : forms)
                QTest::addRow("%s, %s", program, form) << exe << args << uri;
    }
    void noProgramPrintsASecret()
    {
        QFETCH(QString, exe);
        QFETCH(QStringList, args);
        QFETCH(QString, uri);
        QTemporaryDir tmp;
        uri.replace("@SOCK@", tmp.filePath("no-server").replace('/', "%2F"));
        if (uri.contains("host="))
            uri.replace("%2F", "/");
        for (QString& a : args)
            a.replace("@URI@", uri);
        const Run r = run(exe, args, tmp.path(), tmp.path());
        // Ended by itself: the tools refuse or fail, the terminal runs on without its base.
        QVERIFY2(r.exitCode >= 0, qPrintable(r.out + r.err));
        const QString said = r.out + r.err;
        QVERIFY2(!said.contains("Zx9") && !said.contains("SecretQ"), qPrintable(said));
        QVERIFY2(
            r.err.contains("пароль базы указан в командной строке") && r.err.contains("~/.pgpass"),
            qPrintable(r.err));
        // Something was said about the base besides the warning.
        QVERIFY2(said.count('\n') > 4, qPrintable(said));
    }

    void createBaseExitCodes_data()
    {
        QTest::addColumn<QString>("present"); // what DIR holds before: "", "base", "one table"
        QTest::addColumn<QStringList>("args"); // D stands for DIR
        QTest::addColumn<int>("exitCode");
        QTest::newRow("a new folder") << "" << QStringList {"D"} << 0;
        QTest::newRow("an existing base is refused") << "base" << QStringList {"D"} << 2;
        QTest::newRow("a folder holding one table is refused")
            << "one table" << QStringList {"D"} << 2;
        QTest::newRow("two folders") << "" << QStringList {"D", "D"} << 2;
        QTest::newRow("an option it does not know") << "" << QStringList {"--force"} << 2;
        QTest::newRow("an empty name") << "" << QStringList {""} << 2;
    }
    void createBaseExitCodes()
    {
        QFETCH(QString, present);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("base"));
        if (present == "base")
            orvex::createBase(dir);
        if (present == "one table") {
            QDir().mkpath(dir);
            QFile file(dir + "/ot_etalon.db");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept as it is");
        }
        const QStringList before = entries(dir);
        QByteArray etalonBefore;
        if (QFile f(dir + "/ot_etalon.db"); f.open(QIODevice::ReadOnly))
            etalonBefore = f.readAll();
        for (QString& a : args)
            if (a == "D")
                a = dir;
        const Run r = run(ORVEX_CREATE_BASE_EXE, args, tmp.path());
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(entries(dir).size(), 7);
            QVERIFY2(r.out.startsWith(QStringLiteral("создана база")), qPrintable(r.out));
            return;
        }
        QVERIFY2(r.err.startsWith(
                     present.isEmpty() ? QStringLiteral("Использование") : QStringLiteral("База ")),
            qPrintable(r.err));
        QCOMPARE(entries(dir), before);
        QFile f(dir + "/ot_etalon.db");
        if (f.open(QIODevice::ReadOnly))
            QCOMPARE(f.readAll(), etalonBefore);
    }
};

QTEST_GUILESS_MAIN(ToolsCliTest)
#include "tst_tools_cli.moc"
