/*
 * Drives the backup and conversion executables as child processes against a base on a tiny mounted
 * volume and judges them by exit code, messages and the files they leave. Each data row is one
 * operation, repeated with growing free space. A pass wipes the volume, builds a base, records its
 * contents, adds a filler file and only then starts the tool, since anything built after the
 * filler would run short of room itself. The mount is shared by all rows, so nothing on it may
 * outlive a pass.
 */
#include "BackupFixture.h"
#include "LegacyFixture.h"
#include "backup/BaseCopy.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace orvex;
using namespace orvex::test;

namespace {

struct Run
{
    // Stays -1 when the tool timed out, crashed or did not start; no branch of the test accepts
    // that value, so such a run fails the test.
    int code = -1;
    QString out, err;
};

Run runTool(const QString& exe, const QStringList& args, const QString& cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(exe, args);
    Run r;
    // On a timeout the output is left empty, and the QProcess destructor kills the child that is
    // still running.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Hidden folders of work in progress, anywhere below `dir`.
QStringList workLeft(const QString& dir)
{
    QStringList found;
    // Hidden is needed because the names looked for begin with a dot or may do so; without it the
    // search would find nothing and pass.
    QDirIterator it(
        dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.contains(".copying-") || name.contains(".creating-")
            || name.startsWith(".restoring-") || name.startsWith(".orvex-migrate-")
            || name.startsWith(".orvex-swap"))
            found << name;
    }
    return found;
}

} // namespace

// A copy, a restore and a conversion on a small tmpfs filled up to leave less and less room, so
// the disk runs out at every stage of the work: each either succeeds whole or fails saying so,
// with no copy left and the base byte for byte as it was. Needs root to mount the tmpfs (as in
// scripts/fault-injection.sh); skipped otherwise.
class FullDiskTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_outside;
    // Empty until the root check has passed, which tells cleanupTestCase that there is nothing to
    // unmount.
    QString m_disk;

    void fillLeaving(qint64 keep)
    {
        QFile::remove(QDir(m_disk).filePath("filler"));
        QStorageInfo volume(m_disk);
        volume.refresh();
        const qint64 fill = volume.bytesAvailable() - keep;
        QFile f(QDir(m_disk).filePath("filler"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'f');
        // A failed write returns -1 and still counts as one byte, so the loop ends even if the
        // volume fills early. With less than `keep` available, `fill` is negative and the filler
        // stays empty.
        for (qint64 done = 0; done < fill;)
            done += std::max<qint64>(
                1, f.write(block.constData(), std::min<qint64>(block.size(), fill - done)));
        f.close();
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to mount a tmpfs (scripts/fault-injection.sh full-disk)");
        m_disk = QDir(m_outside.path()).filePath("disk");
        QVERIFY(QDir().mkpath(m_disk));
        if (::mount("tmpfs", QFile::encodeName(m_disk).constData(), "tmpfs", 0, "size=6m") != 0)
            QSKIP("mounting a tmpfs failed here");
    }
    void cleanupTestCase()
    {
        // A lazy unmount works even while something still holds the volume. It has to come before
        // m_outside is destroyed, because the mount point lies inside that folder.
        if (!m_disk.isEmpty())
            ::umount2(QFile::encodeName(m_disk).constData(), MNT_DETACH);
    }

    void everyStage_data()
    {
        // The names are compared as text in everyStage; one without its own branches there would
        // fall through to the conversion tool on an ordinary base.
        QTest::addColumn<QString>("operation");
        for (const char* op : {"copy", "daily copy", "restore", "conversion"})
            QTest::newRow(op) << QString(op);
    }
    void everyStage()
    {
        QFETCH(QString, operation);
        // 2400 / 48 is 50 steps, so with the start at zero each operation runs 51 times.
        int failed = 0;
        int succeeded = 0;
        // From no room at all to more than enough, in steps of 48 KiB.
        for (qint64 keep = 0; keep <= 2400 * 1024; keep += 48 * 1024) {
            for (const QString& name : entries(m_disk))
                QVERIFY(QFileInfo(QDir(m_disk).filePath(name)).isDir()
                        ? QDir(QDir(m_disk).filePath(name)).removeRecursively()
                        : QFile::remove(QDir(m_disk).filePath(name)));
            const QString base = QDir(m_disk).filePath("base");
            LegacyModel model = sampleModel();
            if (operation == "conversion")
                writeLegacyBase(base, model);
            else
                makeBase(base, 40, 2, 1000);
            const QString saved = QDir(m_outside.path()).filePath("saved");
            // Made once and kept outside the small volume, so it survives the wipe and takes none
            // of the room measured. Its 60 clients against the base's 40 show later which of the
            // two is in place.
            if (operation == "restore" && !QFileInfo::exists(saved)) {
                makeBase(QDir(m_outside.path()).filePath("new"), 60, 3, 1000);
                BaseCopy::copyBase(QDir(m_outside.path()).filePath("new"), saved);
            }
            const QStringList before = contents(base);
            fillLeaving(keep);
            Run r;
            if (operation == "copy")
                r = runTool(ORVEX_BACKUP_EXE, {"--to", "out"}, m_disk);
            else if (operation == "daily copy")
                r = runTool(ORVEX_BACKUP_EXE, {}, m_disk);
            else if (operation == "restore")
                r = runTool(ORVEX_BACKUP_EXE, {"--restore", saved}, m_disk);
            else
                r = runTool(ORVEX_MIGRATE_BASE_EXE, {}, m_disk);
            const QString at = QStringLiteral("%1 KiB free: exit %2\n%3%4")
                                   .arg(keep / 1024)
                                   .arg(r.code)
                                   .arg(r.out, r.err);
            QVERIFY2(workLeft(m_disk).isEmpty(), qPrintable(workLeft(m_disk).join(' ') + at));
            // Exit 1 means opposite things here: for the conversion it counts as done and 2 is the
            // failure, while for the other operations 1 is the failure.
            const bool ok = operation == "conversion" ? r.code == 0 || r.code == 1 : r.code == 0;
            if (!ok) {
                ++failed;
                QVERIFY2(r.code == (operation == "conversion" ? 2 : 1), qPrintable(at));
                // The right exit code is not enough: the message must give lack of room ("нет
                // места") as the cause.
                QVERIFY2(r.err.contains(QStringLiteral("нет места")), qPrintable(at));
                // SQLite's own companions of a WAL table that a reader opens (an empty WAL, the
                // index of it) are no content of the base; every table and other file is.
                const auto content = [](QStringList files) {
                    // A -wal line is dropped only with this one digest; a WAL with other content
                    // stays in the list and counts as a change.
                    files.removeIf([](const QString& l) {
                        return l.startsWith(".orvex.lock ") || l.contains("-shm ")
                            || l.contains("-wal da39a3ee5e6b4b0d3255bfef95601890afd80709");
                    });
                    return files;
                };
                const QStringList now = content(contents(base));
                const QStringList was = content(before);
                // These two lists only feed the message; the verdict is the comparison of the full
                // lists. A rewritten table appears in both, its old line as gone and its new one
                // as added.
                QStringList added = now, gone = was;
                added.removeIf([&](const QString& l) { return was.contains(l); });
                gone.removeIf([&](const QString& l) { return now.contains(l); });
                QVERIFY2(now == was,
                    qPrintable("the base changed: new " + added.join(", ") + "; gone "
                        + gone.join(", ") + "; " + at));
                QVERIFY2(!QFileInfo::exists(QDir(m_disk).filePath("out"))
                        && !QFileInfo::exists(QDir(m_disk).filePath(
                            "backup/" + QDate::currentDate().toString("yyyy-MM-dd"))),
                    qPrintable("a copy left; " + at));
                // These two operations work on the base itself, so their message must also say
                // that it was not changed.
                if (operation == "restore" || operation == "conversion")
                    QVERIFY2(r.err.contains(QStringLiteral("не изменен")), qPrintable(at));
                continue;
            }
            ++succeeded;
            if (operation == "copy" || operation == "daily copy") {
                const QString copy = operation == "copy"
                    ? QDir(m_disk).filePath("out")
                    : QDir(m_disk).filePath(
                        "backup/" + QDate::currentDate().toString("yyyy-MM-dd"));
                const CopyCheck check = BaseCopy::checkCopy(copy);
                QVERIFY2(check.problem.isEmpty() && check.hasManifest && check.clients == 40,
                    qPrintable(check.problem + at));
            } else if (operation == "restore") {
                QCOMPARE(BaseCopy::checkCopy(base).clients, 60);
            } else {
                // Gives the comparison room for any companion files SQLite makes beside the tables
                // it opens.
                QFile::remove(QDir(m_disk).filePath("filler"));
                QCOMPARE(baseDifferences(base, model), QString());
            }
        }
        qInfo("%s: %d failed for want of room, %d succeeded", qPrintable(operation), failed,
            succeeded);
        // Both outcomes must occur, or the range of free space no longer crosses the point where
        // the operation starts to fit and the test proves only half of its claim.
        QVERIFY(failed > 0);
        QVERIFY(succeeded > 0);
    }
};

QTEST_GUILESS_MAIN(FullDiskTest)
#include "tst_full_disk.moc"
