// The table layer on a PostgreSQL server beside the same work on a data folder, in one run: each
// benchmark's argument is 0 for the folder, 1 for the server. The server is a throw-away cluster
// of this program's own (scripts/pg-cluster.sh, Unix socket), started before the benchmarks and
// stopped after them.
//
// - AfterScroll50k: 50,000 clients; a move to another record and the reads of the client view
//   (every number and date, the texts' heads), not the curves.
// - StoreThreeModes: a client's 36 curves of 1,000 points written and posted.
// - OpenBase50k: the session and the six tables opened (50,000 clients, 500 etalons) and the
//   first client read: the table layer's part of start-up.
// - OtherStationPost: another station posts a change to a client; the time until this station's
//   table has read it again (afterRefresh), as p50 and p99 over the iterations (server only).
// - BaseCopy5000: orvex-base-copy's work for 5,000 clients with all 36 curves (200 points) into
//   a new folder (0) or a new server base (1).
// - Search*: the client search at 500,000 clients (ORVEX_BENCH_CLIENTS to change it), each base
//   filled once with one INSERT ... SELECT: a keystroke with the cursor's filter and the grid's
//   reset; the first keystroke after the table opens, its keys read as they are read then
//   (FirstKeystroke, on the GUI thread; KeysReadAside, off it); the first keystroke after a
//   post of a client's plate.
// - OtherWritersPost: at 500,000 clients, another station's post of a plate (server) or another
//   program's write into the client file (folder): this station's GUI thread following it, and
//   its next keystroke.
// - HugeRecordVisit, HugeRecordStore: a record whose five texts are 20 MiB each
//   (ORVEX_BENCH_TEXT_MB), visited; stored through the table, its post's peak memory.
// - HugeEtalonImport: another base's etalon whose photo is that size, imported: the import's
//   peak memory.
#include "OwnCluster.h"
#include "PeakMemory.h"
#include "base/BaseTransfer.h"
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "clients/ClientFind.h"
#include "etalons/EtalonImport.h"
#include "store/BaseLocation.h"
#include "store/Engines.h"
#include "store/Field.h"
#include "store/GraphBlob.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "store/TableModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using orvex::bench::peakRss;
using orvex::bench::resetPeakRss;

OwnCluster* g_cluster = nullptr; // its database; each base is a schema of its own

bool adminExec(const QString& sql)
{
    static const bool connected
        = orvex::openServerConnection(QStringLiteral("bench-admin"), g_cluster->uri()).isEmpty();
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench-admin"), false));
    return connected && q.exec(sql);
}

// A schema of its own on the server, without tables yet.
QString newServerSchema()
{
    const QString schema = QStringLiteral("b_") + QUuid::createUuid().toString(QUuid::Id128);
    adminExec(QStringLiteral("CREATE SCHEMA ") + schema);
    return g_cluster->schemaUri(schema);
}

// A new empty base: a folder, or a schema of the server with the six tables.
QString newBase(bool server, QTemporaryDir& tmp)
{
    if (!server) {
        const QString dir = tmp.filePath(QStringLiteral("base"));
        orvex::createBase(dir);
        return dir;
    }
    const QString uri = newServerSchema();
    orvex::createBase(uri);
    return uri;
}

const QStringList& curveNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const char* mode : {"Tx", "Gb", "Cl"})
            for (int k = 1; k <= 6; ++k)
                n << QStringLiteral("Data%1%2").arg(QLatin1String(mode)).arg(k);
        return n;
    }();
    return names;
}

// Many clients at once, past the cursor: the same rows on both engines.
void fillClients(const QString& base, int count, int etalons)
{
    const bool server = orvex::BaseLocation::isServer(base);
    const QString name = QStringLiteral("fill-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db;
        if (server) {
            orvex::openServerConnection(name, base);
            db = QSqlDatabase::database(name, false);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(base + QStringLiteral("/ot_klient.DB"));
            db.open();
            QSqlQuery(db).exec(QStringLiteral("ATTACH DATABASE '%1/ot_etalon.db' AS et").arg(base));
        }
        QSqlQuery q(db);
        const QString series = server ? QStringLiteral("generate_series(1, %1) AS s(i)")
                                      : QStringLiteral("(WITH RECURSIVE s(i) AS (SELECT 1 UNION "
                                                       "ALL SELECT i + 1 FROM s WHERE i < %1) "
                                                       "SELECT i FROM s)");
        const QString text
            = server ? QStringLiteral("'A' || i || 'BC'") : QStringLiteral("'A' || i || 'BC'");
        const QString curve = server ? QStringLiteral("decode(repeat('01', 800), 'hex')")
                                     : QStringLiteral("randomblob(800)");
        q.exec(QStringLiteral("INSERT INTO ot_klient (\"NrAvto\", \"Car\", \"Injector\", \"Date\", "
                              "\"Comment\", \"Rx1\", \"PhA_1\", \"DataTx1_X\", \"DataTx1_Y\") "
                              "SELECT %1, 'Lada Vesta', 'Bosch 0280158', '2024-03-05T07:08:09', "
                              "'стучит на холодную', 12.5, i, %2, %2 FROM %3")
                   .arg(text, curve, series.arg(count)));
        q.exec(QStringLiteral("INSERT INTO %1 (\"Injector\", \"Car\", \"Rx\", \"DataTx_X\", "
                              "\"DataTx_Y\") SELECT 'Etalon ' || i, 'Lada', 14.0, %2, %2 FROM %3")
                   .arg(server ? QStringLiteral("ot_etalon") : QStringLiteral("et.ot_etalon"),
                       curve, series.arg(etalons)));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

const char* engineName(bool server)
{
    return server ? "server" : "folder";
}

void BM_AfterScroll50k(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    state.SetLabel(engineName(server));
    QTemporaryDir tmp;
    const QString base = newBase(server, tmp);
    fillClients(base, 50000, 0);
    orvex::Session session(QStringLiteral("scroll"));
    session.open();
    orvex::Table t(session);
    t.setDatabaseName(base);
    t.setTableName(QStringLiteral("ot_klient.DB"));
    t.Open();
    int rec = 1;
    for (auto _ : state) {
        rec = rec % 49000 + 997;
        t.setRecNo(rec);
        for (int i = 0; i < t.FieldCount(); ++i) {
            orvex::Field& f = t.fields(i);
            if (orvex::isBlobType(f.dataType()))
                continue;
            benchmark::DoNotOptimize(f.shownText(256));
        }
    }
}
BENCHMARK(BM_AfterScroll50k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StoreThreeModes(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    state.SetLabel(engineName(server));
    QTemporaryDir tmp;
    const QString base = newBase(server, tmp);
    orvex::Session session(QStringLiteral("store"));
    session.open();
    orvex::Table t(session);
    t.setDatabaseName(base);
    t.setTableName(QStringLiteral("ot_klient.DB"));
    t.Open();
    t.Insert();
    t.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
    t.Post();
    std::vector<double> x(1000), y(1000);
    for (int i = 0; i < 1000; ++i) {
        x[i] = i * 0.01;
        y[i] = i * 0.02;
    }
    for (auto _ : state) {
        t.Edit();
        for (const QString& name : curveNames())
            orvex::GraphBlob::write(t, name, x, y);
        t.FieldByName(QStringLiteral("Rx1")).setAsFloat(12.5);
        t.Post();
    }
}
BENCHMARK(BM_StoreThreeModes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenBase50k(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    state.SetLabel(engineName(server));
    QTemporaryDir tmp;
    const QString base = newBase(server, tmp);
    fillClients(base, 50000, 500);
    for (auto _ : state) {
        orvex::Tables tables(base);
        if (!tables.openEach().isEmpty())
            state.SkipWithError("tables did not open");
        benchmark::DoNotOptimize(tables.TableKl.FieldByName(QStringLiteral("NrAvto")).AsString());
        benchmark::DoNotOptimize(tables.TableEt.FieldByName(QStringLiteral("Injector")).AsString());
        tables.closeAtFormClose();
        tables.TableComment.Close();
    }
}
BENCHMARK(BM_OpenBase50k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OtherStationPost(benchmark::State& state)
{
    QTemporaryDir tmp;
    const QString base = newBase(true, tmp);
    fillClients(base, 1000, 0);
    orvex::Session mine(QStringLiteral("mine")), theirs(QStringLiteral("theirs"));
    mine.open();
    theirs.open();
    orvex::Table here(mine), there(theirs);
    for (orvex::Table* t : {&here, &there}) {
        t->setDatabaseName(base);
        t->setTableName(QStringLiteral("ot_klient.DB"));
        t->Open();
    }
    bool seen = false;
    QObject::connect(&here, &orvex::Table::afterRefresh, [&] { seen = true; });
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        seen = false;
        QElapsedTimer clock;
        clock.start();
        there.setRecNo(1 + n++ % 1000);
        there.Edit();
        there.FieldByName(QStringLiteral("Odometr")).setAsString(QString::number(n));
        there.Post();
        while (!seen && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ms.push_back(clock.nsecsElapsed() / 1e6);
        state.SetIterationTime(ms.back() / 1000);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.SetLabel("server");
}
BENCHMARK(BM_OtherStationPost)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BaseCopy5000(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    state.SetLabel(server ? "folder to server" : "folder to folder");
    QTemporaryDir tmp;
    const QString source = newBase(false, tmp);
    {
        // One transaction past the cursor: 5,000 posts would each wait for the disk.
        QByteArray curve;
        for (int i = 0; i < 200; ++i) {
            const double v = i * 0.5;
            curve.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        QStringList columns {QStringLiteral("NrAvto")}, marks {QStringLiteral("?")};
        for (const QString& name : curveNames())
            for (const char* axis : {"_X", "_Y"}) {
                columns << name + QLatin1String(axis);
                marks << QStringLiteral("?");
            }
        const QString name = QStringLiteral("copy-fill");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(source + QStringLiteral("/ot_klient.DB"));
            db.open();
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO ot_klient (%1) VALUES (%2)")
                          .arg(columns.join(u','), marks.join(u',')));
            for (int c = 0; c < 5000; ++c) {
                q.bindValue(0, QStringLiteral("A%1").arg(c));
                for (int k = 1; k < columns.size(); ++k)
                    q.bindValue(k, curve);
                q.exec();
            }
            q.finish();
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    int run = 0;
    for (auto _ : state) {
        const QString to
            = server ? newServerSchema() : tmp.filePath(QStringLiteral("copy%1").arg(run++));
        orvex::transferBase(source, to);
    }
}
BENCHMARK(BM_BaseCopy5000)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

int searchClients()
{
    const QByteArray env = qgetenv("ORVEX_BENCH_CLIENTS");
    return env.isEmpty() ? 500000 : env.toInt();
}

// Clients as a workshop has them: some 60,000 cars coming back now and then, plates on the
// letters both alphabets share, a visit every five minutes from 2019. The same rows on both
// engines; only the series and the date arithmetic are said in each one's words.
void fillSearchClients(const QString& base, int count)
{
    const bool server = orvex::BaseLocation::isServer(base);
    const QString name = QStringLiteral("search-fill-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db;
        if (server) {
            orvex::openServerConnection(name, base);
            db = QSqlDatabase::database(name, false);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(base + QStringLiteral("/ot_klient.DB"));
            db.open();
        }
        const QString series = server ? QStringLiteral("generate_series(1, %1) AS s(i)")
                                      : QStringLiteral("(WITH RECURSIVE s(i) AS (SELECT 1 UNION "
                                                       "ALL SELECT i + 1 FROM s WHERE i < %1) "
                                                       "SELECT i FROM s)");
        const QString date = server
            ? QStringLiteral("to_char(timestamp '2019-01-01 09:00:00' + i * interval '5 minutes', "
                             "'YYYY-MM-DD\"T\"HH24:MI:SS')")
            : QStringLiteral("strftime('%Y-%m-%dT%H:%M:%S', '2019-01-01 09:00:00', '+' || (i * "
                             "300) || ' seconds')");
        const QString letter = QStringLiteral("substr('АВЕКМНОРСТУХ', %1 % 12 + 1, 1)");
        const QString plate = letter.arg(QStringLiteral("car"))
            + QStringLiteral(" || substr('' || (1000 + car % 1000), 2, 3) || ")
            + letter.arg(QStringLiteral("car / 12")) + QStringLiteral(" || ")
            + letter.arg(QStringLiteral("car / 144")) + QStringLiteral(" || (77 + car % 3)");
        const QString sql = QStringLiteral(
            "INSERT INTO ot_klient (\"NrAvto\", \"Car\", \"Injector\", \"Odometr\", \"Date\", "
            "\"Comment\", \"PhA_1\", \"PhB_1\") SELECT %1, CASE car % 5 WHEN 0 THEN 'Lada Vesta' "
            "WHEN 1 THEN 'Kia Rio' WHEN 2 THEN 'Форд Фокус' WHEN 3 THEN 'УАЗ Патриот' ELSE "
            "'Gazelle' END, CASE car % 3 WHEN 0 THEN 'Bosch 0280158' WHEN 1 THEN 'Siemens Deka' "
            "ELSE 'Denso 297500' END, '' || (20000 + i % 90000), %2, CASE i % 4 WHEN 0 THEN "
            "'Чистка, замена фильтров' WHEN 1 THEN 'Течь форсунки' WHEN 2 THEN '' ELSE 'Клиент "
            "просил позвонить' END, 100 + i % 80, 100 + car % 80 FROM (SELECT i, (i % 60000) * "
            "7919 % 60000 AS car FROM %3) AS c")
                                .arg(plate, date, series.arg(count));
        QSqlQuery q(db);
        if (!q.exec(sql))
            std::fprintf(stderr, "bench_server_base: the clients were not filled: %s\n",
                qPrintable(q.lastError().text()));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// One base per engine for the search benchmarks, made at the first that needs it.
struct SearchBase
{
    QTemporaryDir tmp;
    QString base;
    orvex::Session session;
    orvex::Table table {session};
    std::unique_ptr<orvex::TableModel> model;

    explicit SearchBase(bool server)
        : session(QStringLiteral("search-%1").arg(engineName(server)))
    {
        QElapsedTimer clock;
        clock.start();
        base = newBase(server, tmp);
        fillSearchClients(base, searchClients());
        std::fprintf(stderr, "%s base of %d clients filled in %lld ms\n", engineName(server),
            searchClients(), static_cast<long long>(clock.elapsed()));
        session.open();
        table.setDatabaseName(base);
        table.setTableName(QStringLiteral("ot_klient.DB"));
        table.Open();
        // The grid's model resets on every filter, as on the client tab.
        model = std::make_unique<orvex::TableModel>(
            table, QStringList {"NrAvto", "Injector", "Car", "Odometr", "Date"});
    }
};

// Dropped before the server stops.
std::map<bool, std::unique_ptr<SearchBase>> g_searchBases;

SearchBase& searchBase(bool server)
{
    std::unique_ptr<SearchBase>& b = g_searchBases[server];
    if (!b)
        b = std::make_unique<SearchBase>(server);
    return *b;
}

const char* const SearchTyped[] = {"к", "к123", "к123ас", "чистка", "Bosch"};

void BM_SearchKeystroke(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    SearchBase& b = searchBase(server);
    if (b.table.recordCount() != searchClients()) {
        state.SkipWithError("the clients were not filled");
        return;
    }
    orvex::ClientFind find(b.table);
    const QString text = QString::fromUtf8(SearchTyped[state.range(1)]);
    state.SetLabel(
        QStringLiteral("%1 %2").arg(QLatin1String(engineName(server)), text).toStdString());
    // The keys are read before the first keystroke (FirstKeystroke).
    find.rowIds({text});
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<qint64> ids = find.rowIds({text});
        found = ids.size();
        b.table.setRowFilter(ids);
        benchmark::DoNotOptimize(b.model->rowCount());
    }
    state.counters["found"] = double(found);
    state.counters["whole_reads"] = double(find.wholeReads());
    b.table.clearRowFilter();
}
BENCHMARK(BM_SearchKeystroke)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

// The first keystroke after the table opened: the keys read aside while the operator reaches
// for the keyboard (as the client tab starts it), then the keystroke on the GUI thread; with
// `aside` 0, no read aside: the keystroke reads the keys itself.
void BM_SearchFirstKeystroke(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    const bool aside = state.range(1) != 0;
    SearchBase& b = searchBase(server);
    if (b.table.recordCount() != searchClients()) {
        state.SkipWithError("the clients were not filled");
        return;
    }
    state.SetLabel(QStringLiteral("%1, %2")
                       .arg(QLatin1String(engineName(server)),
                           aside ? QStringLiteral("keys read aside")
                                 : QStringLiteral("keys read by the keystroke"))
                       .toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        orvex::ClientFind find(b.table);
        if (aside) {
            find.loadKeysAside();
            find.takeKeys();
        }
        state.ResumeTiming();
        b.table.setRowFilter(find.rowIds({QStringLiteral("к")}));
        benchmark::DoNotOptimize(b.model->rowCount());
        state.PauseTiming();
        b.table.clearRowFilter();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchFirstKeystroke)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The read aside itself, off the GUI thread: the time from the table's opening until the keys
// are in memory.
void BM_SearchKeysReadAside(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    SearchBase& b = searchBase(server);
    if (b.table.recordCount() != searchClients()) {
        state.SkipWithError("the clients were not filled");
        return;
    }
    state.SetLabel(engineName(server));
    for (auto _ : state) {
        orvex::ClientFind find(b.table);
        find.loadKeysAside();
        find.takeKeys();
        if (!find.keysLoaded())
            state.SkipWithError("the keys were not read aside");
    }
}
BENCHMARK(BM_SearchKeysReadAside)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The first keystroke after this station posted a new plate: the post, that record's key read
// again, the keystroke.
void BM_SearchAfterPost(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    SearchBase& b = searchBase(server);
    if (b.table.recordCount() != searchClients()) {
        state.SkipWithError("the clients were not filled");
        return;
    }
    state.SetLabel(engineName(server));
    orvex::ClientFind find(b.table);
    find.rowIds({QStringLiteral("к1")});
    b.table.setRecNo(1);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.table.Edit();
        b.table.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("К1%1").arg(++n));
        state.ResumeTiming();
        b.table.Post();
        benchmark::DoNotOptimize(find.rowIds({QStringLiteral("к1")}).size());
    }
    state.counters["whole_reads"] = double(find.wholeReads());
}
BENCHMARK(BM_SearchAfterPost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

double percentile(std::vector<double> v, int p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
}

// Another writer changes a client's plate at 500,000 clients (ORVEX_BENCH_CLIENTS): another
// station on a server (1), another program writing the file on a folder (0, which tells no
// station: there is nothing to follow until the next search). Timed (manual time): what this
// station's GUI thread spends once the notice is there (the table, the grid's model and the
// search's keys following it); the counter keystroke_ms is the next keystroke after it, with
// the cursor's filter and the grid's reset. The wait for the notice itself is not timed.
void BM_OtherWritersPost(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    SearchBase& b = searchBase(server);
    if (b.table.recordCount() != searchClients()) {
        state.SkipWithError("the clients were not filled");
        return;
    }
    state.SetLabel(server ? "server, another station" : "folder, another program");
    orvex::ClientFind find(b.table);
    find.rowIds({QStringLiteral("к1")});
    const int readsBefore = find.wholeReads();
    orvex::Session theirs(QStringLiteral("theirs-%1").arg(engineName(server)));
    theirs.open();
    orvex::Table there(theirs);
    const QString raw = QStringLiteral("raw-writer-") + QUuid::createUuid().toString();
    if (server) {
        there.setDatabaseName(b.base);
        there.setTableName(QStringLiteral("ot_klient.DB"));
        there.Open();
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw);
        db.setDatabaseName(b.base + QStringLiteral("/ot_klient.DB"));
        if (!db.open()) {
            state.SkipWithError("the client file did not open for the other program");
            return;
        }
    }
    bool refreshed = false;
    const QMetaObject::Connection seen
        = QObject::connect(&b.table, &orvex::Table::afterRefresh, [&] { refreshed = true; });
    std::vector<double> gui, keystroke;
    int n = 0;
    bool failed = false;
    for (auto _ : state) {
        ++n;
        const QString plate = QStringLiteral("К1%1ХХ").arg(n);
        refreshed = false;
        if (server) {
            there.setRecNo(1 + (n * 7919) % there.recordCount());
            there.Edit();
            there.FieldByName(QStringLiteral("NrAvto")).setAsString(plate);
            there.Post();
        } else {
            QSqlQuery q(QSqlDatabase::database(raw, false));
            q.prepare(QStringLiteral("UPDATE ot_klient SET NrAvto=? WHERE rowid=?"));
            q.addBindValue(plate);
            q.addBindValue(1 + (n * 7919) % searchClients());
            if (!q.exec()) {
                failed = true;
                break;
            }
        }
        // Until the notice is on this station's socket (not timed).
        QThread::msleep(server ? 30 : 0);
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::processEvents();
        while (server && !refreshed && clock.elapsed() < 5000)
            QCoreApplication::processEvents();
        gui.push_back(clock.nsecsElapsed() / 1e6);
        state.SetIterationTime(gui.back() / 1000);
        if (server && !refreshed) {
            failed = true;
            break;
        }
        clock.restart();
        const std::vector<qint64> ids = find.rowIds({QStringLiteral("к1%1хх").arg(n)});
        b.table.setRowFilter(ids);
        benchmark::DoNotOptimize(b.model->rowCount());
        keystroke.push_back(clock.nsecsElapsed() / 1e6);
        if (ids.size() != 1) {
            failed = true;
            break;
        }
        b.table.clearRowFilter();
    }
    QObject::disconnect(seen);
    if (!server)
        QSqlDatabase::removeDatabase(raw);
    if (failed) {
        state.SkipWithError("the other writer's change was not seen or not found");
        return;
    }
    state.counters["gui_p50_ms"] = percentile(gui, 50);
    state.counters["gui_p99_ms"] = percentile(gui, 99);
    state.counters["keystroke_p50_ms"] = percentile(keystroke, 50);
    state.counters["keystroke_p99_ms"] = percentile(keystroke, 99);
    state.counters["whole_reads"] = double(find.wholeReads() - readsBefore);
}
BENCHMARK(BM_OtherWritersPost)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The size of each huge value of the benchmarks below: ORVEX_BENCH_TEXT_MB MiB, 20 unless set.
qint64 hugeValueBytes()
{
    const int mb = qEnvironmentVariableIntValue("ORVEX_BENCH_TEXT_MB");
    return qint64(mb > 0 ? mb : 20) * 1024 * 1024;
}

// A record whose five texts are each ORVEX_BENCH_TEXT_MB MiB (20 unless set) beside an ordinary
// one, with its 36 curves: a move to it and back with what the client tab and the report read
// (every number, the texts' heads, the earlier visits by its plate, the twelve Tx curves). The
// huge record is written past the cursor; a fixture that was not made fails the benchmark.
// peak_rss_growth_MB: how far the resident size rose while timing.
void BM_HugeRecordVisit(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    state.SetLabel(engineName(server));
    const qint64 chars = hugeValueBytes();
    QTemporaryDir tmp;
    const QString base = newBase(server, tmp);
    fillClients(base, 1, 0);
    const QString name = QStringLiteral("huge-") + QUuid::createUuid().toString();
    bool made = false;
    {
        QSqlDatabase db;
        if (server) {
            orvex::openServerConnection(name, base);
            db = QSqlDatabase::database(name, false);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(base + QStringLiteral("/ot_klient.DB"));
            db.open();
        }
        QSqlQuery q(db);
        // Writing hundreds of megabytes takes longer than a station's statement may.
        if (server)
            q.exec(QStringLiteral("SET statement_timeout = 0"));
        QStringList columns, values;
        for (const char* f : {"NrAvto", "Injector", "Car", "Odometr", "Comment"}) {
            columns << orvex::Schema::quoted(QLatin1String(f));
            values << (server ? QStringLiteral("repeat('%1', %2)")
                              : QStringLiteral("printf('%.*c', %2, '%1')"))
                          .arg(QLatin1Char(f[0]))
                          .arg(chars);
        }
        for (const QString& c : curveNames())
            for (const char* axis : {"_X", "_Y"}) {
                columns << orvex::Schema::quoted(c + QLatin1String(axis));
                values << (server ? QStringLiteral("decode(repeat('00', 20000), 'hex')")
                                  : QStringLiteral("zeroblob(20000)"));
            }
        columns << QStringLiteral("\"Date\"");
        values << QStringLiteral("'2024-03-06T07:08:09'");
        // The file's search triggers set aside meanwhile: the fixture costs the same on any build.
        QStringList triggers;
        if (!server) {
            q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='trigger'"));
            QStringList names;
            while (q.next()) {
                names << q.value(0).toString();
                triggers << q.value(1).toString();
            }
            for (const QString& n : names)
                q.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(n));
        }
        made = q.exec(QStringLiteral("INSERT INTO ot_klient (%1) VALUES (%2)")
                          .arg(columns.join(u','), values.join(u',')));
        if (!made)
            std::fprintf(stderr, "the huge record: %s\n", qPrintable(q.lastError().text()));
        for (const QString& t : triggers)
            made = q.exec(t) && made;
        made = made
            && q.exec(QStringLiteral("SELECT count(*), max(length(\"Comment\")) FROM ot_klient"))
            && q.next() && q.value(0).toInt() == 2 && q.value(1).toLongLong() == chars;
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!made) {
        state.SkipWithError("the huge record was not made");
        return;
    }
    orvex::Session session(QStringLiteral("huge"));
    session.open();
    orvex::Table t(session);
    t.setDatabaseName(base);
    t.setTableName(QStringLiteral("ot_klient.DB"));
    t.Open();
    orvex::ClientFind find(t);
    const auto visit = [&] {
        t.setRecNo(2);
        for (int i = 0; i < t.FieldCount(); ++i) {
            orvex::Field& f = t.fields(i);
            if (!orvex::isBlobType(f.dataType()))
                benchmark::DoNotOptimize(f.shownText(256));
        }
        benchmark::DoNotOptimize(find.earlierVisitCount());
        for (int k = 1; k <= 6; ++k)
            for (const char* axis : {"_X", "_Y"})
                benchmark::DoNotOptimize(
                    t.FieldByName(QStringLiteral("DataTx%1%2").arg(k).arg(QLatin1String(axis)))
                        .asBytes()
                        .size());
        t.setRecNo(1);
    };
    resetPeakRss();
    const qint64 before = peakRss();
    QElapsedTimer first;
    first.start();
    visit();
    state.counters["first_ms"] = double(first.nsecsElapsed()) / 1e6;
    for (auto _ : state)
        visit();
    state.counters["field_MB"] = double(chars) / (1024 * 1024);
    state.counters["peak_rss_growth_MB"] = double(peakRss() - before) / (1024 * 1024);
}
BENCHMARK(BM_HugeRecordVisit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Storing a record whose five texts are each ORVEX_BENCH_TEXT_MB MiB (20 unless set) through the
// table: post_peak_x is how far the peak resident size rose during the post, as a multiple of
// the texts' stored size (the texts are held before it as the program's strings).
void BM_HugeRecordStore(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    state.SetLabel(engineName(server));
    const qint64 chars = hugeValueBytes();
    QTemporaryDir tmp;
    const QString base = newBase(server, tmp);
    orvex::Session session(QStringLiteral("huge-store"));
    session.open();
    orvex::Table t(session);
    t.setDatabaseName(base);
    t.setTableName(QStringLiteral("ot_klient.DB"));
    t.Open();
    double postX = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.Insert();
        for (const char* f : {"NrAvto", "Injector", "Car", "Odometr", "Comment"})
            t.FieldByName(QLatin1String(f)).setAsString(QString(chars, QLatin1Char(f[0])));
        resetPeakRss();
        const qint64 before = peakRss();
        state.ResumeTiming();
        t.Post();
        state.PauseTiming();
        postX = std::max(postX, double(peakRss() - before) / double(chars * 5));
        state.ResumeTiming();
    }
    if (t.recordCount() != int(state.iterations()))
        state.SkipWithError("the records were not stored");
    state.counters["field_MB"] = double(chars) / (1024 * 1024);
    state.counters["post_peak_x"] = postX;
}
BENCHMARK(BM_HugeRecordStore)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Importing an etalon whose photo is ORVEX_BENCH_TEXT_MB MiB (20 unless set), with the longest
// comment an import takes (Cyrillic), from another folder base: import_peak_x is how far the
// peak resident size rose during the import (reading the source included), as a multiple of
// the two values' size.
void BM_HugeEtalonImport(benchmark::State& state)
{
    const bool server = state.range(0) != 0;
    state.SetLabel(engineName(server));
    const qint64 bytes = hugeValueBytes();
    constexpr qint64 CommentChars = 65536; // two bytes each in UTF-8, as in the program's strings
    QTemporaryDir tmp;
    const QString other = tmp.filePath(QStringLiteral("other"));
    orvex::createBase(other);
    {
        orvex::Session session(QStringLiteral("huge-etalon-source"));
        session.open();
        orvex::Table t(session);
        t.setDatabaseName(other);
        t.setTableName(QStringLiteral("ot_etalon.db"));
        t.Open();
        t.Insert();
        t.FieldByName(QStringLiteral("Injector")).setAsString(QStringLiteral("Bosch 0 280 158"));
        t.FieldByName(QStringLiteral("Comment")).setAsString(QString(CommentChars, u'ж'));
        t.FieldByName(QStringLiteral("Photo")).setAsBytes(QByteArray(bytes, 'j'));
        t.Post();
        t.Close();
        session.close();
    }
    const QString base = newBase(server, tmp);
    double importX = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tables = std::make_unique<orvex::Tables>(base);
        tables->openAll();
        resetPeakRss();
        const qint64 before = peakRss();
        state.ResumeTiming();
        int appended = 0;
        try {
            appended
                = orvex::EtalonImport::importAll(*tables, other + QStringLiteral("/ot_etalon.db"));
        } catch (const orvex::TableError& e) {
            state.SkipWithError(e.what());
        }
        state.PauseTiming();
        importX = std::max(importX, double(peakRss() - before) / double(bytes + CommentChars * 2));
        if (appended != 1)
            state.SkipWithError("the etalon was not appended");
        state.ResumeTiming();
    }
    state.counters["value_MB"] = double(bytes) / (1024 * 1024);
    state.counters["import_peak_x"] = importX;
}
BENCHMARK(BM_HugeEtalonImport)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    OwnCluster cluster(QStringLiteral("orvex-bench"));
    g_cluster = &cluster;
    if (const QString failed = cluster.start(); !failed.isEmpty()) {
        std::fprintf(
            stderr, "bench_server_base: the server did not start: %s\n", qPrintable(failed));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_searchBases.clear();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
    cluster.stop();
    return 0;
}
