// Storing and reading back a client's 36 curves, opening a large client table, and the
// grid's window reads. The data folder is a temporary one on the disk of the temp folder.
#include "base/BaseFormat.h"
#include "base/CreateBase.h"
#include "store/Field.h"
#include "store/GraphBlob.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableModel.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Gives 18 names, DataTx1 to DataTx6, then the Gb and Cl groups. Each name stands for an x and a y
// curve, which makes the 36. The list is built once, so later calls add no string building to the
// timings.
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

// Member order matters: destruction runs backwards, so the table goes before the session it refers
// to, and the folder goes last. The table is named but left closed, so a benchmark can fill the
// file first or time the opening itself.
struct Base
{
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/base");
    orvex::Session session;
    orvex::Table table {session};

    Base()
    {
        orvex::createBase(dir);
        session.open();
        table.setDatabaseName(dir);
        table.setTableName(QStringLiteral("ot_klient.DB"));
    }
};

// Needs an open table with a current record. All 18 writes share one Edit and Post, so a call
// costs a single post.
void storeCurves(orvex::Table& t, const std::vector<double>& x, const std::vector<double>& y)
{
    t.Edit();
    for (const QString& name : curveNames())
        orvex::GraphBlob::write(t, name, x, y);
    t.Post();
}

void BM_StoreClientCurves(benchmark::State& state)
{
    Base b;
    b.table.Open();
    b.table.Insert();
    b.table.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
    // The record must exist before the loop, because storeCurves edits the current record; every
    // pass then overwrites this same one.
    b.table.Post();
    std::vector<double> x(1000), y(1000);
    for (int i = 0; i < 1000; ++i) {
        x[i] = i * 0.01;
        y[i] = i * 0.02;
    }
    for (auto _ : state)
        storeCurves(b.table, x, y);
}
BENCHMARK(BM_StoreClientCurves)->Unit(benchmark::kMillisecond);

void BM_ReadClientCurves(benchmark::State& state)
{
    Base b;
    b.table.Open();
    std::vector<double> x(1000), y(1000);
    for (int r = 0; r < 2; ++r) {
        b.table.Insert();
        b.table.Post();
        storeCurves(b.table, x, y);
    }
    // 3 - recNo swaps between 1 and 2, the two records made above; the first pass goes to 2.
    int recNo = 1;
    for (auto _ : state) {
        // Moving to the other record drops the row buffer, so every pass reads the file.
        recNo = 3 - recNo;
        b.table.setRecNo(recNo);
        for (const QString& name : curveNames())
            benchmark::DoNotOptimize(orvex::GraphBlob::read(b.table, name));
    }
}
BENCHMARK(BM_ReadClientCurves)->Unit(benchmark::kMillisecond);

// Inserts directly through SQL, without the table layer. The file and its ot_klient table must
// already exist, which Base sees to, and both callers fill it before opening their table.
void fillClients(const QString& path, int count)
{
    const QString name = QStringLiteral("fill");
    {
        // The connection and query live in this inner block because Qt requires that no object
        // still uses a connection when removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        // One transaction covers all rows; otherwise SQLite would commit each insert separately.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO ot_klient (NrAvto, Car, Injector, Date, DataTx1_X, DataTx1_Y) "
            "VALUES (?, ?, ?, ?, ?, ?)"));
        // As large as 1,000 doubles. Two per row over 50,000 rows make about 800 MB of curve data.
        const QByteArray curve(8000, '\x01');
        for (int i = 0; i < count; ++i) {
            // Values bind by position, in the order of the column list above.
            q.addBindValue(QStringLiteral("A%1BC").arg(i));
            q.addBindValue(QStringLiteral("Lada Vesta"));
            q.addBindValue(QStringLiteral("Bosch 0280158"));
            q.addBindValue(QStringLiteral("2024-03-05T07:08:09"));
            q.addBindValue(curve);
            q.addBindValue(curve);
            q.exec();
        }
        q.finish();
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Start-up: open 50,000 client records (each with one curve) and show the first one.
void BM_OpenClientTable50k(benchmark::State& state)
{
    Base b;
    fillClients(b.dir + QStringLiteral("/ot_klient.DB"), 50000);
    for (auto _ : state) {
        b.table.Open();
        benchmark::DoNotOptimize(b.table.FieldByName(QStringLiteral("NrAvto")).AsString());
        // Closing lets the next pass open the table afresh; its cost is part of the measured time.
        b.table.Close();
    }
}
BENCHMARK(BM_OpenClientTable50k)->Unit(benchmark::kMillisecond);

// Start-up: the base's format read before the tables open (every table file's mark), on the
// same 50,000-client base.
void BM_BaseFormat50k(benchmark::State& state)
{
    Base b;
    fillClients(b.dir + QStringLiteral("/ot_klient.DB"), 50000);
    for (auto _ : state)
        benchmark::DoNotOptimize(orvex::BaseFormat::read(b.dir).oldest);
}
BENCHMARK(BM_BaseFormat50k)->Unit(benchmark::kMillisecond);

// One screenful of the client grid at a far position: a window read of five columns.
void BM_GridWindow50k(benchmark::State& state)
{
    Base b;
    fillClients(b.dir + QStringLiteral("/ot_klient.DB"), 50000);
    b.table.Open();
    int first = 0;
    for (auto _ : state) {
        // A new model each pass starts without rows kept from the last window.
        orvex::TableModel model(b.table,
            {QStringLiteral("NrAvto"), QStringLiteral("Injector"), QStringLiteral("Car"),
                QStringLiteral("Odometr"), QStringLiteral("Date")});
        // Jumps far enough that successive windows do not overlap: 7919, 15838, and after 47514 it
        // wraps to 5533. The start stays below 49900, so the 30 rows end at 49928 at most, within
        // the table.
        first = (first + 7919) % 49900;
        for (int r = first; r < first + 30; ++r)
            for (int c = 0; c < 5; ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c)));
    }
}
BENCHMARK(BM_GridWindow50k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
