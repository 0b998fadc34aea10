#include "BackupFixture.h"
#include "LegacyFixture.h"
#include "backup/BaseCopy.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace orvex;
using namespace orvex::test;

namespace {

struct Run
{
    bool killed = false;
    int code = -1;
    QString out, err;
    int steps = 0; // the counted calls of a run that was not killed
};

// One run of a tool; with `on` set, under the shim that kills it at the `at`-th such call.
Run runTool(const QString& exe, const QStringList& args, const QString& cwd, const QString& on = {},
    int at = 0, const QString& when = {})
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The terminal's own lock and settings stay in the run's folder.
    env.insert("TMPDIR", cwd);
    env.insert("HOME", cwd);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("ORVEX_BASE");
    const QString count = QDir(cwd).filePath(".kill-count");
    if (!on.isEmpty()) {
        env.insert("LD_PRELOAD", ORVEX_KILL_SHIM);
        env.insert("ORVEX_KILL_ON", on);
        env.insert("ORVEX_KILL_AT", QString::number(at));
        env.insert("ORVEX_KILL_WHEN", when);
        env.insert("ORVEX_KILL_UNDER", cwd);
        env.insert("ORVEX_KILL_COUNT", count);
    }
    p.setProcessEnvironment(env);
    p.start(exe, args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.code = r.killed ? -1 : p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    QFile c(count);
    if (c.open(QIODevice::ReadOnly))
        r.steps = c.readAll().trimmed().toInt();
    c.close();
    QFile::remove(count);
    return r;
}

QString scalar(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QString v = QStringLiteral("(does not open)");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        v = QStringLiteral("(%1)").arg(sqlite3_errmsg(db));
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return v;
}

// Each of the six tables says which base it belongs to: "OLD", "NEW", or what is wrong.
QString whichBase(const QString& dir)
{
    static const std::pair<const char*, const char*> marks[]
        = {{"ot_klient.DB",
               "SELECT CASE count(*) WHEN 4 THEN 'OLD' WHEN 9 THEN 'NEW' END FROM "
               "ot_klient"},
            {"ot_etalon.db",
                "SELECT CASE count(*) WHEN 1 THEN 'OLD' WHEN 2 THEN 'NEW' END FROM "
                "ot_etalon"},
            {"ot_car.DB", "SELECT Car FROM ot_car"}, {"ot_inj.DB", "SELECT Injector FROM ot_inj"},
            {"ot_comment.DB", "SELECT Comment FROM ot_comment"},
            {"ot_orvex.DB", "SELECT Privat FROM ot_orvex"}};
    QStringList seen;
    for (const auto& [file, sql] : marks) {
        const QString path = QDir(dir).filePath(file);
        const QString check = scalar(path, "PRAGMA integrity_check");
        seen << (check == "ok" ? scalar(path, sql) : QStringLiteral("%1 %2").arg(file, check));
    }
    seen.removeDuplicates();
    return seen.join(", ");
}

void markBase(const QString& dir, int clients, int etalons, const char* mark)
{
    makeBase(dir, clients, etalons);
    const QByteArray m(mark);
    RawTable(QDir(dir).filePath("ot_car.DB")).exec("INSERT INTO ot_car (Car) VALUES ('" + m + "')");
    RawTable(QDir(dir).filePath("ot_inj.DB"))
        .exec("INSERT INTO ot_inj (Injector) VALUES ('" + m + "')");
    RawTable(QDir(dir).filePath("ot_comment.DB"))
        .exec("INSERT INTO ot_comment (Comment) VALUES ('" + m + "')");
    RawTable(QDir(dir).filePath("ot_orvex.DB")).exec("UPDATE ot_orvex SET Privat = '" + m + "'");
}

// Names the next run must leave in no folder: journals, staging, copies being made or removed.
QString leftovers(const QString& dir)
{
    QStringList found;
    for (const QString& name : entries(dir))
        if (name.startsWith(".orvex-swap") || name.startsWith(".restoring-")
            || name.startsWith("..") || name.startsWith(".orvex-migrate-")
            || name.contains(".copying-") || name.contains(".creating-")
            || name.startsWith(".removing-"))
            found << name;
    return found.join(' ');
}

QStringList dated(const QString& backup)
{
    QStringList names = entries(backup);
    names.removeIf([](const QString& n) { return n.startsWith('.'); });
    return names;
}

} // namespace

// Every rename and every removal of the whole-base operations, one run killed (SIGKILL) before
// it and one after it: the next run finishes or undoes what was cut off, says so, and the base
// is whole, old or new, never a mix.
class KillEveryStepTest : public QObject
{
    Q_OBJECT

    QString m_family;
    QString m_work;
    LegacyModel m_model = sampleModel();
    QStringList m_before; // what must not change (the base for the copies, the originals)

    QString exe() const
    {
        if (m_family == "conversion")
            return ORVEX_MIGRATE_BASE_EXE;
        if (m_family == "base copy")
            return ORVEX_BASE_COPY_EXE;
        return ORVEX_BACKUP_EXE;
    }
    QStringList args() const
    {
        if (m_family == "restore")
            return {"--restore", "saved"};
        if (m_family == "base copy")
            return {"base", "out"};
        return {};
    }
    QString base() const { return QDir(m_work).filePath("base"); }

    void setUp()
    {
        if (m_family == "conversion") {
            writeLegacyBase(base(), m_model);
            m_before = snapshot(base());
            return;
        }
        markBase(base(), 4, 1, "OLD");
        if (m_family == "restore") {
            markBase(QDir(m_work).filePath("new"), 9, 2, "NEW");
            BaseCopy::copyBase(QDir(m_work).filePath("new"), QDir(m_work).filePath("saved"));
        }
        if (m_family == "daily copy") {
            // Twenty days of copies: the rotation removes some of them.
            const QDate today = QDate::currentDate();
            for (int d = 1; d <= 20; ++d) {
                const QString day
                    = QDir(m_work).filePath("backup/" + today.addDays(-d).toString("yyyy-MM-dd"));
                QDir().mkpath(day);
                QFile f(QDir(day).filePath("ot_klient.DB"));
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray(100, 'x'));
            }
        }
        m_before = snapshot(base());
    }

    // After the next run: what is wrong, empty when all is well.
    QString problem(const Run& next, bool cutOff)
    {
        // A copy already whole is not made over again, nor a base converted already: what the
        // checks below find is what the cut-off run left.
        const int refused = m_family == "base copy" || m_family == "conversion" ? 2 : 1;
        if (next.killed || next.code < 0 || next.code > refused)
            return QStringLiteral("the next run: exit %1\n%2%3")
                .arg(next.code)
                .arg(next.out, next.err);
        if (const QString left = leftovers(base()); !left.isEmpty())
            return "left in the base: " + left;
        if (const QString left = leftovers(m_work); !left.isEmpty())
            return "left beside the base: " + left;
        if (m_family == "conversion") {
            if (const QString d = baseDifferences(base(), m_model); !d.isEmpty())
                return "the converted base: " + d;
            const QStringList legacy = entries(base()).filter(QRegularExpression("^legacy-"));
            if (legacy.size() != 1)
                return "legacy folders: " + legacy.join(' ');
            // A file that is no table of the earlier version stays where it was.
            if (!QFileInfo::exists(QDir(base()).filePath("readme.txt")))
                return "readme.txt is gone";
            QStringList originals = snapshot(QDir(base()).filePath(legacy[0]));
            originals << m_before.filter(QRegularExpression("^readme.txt "));
            originals.removeIf([](const QString& l) { return l.startsWith("migration.txt "); });
            if (originals != m_before) {
                QStringList gone = m_before, added = originals;
                gone.removeIf([&](const QString& l) { return originals.contains(l); });
                added.removeIf([&](const QString& l) { return m_before.contains(l); });
                return "the originals changed: gone " + gone.join(", ") + "; new "
                    + added.join(", ");
            }
            return {};
        }
        QStringList now = snapshot(base());
        if (m_family == "restore") {
            const QString which = whichBase(base());
            if (which != "OLD" && which != "NEW")
                return "the base is " + which;
            const QStringList replaced = entries(base()).filter(QRegularExpression("^replaced-"));
            // The base is the copy after the next run: either the cut-off restore was finished,
            // or it was undone (or had not begun) and the next run was never a restore.
            if (which == "NEW"
                && (replaced.size() != 1
                    || whichBase(QDir(base()).filePath(replaced.value(0))) != "OLD"))
                return "the former base: " + replaced.join(' ');
            if (which == "OLD" && !replaced.isEmpty())
                return "a replaced- folder beside the old base";
            if (cutOff && !(next.out + next.err).contains(QStringLiteral("прерван")))
                return "the next run does not say what it did: " + next.out + next.err;
            return {};
        }
        // The copies: the base is never touched, byte for byte.
        now.removeIf([](const QString& l) { return l.startsWith(".orvex.lock"); });
        QStringList before = m_before;
        before.removeIf([](const QString& l) { return l.startsWith(".orvex.lock"); });
        if (now != before)
            return "the base changed";
        const QString copy = m_family == "base copy"
            ? QDir(m_work).filePath("out")
            : QDir(m_work).filePath("backup/" + QDate::currentDate().toString("yyyy-MM-dd"));
        if (whichBase(copy) != "OLD")
            return "the copy is " + whichBase(copy);
        if (m_family == "daily copy") {
            if (BaseCopy::checkCopy(copy).problem != QString()
                || !BaseCopy::checkCopy(copy).hasManifest)
                return "today's copy: " + BaseCopy::checkCopy(copy).problem;
            // Every dated copy left is whole (here: its one file), none half removed.
            for (const QString& day : dated(QDir(m_work).filePath("backup")))
                if (day != copy.section('/', -1)
                    && entries(QDir(m_work).filePath("backup/" + day))
                        != QStringList {"ot_klient.DB"})
                    return "a copy half removed: " + day;
        }
        return {};
    }

private slots:
    void everyStep_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("on");
        for (const char* family : {"restore", "conversion", "daily copy", "base copy"})
            for (const char* on : {"rename", "unlink"})
                QTest::addRow("%s, %s", family, on) << QString(family) << QString(on);
    }
    void everyStep()
    {
        QFETCH(QString, family);
        QFETCH(QString, on);
        m_family = family;
        // How many steps there are: a run under the shim that only counts them.
        QTemporaryDir counting;
        m_work = QDir(counting.path()).canonicalPath();
        setUp();
        const Run whole = runTool(exe(), args(), m_work, on, 0);
        QVERIFY2(!whole.killed && whole.code <= 1, qPrintable(whole.err));
        const int steps = whole.steps;
        // Every step with ORVEX_KILL_EVERY_STEP=1 (scripts/kill-every-step.sh); in the suite a
        // spread of them, the first and the last few included, to stay within seconds.
        QList<int> points;
        const bool every = qEnvironmentVariableIntValue("ORVEX_KILL_EVERY_STEP") == 1;
        const int stride = every ? 1 : std::max(1, steps / 4);
        for (int n = 1; n <= steps; n += stride)
            points << n;
        for (int n = std::max(1, steps - 2); n <= steps; ++n)
            if (!points.contains(n))
                points << n;
        int tried = 0;
        for (const QString when : {"before", "after"}) {
            for (const int n : points) {
                QTemporaryDir tmp;
                m_work = QDir(tmp.path()).canonicalPath();
                setUp();
                const Run cut = runTool(exe(), args(), m_work, on, n, when);
                QVERIFY2(cut.killed,
                    qPrintable(QStringLiteral("%1 %2 of %3: not killed, exit %4\n%5")
                                   .arg(when)
                                   .arg(n)
                                   .arg(steps)
                                   .arg(cut.code)
                                   .arg(cut.err)));
                const bool cutOff = QFileInfo::exists(base() + "/.orvex-swap.json")
                    || QFileInfo::exists(base() + "/.orvex-swap-undo.json");
                // The next run: a restore's is the next start of the terminal (cut at a rename)
                // or any run of the tool on the base (a copy here).
                const bool terminal = m_family == "restore" && on == "rename";
                const Run next = terminal
                    ? runTool(ORVEX_TERMINAL_EXE, {"--batch", "--exit-when-shown"}, m_work)
                    : runTool(exe(), m_family == "restore" ? QStringList {"--to", "after"} : args(),
                        m_work);
                const QString wrong = problem(next, cutOff);
                QVERIFY2(wrong.isEmpty(),
                    qPrintable(
                        QStringLiteral("killed %1 %2 %3: %4").arg(when, on).arg(n).arg(wrong)));
                ++tried;
            }
        }
        qInfo("%s: %d of %d steps killed before and after", qPrintable(family + ", " + on),
            int(points.size()), steps);
        QVERIFY(tried > 0);
    }
};

QTEST_GUILESS_MAIN(KillEveryStepTest)
#include "tst_kill_every_step.moc"
