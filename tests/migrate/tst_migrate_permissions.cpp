#include "LegacyFixture.h"
#include "migrate/LegacyBase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvex;
using namespace orvex::test;

namespace {

struct Result
{
    int outcome = -1;
    QString summary;
};

uid_t nobodyUid()
{
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_uid : 65534;
}

gid_t nobodyGid()
{
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_gid : 65534;
}

// Root writes anything: permissions show only for an ordinary user. As root the conversion runs
// in a child that has become "nobody" (the test itself stays root, to set up and clean up);
// otherwise it runs here, as the user the test is.
Result convertUnprivileged(const MigrationOptions& options)
{
    if (geteuid() != 0) {
        const MigrationReport r = migrateLegacyBase(options);
        return {int(r.outcome), r.summary};
    }
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(nobodyGid()) != 0 || setuid(nobodyUid()) != 0)
            _exit(100);
        const MigrationReport r = migrateLegacyBase(options);
        const QByteArray text = r.summary.toUtf8();
        qsizetype at = 0;
        while (at < text.size()) {
            const ssize_t n = ::write(fds[1], text.constData() + at, size_t(text.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        _exit(int(r.outcome));
    }
    ::close(fds[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromUtf8(text)};
}

void chownTree(const QString& dir, uid_t uid, gid_t gid)
{
    if (::chown(QFile::encodeName(dir).constData(), uid, gid) != 0)
        qFatal("chown %s", qPrintable(dir));
    QDirIterator it(
        dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (::chown(QFile::encodeName(it.next()).constData(), uid, gid) != 0)
            qFatal("chown %s", qPrintable(it.filePath()));
}

void setMode(const QString& path, mode_t mode)
{
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        qFatal("chmod %s", qPrintable(path));
}

} // namespace

// What the conversion does where it may not write: a write-protected base is refused and left
// as it was, a write-protected stick is only read, and a file that cannot be moved part-way
// moves the others back.
class MigratePermissionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void readOnlyBaseIsRefused()
    {
        QTemporaryDir tmp;
        setMode(tmp.path(), 0755);
        const QString dir = tmp.filePath("base");
        writeLegacyBase(dir, sampleModel());
        setMode(dir, 0555);
        const QStringList before = snapshot(dir);
        MigrationOptions o;
        o.sourceDir = o.targetDir = dir;
        const Result r = convertUnprivileged(o);
        setMode(dir, 0755);
        QVERIFY2(r.outcome == int(MigrationReport::Outcome::Refused), qPrintable(r.summary));
        QVERIFY2(r.summary.contains(QStringLiteral("нельзя записать")), qPrintable(r.summary));
        QVERIFY2(r.summary.contains(QStringLiteral("ничего не изменено")), qPrintable(r.summary));
        QCOMPARE(snapshot(dir), before);
    }

    void readOnlyStickIsOnlyRead()
    {
        QTemporaryDir tmp;
        setMode(tmp.path(), 0755);
        const QString stick = tmp.filePath("stick");
        const QString target = tmp.filePath("work/base");
        writeLegacyBase(stick, sampleModel());
        QDirIterator it(stick, QDir::Files);
        while (it.hasNext())
            setMode(it.next(), 0444);
        setMode(stick, 0555);
        QDir().mkpath(tmp.filePath("work"));
        if (geteuid() == 0)
            chownTree(tmp.filePath("work"), nobodyUid(), nobodyGid());
        const QStringList before = snapshot(stick);
        MigrationOptions o;
        o.sourceDir = stick;
        o.targetDir = target;
        const Result r = convertUnprivileged(o);
        setMode(stick, 0755);
        QVERIFY2(r.outcome == int(MigrationReport::Outcome::Done), qPrintable(r.summary));
        QCOMPARE(snapshot(stick), before);
        QVERIFY2(baseDifferences(target, sampleModel()).isEmpty(),
            qPrintable(baseDifferences(target, sampleModel())));
    }

    // In a folder with the sticky bit a file of another user cannot be moved: the files moved
    // before it go back, the new tables go, and the base is as it was.
    void aFileThatCannotMoveRollsBack()
    {
        if (geteuid() != 0)
            QSKIP("needs root to give one file of the base to another user");
        QTemporaryDir tmp;
        setMode(tmp.path(), 0755);
        const QString dir = tmp.filePath("base");
        writeLegacyBase(dir, sampleModel());
        chownTree(dir, nobodyUid(), nobodyGid());
        // Root's folder, open to all but sticky; root's net file in it. It sorts after OT_CAR.*,
        // which are moved first.
        if (::chown(QFile::encodeName(dir).constData(), 0, 0) != 0
            || ::chown(QFile::encodeName(dir + "/PDOXUSRS.NET").constData(), 0, 0) != 0)
            QFAIL("chown");
        setMode(dir, 01777);
        const QStringList before = snapshot(dir);
        MigrationOptions o;
        o.sourceDir = o.targetDir = dir;
        const Result r = convertUnprivileged(o);
        QVERIFY2(r.outcome == int(MigrationReport::Outcome::Refused), qPrintable(r.summary));
        QVERIFY2(r.summary.contains("PDOXUSRS.NET"), qPrintable(r.summary));
        QCOMPARE(snapshot(dir), before);
    }
};

QTEST_GUILESS_MAIN(MigratePermissionsTest)
#include "tst_migrate_permissions.moc"
