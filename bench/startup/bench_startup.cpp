// Start-up of the terminal to its shown main window, with an empty base and with a base of
// 50,000 clients holding realistic curves and 500 etalons, run alternately so that both see the
// same machine. Reports the medians, their ratio and the peak memory of the large-base run.
// Then the same large base copied onto a PostgreSQL server (a throw-away cluster of its own,
// Unix socket) beside the folder: start-up with --base URI. And the large base as an earlier
// version left it, without the search's index (OlderBase). ORVEX_BENCH_TERMINAL: the terminal
// to start, when not the one built here.

#include "OwnCluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QString Root = QStringLiteral(ORVEX_BENCH_DIR);

struct Run
{
    double ms = 0; // spawn to exit, the window having been shown
    long maxRssKb = 0;
};

// The terminal built here, or another build of it (ORVEX_BENCH_TERMINAL), to compare two.
const char* terminalExe()
{
    static const QByteArray exe = qEnvironmentVariableIsSet("ORVEX_BENCH_TERMINAL")
        ? qgetenv("ORVEX_BENCH_TERMINAL")
        : QByteArray(ORVEX_TERMINAL_EXE);
    return exe.constData();
}

Run startTerminal(const QString& workDir, const char* base = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(workDir.toLocal8Bit().constData()) != 0)
            _exit(127);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const char* exe = terminalExe();
        if (base)
            execl(exe, exe, "--exit-when-shown", "--batch", "--base", base, nullptr);
        else
            execl(exe, exe, "--exit-when-shown", "--batch", nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    return Run {clock.nsecsElapsed() / 1e6, usage.ru_maxrss};
}

void ensureBase(const QString& name, int clients, int etalons)
{
    const QString base = Root + u'/' + name + QStringLiteral("/base");
    if (QFileInfo::exists(base + QStringLiteral("/ot_klient.DB")))
        return;
    QDir(Root + u'/' + name).removeRecursively();
    QDir().mkpath(Root + u'/' + name);
    QProcess::execute(QStringLiteral(ORVEX_MAKE_DEMO_BASE_EXE),
        {Root + u'/' + name, QString::number(clients), QString::number(etalons)});
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_StartupSideBySide(benchmark::State& state)
{
    ensureBase(QStringLiteral("empty"), 0, 0);
    ensureBase(QStringLiteral("large"), 50000, 500);
    std::vector<double> empty, large;
    long rss = 0;
    for (auto _ : state) {
        empty.push_back(startTerminal(Root + QStringLiteral("/empty")).ms);
        const Run r = startTerminal(Root + QStringLiteral("/large"));
        large.push_back(r.ms);
        rss = std::max(rss, r.maxRssKb);
        state.SetIterationTime(r.ms / 1000);
    }
    state.counters["empty_ms"] = median(empty);
    state.counters["large_ms"] = median(large);
    state.counters["ratio"] = median(large) / median(empty);
    state.counters["large_max_rss_MB"] = rss / 1024.0;
}
BENCHMARK(BM_StartupSideBySide)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupServerBeside(benchmark::State& state)
{
    ensureBase(QStringLiteral("large"), 50000, 500);
    OwnCluster cluster(QStringLiteral("orvex-bench-startup"));
    if (const QString failed = cluster.start(); !failed.isEmpty()) {
        state.SkipWithError(qPrintable(failed));
        return;
    }
    const QString uri = cluster.uri();
    QElapsedTimer copy;
    copy.start();
    const int copied = QProcess::execute(
        QStringLiteral(ORVEX_BASE_COPY_EXE), {Root + QStringLiteral("/large/base"), uri});
    const double copyMs = copy.nsecsElapsed() / 1e6;
    if (copied != 0) {
        state.SkipWithError("the base was not copied onto the server");
        return;
    }
    QDir().mkpath(Root + QStringLiteral("/server-run"));
    const QByteArray base = uri.toUtf8();
    std::vector<double> folder, server;
    for (auto _ : state) {
        folder.push_back(startTerminal(Root + QStringLiteral("/large")).ms);
        const Run r = startTerminal(Root + QStringLiteral("/server-run"), base.constData());
        server.push_back(r.ms);
        state.SetIterationTime(r.ms / 1000);
    }
    state.counters["folder_ms"] = median(folder);
    state.counters["server_ms"] = median(server);
    state.counters["copy_50k_s"] = copyMs / 1000;
}
BENCHMARK(BM_StartupServerBeside)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// The client file as a base of an earlier version has it: no search index, no log of changes.
bool dropSearchIndex(const QString& file)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "older");
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        for (const char* sql : {"DROP TRIGGER IF EXISTS ot_klient_find_insert",
                 "DROP TRIGGER IF EXISTS ot_klient_find_update",
                 "DROP TRIGGER IF EXISTS ot_klient_find_delete",
                 "DROP TRIGGER IF EXISTS ot_klient_find_log_insert",
                 "DROP TRIGGER IF EXISTS ot_klient_find_log_update",
                 "DROP TRIGGER IF EXISTS ot_klient_find_log_delete",
                 "DROP TABLE IF EXISTS ot_klient_find", "DROP TABLE IF EXISTS ot_klient_find_new",
                 "DROP TABLE IF EXISTS ot_klient_find_log"})
            ok = ok && q.exec(QLatin1String(sql));
        ok = ok
            && q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE "
                                     "'ot_klient_find%'"))
            && q.next() && q.value(0).toInt() == 0;
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    return ok;
}

// Clients without curves in a small demo base: a plate and words to key each. The count of
// them after, -1 when the file cannot be read.
int addTextClients(const QString& file, int clients)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "older-fill");
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open()
            && q.exec(QStringLiteral(
                "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                "INSERT INTO ot_klient (NrAvto, Car, Injector, Comment, Date) SELECT 'А' || (i % "
                "60000) || 'ВС77', 'Lada Vesta', 'Bosch 0280158', CASE i % 3 WHEN 0 THEN 'Течь "
                "форсунки' ELSE '' END, '2024-03-05T07:08:09' FROM s")
                          .arg(clients))
            && q.exec(QStringLiteral("SELECT count(*) FROM ot_klient")) && q.next())
            count = q.value(0).toInt();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older-fill"));
    return count;
}

// Start-up to the shown window over a base of an earlier version: 500,000 clients
// (ORVEX_BENCH_CLIENTS) without curves and without the search's index, dropped again before
// every start: the index made before the window, or aside once it is up.
void BM_StartupOlderBase(benchmark::State& state)
{
    const QByteArray env = qgetenv("ORVEX_BENCH_CLIENTS");
    const int clients = env.isEmpty() ? 500000 : env.toInt();
    const QString name = QStringLiteral("older-%1").arg(clients);
    const QString older = Root + u'/' + name;
    const QString file = older + QStringLiteral("/base/ot_klient.DB");
    if (!QFileInfo::exists(older + QStringLiteral("/filled"))) {
        QDir(older).removeRecursively();
        ensureBase(name, 0, 0);
        if (!QFileInfo::exists(file) || addTextClients(file, clients) != clients) {
            QDir(older).removeRecursively();
            state.SkipWithError("the older base was not made");
            return;
        }
        QFile(older + QStringLiteral("/filled")).open(QIODevice::WriteOnly);
    }
    std::vector<double> ms;
    for (auto _ : state) {
        if (!dropSearchIndex(older + QStringLiteral("/base/ot_klient.DB"))) {
            state.SkipWithError("the older base's index was not dropped");
            return;
        }
        const Run r = startTerminal(older);
        ms.push_back(r.ms);
        state.SetIterationTime(r.ms / 1000);
    }
    state.counters["median_ms"] = median(ms);
}
BENCHMARK(BM_StartupOlderBase)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
