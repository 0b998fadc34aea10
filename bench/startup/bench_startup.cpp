// Start-up of the terminal to its shown main window, with an empty base and with a base of
// 50,000 clients holding realistic curves and 500 etalons, run alternately so that both see the
// same machine. Reports the medians, their ratio and the peak memory of the large-base run.
// Then the same large base copied onto a PostgreSQL server (a throw-away cluster of its own,
// Unix socket) beside the folder: start-up with --base URI.

#include "OwnCluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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
        if (base)
            execl(ORVEX_TERMINAL_EXE, ORVEX_TERMINAL_EXE, "--exit-when-shown", "--batch", "--base",
                base, nullptr);
        else
            execl(ORVEX_TERMINAL_EXE, ORVEX_TERMINAL_EXE, "--exit-when-shown", "--batch", nullptr);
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

} // namespace

BENCHMARK_MAIN();
