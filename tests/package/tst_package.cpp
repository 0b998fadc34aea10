#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    // Stays -1 when there is no exit code to report: the program did not start, ran out of time or
    // crashed.
    int exitCode = -1;
    QString out;
};

Run run(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    // Error messages land in the same text as normal output, so a failed check can print the
    // program's own explanation.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // The limit is four minutes. The wait also fails when the program could not be started; in
    // both cases the caller gets -1 and no text, and a child still running is killed as p is
    // destroyed.
    if (!p.waitForFinished(240000))
        return {};
    // After a crash the exit code has no meaning, so it is replaced by -1 and cannot pass for a 0.
    return {
        p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

} // namespace

// The package a workshop PC installs: what it holds, what it needs, and that its launcher makes
// the data folder on the first start.
class PackageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_deb;

private slots:
    void initTestCase()
    {
        // A skip in this function skips the whole test class, so systems without the Debian tools
        // do not report failures.
        if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
            QSKIP("dpkg-deb is not installed");
        QVERIFY(m_dir.isValid());
        // The build has to define ORVEX_CPACK, ORVEX_BUILD_DIR and ORVEX_PACKAGE_VERSION as string
        // literals, as they are joined to other literals here. The -B option sends the package to
        // the temporary folder.
        const Run cpack = run(QStringLiteral(ORVEX_CPACK),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                QStringLiteral(ORVEX_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                m_dir.path()});
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out));
        const QStringList debs = QDir(m_dir.path()).entryList({QStringLiteral("*.deb")});
        // The folder was empty before, so a second package would mean that the packaging now
        // splits the files into several.
        QCOMPARE(debs.size(), 1);
        // The name is checked up to the underscore after the version; the architecture that
        // follows may differ between machines.
        QVERIFY2(debs[0].startsWith(QStringLiteral("orvex-terminal_" ORVEX_PACKAGE_VERSION "_")),
            qPrintable(debs[0]));
        m_deb = QDir(m_dir.path()).filePath(debs[0]);
    }

    void contents_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("terminal") << "./usr/bin/orvex-terminal" << true;
        QTest::newRow("launcher") << "./usr/bin/orvex-terminal-launch" << true;
        QTest::newRow("decoder") << "./usr/bin/orvex-decode" << true;
        QTest::newRow("base creator") << "./usr/bin/orvex-create-base" << true;
        QTest::newRow("etalon import") << "./usr/bin/orvex-import-etalons" << true;
        QTest::newRow("report") << "./usr/bin/orvex-report" << true;
        QTest::newRow("backup") << "./usr/bin/orvex-backup" << true;
        QTest::newRow("base conversion") << "./usr/bin/orvex-migrate-base" << true;
        QTest::newRow("base copy") << "./usr/bin/orvex-base-copy" << true;
        QTest::newRow("help") << "./usr/share/orvex-terminal/OrvexTerminal.html" << false;
        QTest::newRow("udev rule") << "./usr/lib/udev/rules.d/70-orvex-stand.rules" << false;
        QTest::newRow("desktop entry")
            << "./usr/share/applications/orvex-terminal.desktop" << false;
        QTest::newRow("icon") << "./usr/share/icons/hicolor/scalable/apps/orvex-terminal.svg"
                              << false;
        QTest::newRow("metainfo") << "./usr/share/metainfo/orvex-terminal.metainfo.xml" << false;
        QTest::newRow("copyright") << "./usr/share/doc/orvex-terminal/copyright" << false;
        QTest::newRow("changelog") << "./usr/share/doc/orvex-terminal/changelog.gz" << false;
        QTest::newRow("lintian overrides")
            << "./usr/share/lintian/overrides/orvex-terminal" << false;
    }
    void contents()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const Run list = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb});
        QCOMPARE(list.exitCode, 0);
        // "-rwxr-xr-x root/root  12345 2026-01-01 00:00 ./usr/bin/orvex-terminal"
        const QStringList lines = list.out.split(u'\n');
        const auto line = std::find_if(lines.begin(), lines.end(),
            [&](const QString& l) { return l.endsWith(QLatin1Char(' ') + path); });
        QVERIFY2(line != lines.end(), qPrintable(list.out));
        QCOMPARE(line->left(10),
            executable ? QStringLiteral("-rwxr-xr-x") : QStringLiteral("-rw-r--r--"));
        QVERIFY2(line->contains(QStringLiteral(" root/root ")), qPrintable(*line));
    }

    void dependencies_data()
    {
        QTest::addColumn<QString>("package");
        // Found by dpkg-shlibdeps from the programs' libraries.
        QTest::newRow("Qt core") << "libqt6core6";
        QTest::newRow("Qt widgets") << "libqt6widgets6";
        QTest::newRow("hidapi") << "libhidapi-hidraw0";
        QTest::newRow("plot") << "libqcustomplot";
        // Loaded by Qt at run time, so named by hand.
        QTest::newRow("Qt's SQLite driver") << "libqt6sql6-sqlite";
        QTest::newRow("Qt's window system plugins") << "qt6-qpa-plugins";
        QTest::newRow("Qt's own Russian texts") << "qt6-translations-l10n";
    }
    void dependencies()
    {
        QFETCH(QString, package);
        const Run info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), m_deb});
        QCOMPARE(info.exitCode, 0);
        const QStringList lines = info.out.split(u'\n');
        const auto depends = std::find_if(lines.begin(), lines.end(),
            [](const QString& l) { return l.startsWith(QStringLiteral(" Depends: ")); });
        QVERIFY2(depends != lines.end(), qPrintable(info.out));
        // The prefix is ten characters long: a space, "Depends:" and another space. What is left
        // is split into single entries.
        const QStringList names = depends->mid(10).split(QStringLiteral(", "));
        // A prefix is enough because an entry may carry a version bound in brackets or a longer
        // package name, such as one ending in t64.
        QVERIFY2(std::any_of(names.begin(), names.end(),
                     [&](const QString& n) { return n.startsWith(package); }),
            qPrintable(*depends));
        // udev is reloaded after installing.
        QVERIFY2(info.out.contains(QStringLiteral(" postinst ")), qPrintable(info.out));
    }

    // Debian's own check of the package: no error or warning that the override file does not
    // explain, each override with its reason, and none that no longer applies.
    void lintianFindsNothing()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
            QFAIL("lintian is not installed: bash scripts/setup.sh");
        const Run lintian = run(QStringLiteral("lintian"),
            {QStringLiteral("--info"), QStringLiteral("--pedantic"),
                QStringLiteral("--no-tag-display-limit"), QStringLiteral("--show-overrides"),
                m_deb});
        QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.out));
        QStringList findings;
        for (const QString& line : lintian.out.split(u'\n')) {
            // Overridden tags are shown as "O:"; a stale override is an unused-override tag.
            if (line.startsWith(QStringLiteral("E: ")) || line.startsWith(QStringLiteral("W: "))
                || line.contains(QStringLiteral("unused-override"))
                || line.contains(QStringLiteral("mismatched-override")))
                findings << line;
        }
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u'\n')));

        QTemporaryDir root;
        QVERIFY(root.isValid());
        QCOMPARE(
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, root.path()}).exitCode,
            0);
        QFile overrides(
            root.filePath(QStringLiteral("usr/share/lintian/overrides/orvex-terminal")));
        QVERIFY(overrides.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(overrides.readAll()).split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].isEmpty() || lines[i].startsWith(u'#'))
                continue;
            QVERIFY2(i > 0 && lines[i - 1].startsWith(QStringLiteral("# ")),
                qPrintable(QStringLiteral("no reason above: ") + lines[i]));
        }
    }

    // Every program has its manual page, the menu entry and its metadata pass their validators,
    // and the changelog's latest entry is this version.
    void debianFiles()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QCOMPARE(
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, root.path()}).exitCode,
            0);
        const QStringList programs
            = QDir(root.filePath(QStringLiteral("usr/bin"))).entryList(QDir::Files);
        QCOMPARE(programs.size(), 9);
        for (const QString& program : programs) {
            const QString page
                = root.filePath(QStringLiteral("usr/share/man/man1/%1.1.gz").arg(program));
            const Run text = run(QStringLiteral("zcat"), {page});
            QVERIFY2(text.exitCode == 0, qPrintable(program + u' ' + text.out));
            // NAME names the program, as whatis and apropos read it.
            QVERIFY2(
                text.out.contains(QStringLiteral(".SH NAME\n") + program + QStringLiteral(" \\- ")),
                qPrintable(text.out.left(400)));
        }
        const Run changelog = run(QStringLiteral("zcat"),
            {root.filePath(QStringLiteral("usr/share/doc/orvex-terminal/changelog.gz"))});
        QCOMPARE(changelog.exitCode, 0);
        QVERIFY2(
            changelog.out.startsWith(QStringLiteral("orvex-terminal (" ORVEX_PACKAGE_VERSION ") ")),
            qPrintable(changelog.out.left(200)));

        const Run desktop = run(QStringLiteral("desktop-file-validate"),
            {root.filePath(QStringLiteral("usr/share/applications/orvex-terminal.desktop"))});
        QVERIFY2(desktop.exitCode == 0 && desktop.out.isEmpty(), qPrintable(desktop.out));
        const QString metainfo
            = root.filePath(QStringLiteral("usr/share/metainfo/orvex-terminal.metainfo.xml"));
        const Run appstream = run(QStringLiteral("appstreamcli"),
            {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
                QStringLiteral("--no-color"), metainfo});
        QVERIFY2(appstream.exitCode == 0 && !appstream.out.contains(QStringLiteral(": ")),
            qPrintable(appstream.out));
        QFile xml(metainfo);
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QByteArray meta = xml.readAll();
        QVERIFY(
            meta.contains("<launchable type=\"desktop-id\">orvex-terminal.desktop</launchable>"));
        QVERIFY(meta.contains("<release version=\"" ORVEX_PACKAGE_VERSION "\""));
    }

    // The desktop entry starts the launcher, which makes ~/OrvexTerminal with its base once.
    void launcherMakesTheDataFolder()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const Run extract
            = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, root.path()});
        QVERIFY2(extract.exitCode == 0, qPrintable(extract.out));
        QFile desktop(
            root.filePath(QStringLiteral("usr/share/applications/orvex-terminal.desktop")));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QByteArray entry = desktop.readAll();
        QVERIFY(entry.contains("\nExec=orvex-terminal-launch\n"));
        QVERIFY(entry.contains("\nIcon=orvex-terminal\n"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.remove(QStringLiteral("ORVEX_DATA_DIR"));
        const QString launcher = root.filePath(QStringLiteral("usr/bin/orvex-terminal-launch"));
        const QString base = root.filePath(QStringLiteral("home/OrvexTerminal/base"));
        // --help needs no screen; the folder is made before the terminal starts.
        const Run first = run(launcher, {QStringLiteral("--help")}, env);
        QVERIFY2(first.exitCode == 0, qPrintable(first.out));
        QCOMPARE(QDir(base).entryList({QStringLiteral("*.db")}).size(), 7);
        // A second start keeps the base as it is rather than failing on it.
        QFile marker(QDir(base).filePath(QStringLiteral("kept")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const Run second = run(launcher, {QStringLiteral("--help")}, env);
        QVERIFY2(second.exitCode == 0, qPrintable(second.out));
        QVERIFY(marker.exists());
    }
};

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
