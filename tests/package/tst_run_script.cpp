#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
};

Run run(const QString& program, const QStringList& arguments, const QString& cwd,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(240000))
        return {};
    return {
        p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// What git sees in the checkout besides the tracked files: untracked and ignored entries.
QString strayFiles()
{
    return run(QStringLiteral("git"),
        {QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("--ignored")},
        QStringLiteral(ORVEX_SOURCE_DIR))
        .out;
}

} // namespace

// scripts/run.sh, the quick start: the terminal runs in a data folder of its own, and the
// checkout is left as it was.
class RunScriptTest : public QObject
{
    Q_OBJECT

private slots:
    void dataFolderOutsideTheCheckout_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("ORVEX_RUN_DIR") << true;
        QTest::newRow("default, under the home folder") << false;
    }
    void dataFolderOutsideTheCheckout()
    {
        QFETCH(bool, named);
        const bool git = QDir(QStringLiteral(ORVEX_SOURCE_DIR "/.git")).exists()
            || QFile::exists(QStringLiteral(ORVEX_SOURCE_DIR "/.git"));
        const QString before = git ? strayFiles() : QString();

        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("caller")));
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("tmp")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVEX_BUILD_DIR"), QStringLiteral(ORVEX_BUILD_DIR));
        env.insert(QStringLiteral("HOME"), tmp.filePath(QStringLiteral("home")));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("ORVEX_BASE"));
        // A lock folder of its own: a terminal running on this PC does not stop this one.
        env.insert(QStringLiteral("TMPDIR"), tmp.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString data = named
            ? tmp.filePath(QStringLiteral("data"))
            : tmp.filePath(QStringLiteral("home/.local/share/orvex-terminal-run"));
        if (named)
            env.insert(QStringLiteral("ORVEX_RUN_DIR"), data);
        else
            env.remove(QStringLiteral("ORVEX_RUN_DIR"));

        // A capture named by the caller lands where the caller is.
        const Run script = run(QStringLiteral("bash"),
            {QStringLiteral(ORVEX_SOURCE_DIR "/scripts/run.sh"), QStringLiteral("--batch"),
                QStringLiteral("--exit-when-shown"), QStringLiteral("--capture"),
                QStringLiteral("link.log")},
            tmp.filePath(QStringLiteral("caller")), env);
        QVERIFY2(script.exitCode == 0, qPrintable(script.out));
        QVERIFY(QFile::exists(tmp.filePath(QStringLiteral("caller/link.log"))));
        QCOMPARE(
            QDir(data + QStringLiteral("/base")).entryList({QStringLiteral("*.db")}).size(), 7);
        if (git)
            QCOMPARE(strayFiles(), before);
    }
};

QTEST_GUILESS_MAIN(RunScriptTest)
#include "tst_run_script.moc"
