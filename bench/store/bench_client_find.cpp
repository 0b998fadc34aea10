// The client search at 500,000 clients (ORVEX_BENCH_CLIENTS to change it): one keystroke's query
// and the cursor's filter, a car's earlier visits, making the index for an older base, and the
// base's size with and without the index. The base is built once, in a temporary folder; the
// keystroke's growth (SearchKeystrokeScale) has bases of 5,000, 50,000 and 500,000 clients.
#include "base/CreateBase.h"
#include "clients/ClientFind.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableModel.h"
#include "store/TableSql.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace {

int clientCount()
{
    const QByteArray env = qgetenv("ORVEX_BENCH_CLIENTS");
    return env.isEmpty() ? 500000 : env.toInt();
}

const QString PlateLetters = QStringLiteral("АВЕКМНОРСТУХ");
const QStringList Cars = {"Lada Vesta", "Kia Rio", "Hyundai Solaris", "VW Polo", "Gazelle",
    "Renault Logan", "Skoda Octavia", "Toyota Corolla", "Форд Фокус", "УАЗ Патриот"};
const QStringList Injectors = {"Bosch 0280158", "Siemens Deka", "Valtek Type 30", "Rail Horizon",
    "Denso 297500", "Magneti Marelli"};
const QStringList Comments = {"Чистка, замена фильтров", "Течь форсунки", "Плохой распыл",
    "Повторная чистка", "Замена уплотнений", "", "", "Клиент просил позвонить"};

// `curvePoints` points of the six Tx curves per client (0: no curves at all, the case where
// the index weighs most against the records).
void fill(const QString& folder, int clients, int curvePoints)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    {
        db.setDatabaseName(folder + QStringLiteral("/ot_klient.DB"));
        db.open();
        QSqlQuery q(db);
        QString columns = QStringLiteral("NrAvto,Car,Injector,Odometr,Date,Comment,PhA_1,PhB_1");
        QString marks = QStringLiteral("?,?,?,?,?,?,?,?");
        for (int k = 1; curvePoints > 0 && k <= 6; ++k) {
            columns += QStringLiteral(",DataTx%1_X,DataTx%1_Y").arg(k);
            marks += QStringLiteral(",?,?");
        }
        q.prepare(QStringLiteral("INSERT INTO ot_klient (%1) VALUES (%2)").arg(columns, marks));
        std::mt19937 rnd(7);
        const QByteArray curve(curvePoints * 8, '\x3f');
        const QDateTime start(QDate(2019, 1, 1), QTime(9, 0));
        db.transaction();
        for (int i = 0; i < clients; ++i) {
            // Some 60,000 cars, each coming back now and then.
            const int car = int(rnd() % 60000);
            QString plate;
            plate += PlateLetters[car % 12];
            plate += QStringLiteral("%1").arg(car % 1000, 3, 10, QLatin1Char('0'));
            plate += PlateLetters[(car / 12) % 12];
            plate += PlateLetters[(car / 144) % 12];
            plate += QString::number(77 + car % 3);
            q.addBindValue(plate);
            q.addBindValue(Cars[car % Cars.size()]);
            q.addBindValue(Injectors[car % Injectors.size()]);
            q.addBindValue(QString::number(20000 + i % 90000));
            q.addBindValue(start.addSecs(qint64(i) * 300).toString(Qt::ISODate));
            q.addBindValue(Comments[int(rnd() % Comments.size())]);
            q.addBindValue(100 + int(rnd() % 80));
            q.addBindValue(100 + int(rnd() % 80));
            for (int k = 1; curvePoints > 0 && k <= 6; ++k) {
                q.addBindValue(curve);
                q.addBindValue(curve);
            }
            q.exec();
        }
        db.commit();
        q.finish();
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

struct Base
{
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/base");
    orvex::Session session;
    orvex::Table table {session};
    orvex::Table cars {session};
    std::unique_ptr<orvex::TableModel> model;

    explicit Base(int clients, int curvePoints = 0)
        : session(QStringLiteral("Bench%1_%2").arg(clients).arg(curvePoints))
    {
        QElapsedTimer clock;
        clock.start();
        orvex::createBase(dir, {{}, [&](const QString& f) { fill(f, clients, curvePoints); }});
        std::fprintf(stderr, "base of %d clients made in %lld ms\n", clients,
            static_cast<long long>(clock.elapsed()));
        session.open();
        table.setDatabaseName(dir);
        table.setTableName(QStringLiteral("ot_klient.DB"));
        table.Open();
        cars.setDatabaseName(dir);
        cars.setTableName(QStringLiteral("ot_car.DB"));
        cars.Open();
        if (cars.recordCount() == 0) {
            cars.Insert();
            cars.fields(0).setAsString(QStringLiteral("Lada"));
            cars.Post();
        }
        // The grid's model resets on every filter, as on the client tab.
        model = std::make_unique<orvex::TableModel>(
            table, QStringList {"NrAvto", "Injector", "Car", "Odometr", "Date"});
        clientsMade = table.recordCount();
        wanted = clients;
    }
    int clientsMade = 0;
    int wanted = 0;
    // False, and the benchmark skipped with the reason, when the base is not what it claims.
    bool made(benchmark::State& state) const
    {
        if (clientsMade == wanted)
            return true;
        state.SkipWithError("the clients were not filled");
        return false;
    }
};

Base& bigBase()
{
    static Base base(clientCount());
    return base;
}

const char* const Typed[] = {"к", "к1", "к12", "к123", "к123ас", "чистка", "форд", "Bosch"};

void BM_SearchKeystroke(benchmark::State& state)
{
    Base& b = bigBase();
    if (!b.made(state))
        return;
    orvex::ClientFind find(b.table);
    const QString text = QString::fromUtf8(Typed[state.range(0)]);
    state.SetLabel(Typed[state.range(0)]);
    // The keys are read once, before the first keystroke (BM_FirstKeystroke).
    find.rowIds({text});
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<qint64> ids = find.rowIds({text});
        found = ids.size();
        b.table.setRowFilter(ids);
        benchmark::DoNotOptimize(b.model->rowCount());
    }
    state.counters["found"] = double(found);
    b.table.clearRowFilter();
}
BENCHMARK(BM_SearchKeystroke)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The first keystroke after a record was stored: 0 a change of the mileage (its key stays),
// 1 a change of the plate (its key changes), 2 a post of another table.
void BM_SearchAfterPost(benchmark::State& state)
{
    Base& b = bigBase();
    if (!b.made(state))
        return;
    orvex::ClientFind find(b.table);
    find.rowIds({QStringLiteral("к1")});
    const int kind = int(state.range(0));
    state.SetLabel(kind == 0 ? "mileage" : kind == 1 ? "plate" : "other table");
    b.table.setRecNo(1);
    int odometer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orvex::Table& t = kind == 2 ? b.cars : b.table;
        t.Edit();
        const int n = ++odometer;
        if (kind == 0)
            t.FieldByName(QStringLiteral("Odometr")).setAsString(QString::number(n));
        else if (kind == 1)
            t.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("К1%1").arg(n));
        else
            t.fields(0).setAsString(QStringLiteral("Lada %1").arg(n));
        state.ResumeTiming();
        t.Post();
        benchmark::DoNotOptimize(find.rowIds({QStringLiteral("к1")}).size());
    }
    state.counters["whole_reads"] = double(find.wholeReads());
}
BENCHMARK(BM_SearchAfterPost)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The first keystroke after the table opened: the keys read aside on their thread (the time
// between the opening and the operator's first key), then the keystroke; and the read aside
// itself, off the GUI thread.
void BM_FirstKeystroke(benchmark::State& state)
{
    Base& b = bigBase();
    if (!b.made(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        orvex::ClientFind find(b.table);
        find.loadKeysAside();
        find.takeKeys();
        state.ResumeTiming();
        benchmark::DoNotOptimize(find.rowIds({QStringLiteral("к")}).size());
    }
}
BENCHMARK(BM_FirstKeystroke)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_KeysReadAside(benchmark::State& state)
{
    Base& b = bigBase();
    if (!b.made(state))
        return;
    for (auto _ : state) {
        orvex::ClientFind find(b.table);
        find.loadKeysAside();
        find.takeKeys();
        benchmark::DoNotOptimize(find.keysLoaded());
    }
}
BENCHMARK(BM_KeysReadAside)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SearchDateRange(benchmark::State& state)
{
    Base& b = bigBase();
    if (!b.made(state))
        return;
    orvex::ClientFind find(b.table);
    find.rowIds({});
    for (auto _ : state) {
        b.table.setRowFilter(
            find.rowIds({QStringLiteral("к12"), QDate(2020, 1, 1), QDate(2020, 12, 31)}));
        benchmark::DoNotOptimize(b.table.recordCount());
    }
    b.table.clearRowFilter();
}
BENCHMARK(BM_SearchDateRange)->Unit(benchmark::kMillisecond);

// Back from a search to all records, the grid's model reset with it. Setting the filter is
// paused; a fixed count of rounds, since each paused step costs far more than the timed one and
// the library's own count would never end.
void BM_ClearFilter(benchmark::State& state)
{
    Base& b = bigBase();
    if (!b.made(state))
        return;
    orvex::ClientFind find(b.table);
    const std::vector<qint64> ids = find.rowIds({QStringLiteral("к1")});
    if (ids.empty()) {
        state.SkipWithError("the search found nothing to filter by");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        b.table.setRowFilter(ids);
        state.ResumeTiming();
        b.table.clearRowFilter();
        benchmark::DoNotOptimize(b.model->rowCount());
    }
}
BENCHMARK(BM_ClearFilter)->Iterations(50)->Unit(benchmark::kMillisecond);

// One keystroke at 5,000, 50,000 and 500,000 clients (bases of their own, as the 500,000 one):
// how it grows with the base. The keys are read before.
void BM_SearchKeystrokeScale(benchmark::State& state)
{
    static std::map<int, std::unique_ptr<Base>> bases;
    const int clients = int(state.range(0));
    std::unique_ptr<Base>& own = bases[clients];
    if (!own && clients != clientCount())
        own = std::make_unique<Base>(clients);
    Base* b = own ? own.get() : &bigBase();
    if (b->table.recordCount() != clients) {
        state.SkipWithError("the base was not filled");
        return;
    }
    orvex::ClientFind find(b->table);
    const QString text = QString::fromUtf8(Typed[state.range(1)]);
    state.SetLabel(Typed[state.range(1)]);
    find.rowIds({text});
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<qint64> ids = find.rowIds({text});
        found = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_SearchKeystrokeScale)
    ->ArgsProduct({{5000, 50000, 500000}, {2, 4, 5, 7}})
    ->Unit(benchmark::kMillisecond);

void BM_EarlierVisits(benchmark::State& state)
{
    Base& b = bigBase();
    if (!b.made(state))
        return;
    orvex::ClientFind find(b.table);
    b.table.setRecNo(b.table.recordCount());
    size_t visits = 0;
    for (auto _ : state) {
        visits = find.earlierVisits().size();
        benchmark::DoNotOptimize(find.earlierVisitCount());
    }
    state.counters["visits"] = double(visits);
}
BENCHMARK(BM_EarlierVisits)->Unit(benchmark::kMillisecond);

qint64 indexBytes(orvex::Table& t)
{
    QSqlQuery q(t.session().database());
    const QString schema = orvex::TableSql(t).name(QStringLiteral("x")).section(u'.', 0, 0);
    q.exec(QStringLiteral("SELECT sum(pgsize) FROM dbstat(%1) WHERE name LIKE "
                          "'ot_klient_find%'")
               .arg(QLatin1Char('\'') + schema + QLatin1Char('\'')));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// The size the index adds, against the records, with and without curves; and the time an older
// base of that many clients takes to get its index on its first writable open.
void BM_IndexSize(benchmark::State& state)
{
    const int clients = int(state.range(0));
    const int points = int(state.range(1));
    Base b(clients, points);
    if (!b.made(state))
        return;
    QSqlQuery q(b.session.database());
    const QString schema = orvex::TableSql(b.table).name(QStringLiteral("x")).section(u'.', 0, 0);
    for (const char* name :
        {"ot_klient_find_insert", "ot_klient_find_update", "ot_klient_find_delete"})
        q.exec(
            QStringLiteral("DROP TRIGGER ") + orvex::TableSql(b.table).name(QLatin1String(name)));
    for (auto _ : state) {
        state.PauseTiming();
        q.exec(QStringLiteral("DROP TABLE IF EXISTS ")
            + orvex::TableSql(b.table).name("ot_klient_find"));
        state.ResumeTiming();
        orvex::ClientFind(b.table).ensureIndex();
    }
    const qint64 index = indexBytes(b.table);
    q.exec(QStringLiteral("PRAGMA %1.wal_checkpoint(TRUNCATE)").arg(schema));
    const qint64 file = QFileInfo(b.dir + QStringLiteral("/ot_klient.DB")).size();
    state.counters["index_MB"] = double(index) / 1e6;
    state.counters["base_MB"] = double(file) / 1e6;
    state.counters["with/without"] = double(file) / double(file - index);
}
BENCHMARK(BM_IndexSize)
    ->Args({50000, 0})
    ->Args({50000, 25})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
