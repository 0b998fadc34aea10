/*
 * Runs the built command-line tools as child processes and judges them by exit code, printed text
 * and the files they leave. The paths of the programs come from the ORVEX_..._EXE macros. Each
 * test case works in a temporary folder that is also the child's working directory, so a file
 * written to a relative path turns up in the listing taken afterwards.
 */
#include "CreateBase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An exit code of -1 with empty texts means the program did not start, crashed or ran out of time.
struct Run
{
    int exitCode = -1;
    QString out, err;
};

Run run(const QString& exe, const QStringList& args, const QString& cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets a tool that uses Qt's GUI classes start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(exe, args);
    Run r;
    // waitForFinished() also returns false when the program could not be started, so a wrong path
    // ends here too.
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

    // Exit code 2 covers both wrong usage and a refusal to touch what is there; the error text
    // tells them apart.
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
        // Only a path so far: unless the case prepares a base or a table, the folder does not
        // exist when the tool starts.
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
        // Equal listings would not show a file overwritten in place, so the bytes of this table
        // are compared as well.
        QByteArray etalonBefore;
        if (QFile f(dir + "/ot_etalon.db"); f.open(QIODevice::ReadOnly))
            etalonBefore = f.readAll();
        for (QString& a : args)
            if (a == "D")
                a = dir;
        const Run r = run(ORVEX_CREATE_BASE_EXE, args, tmp.path());
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(entries(dir).size(), 6);
            QVERIFY2(r.out.startsWith(QStringLiteral("создана база")), qPrintable(r.out));
            return;
        }
        // Where nothing was there before, the arguments are at fault and usage is printed;
        // otherwise the message is about the base.
        QVERIFY2(r.err.startsWith(
                     present.isEmpty() ? QStringLiteral("Использование") : QStringLiteral("База ")),
            qPrintable(r.err));
        // In the usage cases both lists are empty, which shows that a failed call did not leave
        // files in the folder.
        QCOMPARE(entries(dir), before);
        QFile f(dir + "/ot_etalon.db");
        if (f.open(QIODevice::ReadOnly))
            QCOMPARE(f.readAll(), etalonBefore);
    }
};

QTEST_GUILESS_MAIN(ToolsCliTest)
#include "tst_tools_cli.moc"
