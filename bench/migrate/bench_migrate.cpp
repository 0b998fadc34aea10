// Converting an earlier version's base in place: 500 and 5,000 clients with all 36 curves (Tx 100,
// Gb 2,000, Cl 250 points per channel; about 1.1 GB of .MB at 5,000), and 20,000 clients with
// curves of a tenth of those points (about 450 MB of .MB: four times the .DB of 5,000 in a
// modest space, to show that the memory does not follow the clients), against `cp -r` of the
// same files on the same disk in the same run. The base is generated once per size with the
// repository's Paradox writer, streamed to disk, into a temporary folder below the build
// folder; each iteration converts a copy of it made of hard links (the conversion moves the
// links away, the generated files stay).
//
// Counters: the conversion's seconds, cp's seconds without and with the sync of the copies
// (the conversion syncs what it writes), the ratios, and the conversion's peak memory
// (VmHWM, reset before it starts). Three repetitions: read the medians (the machine is shared).
#include "LegacyFixture.h"
#include "PeakMemory.h"
#include "migrate/LegacyBase.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace orvex;
using namespace orvex::test;

namespace {

using orvex::bench::peakRss;
using orvex::bench::resetPeakRss;

// One generated legacy base per size, kept for the run.
struct Generated
{
    std::unique_ptr<QTemporaryDir> root;
    QString base;
    qint64 bytes = 0;
};

QString benchRoot()
{
    const QString root = QStringLiteral(ORVEX_BENCH_DIR);
    QDir().mkpath(root);
    return root;
}

LegacyRow benchClient(int k, int pointsDivisor)
{
    LegacyRow c = sampleClient(1 + k % 12);
    c["NrAvto"] = QStringLiteral("А%1ВС 163").arg(k, 4, 10, QLatin1Char('0'));
    for (const char* mode : {"Tx", "Gb", "Cl"}) {
        const int points = (mode[0] == 'T' ? 100 : mode[0] == 'G' ? 2000 : 250) / pointsDivisor;
        const QStringList names = curveFieldNames(mode, false);
        for (int i = 0; i < names.size(); ++i)
            c[names[i]] = curveBytes(points, 0.01 * (i + 1), k % 97);
    }
    return c;
}

void writeClients(const QString& base, int clients, int pointsDivisor)
{
    const std::vector<ParadoxColumn> columns = legacyClientColumns();
    ParadoxWriter w(columns, 1251);
    w.setTableName("ot_klient.DB");
    w.stream(base + QStringLiteral("/ot_klient.DB"), base + QStringLiteral("/ot_klient.MB"));
    for (int k = 0; k < clients; ++k) {
        w.addRecord(rowValues(columns, benchClient(k, pointsDivisor)));
    }
    w.finish();
}

const Generated& generated(int clients, int pointsDivisor)
{
    static std::map<std::pair<int, int>, Generated> bases;
    Generated& g = bases[{clients, pointsDivisor}];
    if (g.root)
        return g;
    g.root = std::make_unique<QTemporaryDir>(benchRoot() + QStringLiteral("/migrate-XXXXXX"));
    g.base = g.root->filePath(QStringLiteral("generated"));
    LegacyOptions o;
    o.skip = {QStringLiteral("ot_klient")};
    writeLegacyBase(g.base, sampleModel(), o);
    // In a child process: the measuring process starts without the generator's heap.
    const pid_t child = fork();
    if (child == 0) {
        writeClients(g.base, clients, pointsDivisor);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the legacy base was not generated");
    QDirIterator it(g.base, QDir::Files);
    while (it.hasNext())
        g.bytes += QFileInfo(it.next()).size();
    ::sync(); // nothing of the generation is still being written while the clocks run
    return g;
}

void linkCopy(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (::link(QFile::encodeName(path).constData(),
                QFile::encodeName(QDir(to).filePath(it.fileName())).constData())
            != 0)
            qFatal("cannot link %s", qPrintable(path));
    }
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

void BM_MigrateLegacyBase(benchmark::State& state)
{
    const int clients = int(state.range(0));
    const int pointsDivisor = int(state.range(1));
    const Generated& g = generated(clients, pointsDivisor);
    double migrateS = 0, cpS = 0, cpSyncS = 0;
    long rssKb = 0;
    for (auto _ : state) {
        QTemporaryDir work(benchRoot() + QStringLiteral("/run-XXXXXX"));
        // cp of the same files, then their sync, on the same disk.
        QElapsedTimer clock;
        clock.start();
        if (QProcess::execute(QStringLiteral("cp"),
                {QStringLiteral("-r"), g.base, work.filePath(QStringLiteral("copy"))})
            != 0)
            state.SkipWithError("cp failed");
        cpS = seconds(clock);
        QStringList copies;
        QDirIterator it(work.filePath(QStringLiteral("copy")), QDir::Files);
        while (it.hasNext())
            copies << it.next();
        QProcess::execute(QStringLiteral("sync"), copies);
        cpSyncS = seconds(clock);
        // The disk settles before the conversion starts: nothing of the copy still written.
        ::sync();
        ::sleep(1);

        const QString base = work.filePath(QStringLiteral("base"));
        linkCopy(g.base, base);
        MigrationOptions o;
        o.sourceDir = o.targetDir = base;
        resetPeakRss();
        clock.restart();
        const MigrationReport report = migrateLegacyBase(o);
        migrateS = seconds(clock);
        rssKb = peakRss() / 1024;
        if (report.outcome != MigrationReport::Outcome::Done || report.clients != clients)
            state.SkipWithError(qPrintable(report.summary));
        state.SetIterationTime(migrateS);
    }
    state.counters["clients"] = clients;
    state.counters["points_div"] = pointsDivisor;
    state.counters["base_MB"] = double(g.bytes) / 1e6;
    state.counters["migrate_s"] = migrateS;
    state.counters["cp_s"] = cpS;
    state.counters["cp_sync_s"] = cpSyncS;
    state.counters["x_cp"] = migrateS / cpS;
    state.counters["x_cp_sync"] = migrateS / cpSyncS;
    state.counters["peak_RSS_MB"] = double(rssKb) / 1024;
    state.counters["MB_per_s"] = double(g.bytes) / 1e6 / migrateS;
}
BENCHMARK(BM_MigrateLegacyBase)
    ->ArgNames({"clients", "points_div"})
    ->Args({500, 1})
    ->Args({5000, 1})
    ->Args({20000, 10})
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
