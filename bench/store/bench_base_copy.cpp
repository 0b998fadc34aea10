// orvex-base-copy as a workshop runs it, the program itself on a base of clients with every
// curve at its usual length (response time 100 points, LPG pulse 2,000, cleaning 250, on each
// of the six channels, X and Y: about 220 KB a client):
//
// - Copy/N/0: a folder of N clients onto a new server base (moving a workshop onto a server);
// - Copy/N/1: that server base into a new folder (a copy of the server, or leaving it).
// - CutOff/0, CutOff/1: the same two ways on a small base, the server frozen (SIGSTOP of all its
//   processes) once the clients are copied; the time from the freeze to the program's end,
//   which the time-outs of its connections bound at about 3 s.
//
// The counters: MB copied a second, and the peak resident memory of the program (peak_MB), which
// must not grow with the number of clients. The server is a throw-away cluster of this program's
// own (scripts/pg-cluster.sh, Unix socket), started before the benchmarks and stopped after.
#include "OwnCluster.h"
#include "base/CreateBase.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

OwnCluster* g_cluster = nullptr;
QTemporaryDir* g_work = nullptr;

QByteArray curve(int points, int seed)
{
    QByteArray bytes;
    bytes.reserve(points * 8);
    for (int i = 0; i < points; ++i) {
        const double v = std::sin(i * 0.01 + seed) * 1000.0 / (seed + 1);
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return bytes;
}

// A folder base of `clients` clients, each with all 36 curves; made once per size.
QString sourceFolder(int clients, qint64* bytes)
{
    static std::map<int, std::pair<QString, qint64>> made;
    if (auto it = made.find(clients); it != made.end()) {
        *bytes = it->second.second;
        return it->second.first;
    }
    const QString dir = g_work->filePath(QStringLiteral("source%1").arg(clients));
    orvex::createBase(dir);
    QStringList columns {QStringLiteral("\"NrAvto\""), QStringLiteral("\"Comment\"")};
    QStringList marks {QStringLiteral("?"), QStringLiteral("?")};
    std::vector<QByteArray> curves;
    qint64 total = 0;
    for (const auto& [mode, points] : {std::pair {"Tx", 100}, {"Gb", 2000}, {"Cl", 250}})
        for (int k = 1; k <= 6; ++k)
            for (const char* axis : {"X", "Y"}) {
                columns << QStringLiteral("\"Data%1%2_%3\"")
                               .arg(QLatin1String(mode))
                               .arg(k)
                               .arg(QLatin1String(axis));
                marks << QStringLiteral("?");
                curves.push_back(curve(points, k));
                total += points * 8;
            }
    const QString name = QStringLiteral("bench-fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir + QStringLiteral("/ot_klient.DB"));
        db.open();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO ot_klient (%1) VALUES (%2)")
                      .arg(columns.join(u','), marks.join(u',')));
        for (int c = 0; c < clients; ++c) {
            q.bindValue(0, QStringLiteral("А%1ВС").arg(c));
            q.bindValue(1, QStringLiteral("стучит на холодную\nпосле промывки ровно"));
            for (int k = 0; k < int(curves.size()); ++k)
                q.bindValue(k + 2, curves[k]);
            if (!q.exec())
                std::fprintf(stderr, "fill: %s\n", qPrintable(q.lastError().text()));
        }
        q.finish();
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    made[clients] = {dir, total * clients};
    *bytes = total * clients;
    return dir;
}

// Whether the folder holds all its clients: a fill that failed leaves fewer, and a benchmark
// of them would time the wrong base.
bool holdsClients(const QString& dir, int clients)
{
    const QString name = QStringLiteral("bench-count");
    bool whole = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir + QStringLiteral("/ot_klient.DB"));
        QSqlQuery q(db);
        whole = db.open() && q.exec(QStringLiteral("SELECT count(*) FROM ot_klient")) && q.next()
            && q.value(0).toInt() == clients;
    }
    QSqlDatabase::removeDatabase(name);
    return whole;
}

QString psqlPath(const QString& program)
{
    const QString version = QDir(QStringLiteral("/usr/lib/postgresql"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
                                .value(0);
    return QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(version, program);
}

QString newServerBase()
{
    const QString schema = QStringLiteral("c_") + QUuid::createUuid().toString(QUuid::Id128);
    QProcess psql;
    const QString bin = QDir(QStringLiteral("/usr/lib/postgresql"))
                            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
                            .value(0);
    psql.start(QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(bin),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), g_cluster->folder(),
            QStringLiteral("-U"), QStringLiteral("orvex"), QStringLiteral("-d"),
            QStringLiteral("orvex_test"), QStringLiteral("-c"),
            QStringLiteral("CREATE SCHEMA ") + schema});
    psql.waitForFinished(30000);
    return g_cluster->schemaUri(schema);
}

// Runs the program and gives its exit code and peak resident memory in MB.
int runCopy(const QString& from, const QString& to, double* peakMb)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const QByteArray exe = ORVEX_BASE_COPY_EXE, a = from.toUtf8(), b = to.toUtf8();
        std::freopen("/dev/null", "w", stdout);
        ::execl(exe.constData(), exe.constData(), a.constData(), b.constData(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    *peakMb = usage.ru_maxrss / 1024.0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Copy(benchmark::State& state)
{
    const int clients = int(state.range(0));
    const bool toFolder = state.range(1) != 0;
    qint64 bytes = 0;
    const QString folder = sourceFolder(clients, &bytes);
    if (!holdsClients(folder, clients)) {
        state.SkipWithError("the source base was not made");
        return;
    }
    static std::map<int, QString> onServer; // the folder's copy on the server, for Copy/N/1
    double peak = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString from = folder, to;
        if (toFolder) {
            if (!onServer.count(clients)) {
                onServer[clients] = newServerBase();
                double ignored;
                runCopy(folder, onServer[clients], &ignored);
            }
            from = onServer[clients];
            to = g_work->filePath(QStringLiteral("back%1-%2").arg(clients).arg(run++));
        } else {
            to = newServerBase();
            if (!onServer.count(clients))
                onServer[clients] = to;
        }
        state.ResumeTiming();
        const int code = runCopy(from, to, &peak);
        if (code != 0)
            state.SkipWithError(qPrintable(QStringLiteral("exit code %1").arg(code)));
        if (toFolder)
            QDir(to).removeRecursively();
    }
    state.SetLabel(toFolder ? "server to folder" : "folder to server");
    state.counters["MB_per_s"] = benchmark::Counter(
        double(bytes) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_Copy)
    ->ArgsProduct({{1000, 5000}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The natural alternative on the same data: the server base the program made, dumped with
// pg_dump (custom format, no compression) into pg_restore of a new database, in one pipe.
void BM_DumpRestore(benchmark::State& state)
{
    const int clients = int(state.range(0));
    qint64 bytes = 0;
    const QString folder = sourceFolder(clients, &bytes);
    const QString source = newServerBase();
    double ignored = 0;
    if (!holdsClients(folder, clients) || runCopy(folder, source, &ignored) != 0) {
        state.SkipWithError("the server base to dump was not made");
        return;
    }
    const QString schema = source.section(QStringLiteral("search_path%3D"), 1);
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString database = QStringLiteral("restore_%1_%2").arg(clients).arg(run++);
        QProcess create;
        create.start(psqlPath(QStringLiteral("psql")),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), g_cluster->folder(),
                QStringLiteral("-U"), QStringLiteral("orvex"), QStringLiteral("-d"),
                QStringLiteral("orvex_test"), QStringLiteral("-c"),
                QStringLiteral("CREATE DATABASE ") + database});
        create.waitForFinished(30000);
        state.ResumeTiming();
        QProcess pipe;
        pipe.start(QStringLiteral("/bin/bash"),
            {QStringLiteral("-c"),
                QStringLiteral("set -o pipefail; \"%1\" -Fc -Z0 -h \"$0\" -U orvex "
                               "-n \"$1\" orvex_test | \"%2\" -h \"$0\" -U orvex -d \"$2\"")
                    .arg(psqlPath(QStringLiteral("pg_dump")),
                        psqlPath(QStringLiteral("pg_restore"))),
                g_cluster->folder(), schema, database});
        if (!pipe.waitForFinished(600000) || pipe.exitCode() != 0)
            state.SkipWithError(
                qPrintable(QStringLiteral("pg_dump | pg_restore: %1")
                               .arg(QString::fromLocal8Bit(pipe.readAllStandardError()))));
    }
    state.SetLabel("pg_dump | pg_restore");
    state.counters["MB_per_s"] = benchmark::Counter(
        double(bytes) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DumpRestore)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_CutOff(benchmark::State& state)
{
    const bool toFolder = state.range(0) != 0;
    static const QString folder = [] {
        const QString dir = g_work->filePath(QStringLiteral("small"));
        orvex::createBase(dir);
        return dir;
    }();
    static QString onServer;
    if (toFolder && onServer.isEmpty()) {
        onServer = newServerBase();
        double ignored;
        runCopy(folder, onServer, &ignored);
    }
    int run = 0;
    for (auto _ : state) {
        const QString from = toFolder ? onServer : folder;
        const QString to
            = toFolder ? g_work->filePath(QStringLiteral("cut%1").arg(run++)) : newServerBase();
        QProcess p;
        p.start(QStringLiteral(ORVEX_BASE_COPY_EXE), {from, to});
        QByteArray out;
        while (!out.contains("ot_klient.DB") && p.waitForReadyRead(30000))
            out += p.readAllStandardOutput();
        // The program held while the server freezes, so that it cannot end in between.
        ::kill(pid_t(p.processId()), SIGSTOP);
        const QList<pid_t> pids = g_cluster->serverProcesses();
        for (pid_t pid : pids)
            ::kill(pid, SIGSTOP);
        QElapsedTimer since;
        since.start();
        ::kill(pid_t(p.processId()), SIGCONT);
        const bool ended = p.waitForFinished(120000);
        state.SetIterationTime(double(since.elapsed()) / 1000.0);
        for (pid_t pid : pids)
            ::kill(pid, SIGCONT);
        if (!ended || p.exitCode() != 1)
            state.SkipWithError("the copy did not end with exit 1 under a frozen server");
        QDir(to).removeRecursively();
    }
    state.SetLabel(toFolder ? "server to folder" : "folder to server");
}
BENCHMARK(BM_CutOff)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/orvex-bench-copy-XXXXXX"));
    g_work = &work;
    OwnCluster cluster(QStringLiteral("orvex-bench-copy-pg"));
    g_cluster = &cluster;
    if (const QString failed = cluster.start(); !failed.isEmpty()) {
        std::fprintf(stderr, "bench_base_copy: the server did not start: %s\n", qPrintable(failed));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cluster.stop();
    return 0;
}
