// Importing another installation's 1,000 etalons, each with both curves (2 x 2 x 2500 doubles)
// and a 200 KB photo, into a fresh base: every record a synced post, as the menu command does.
// The sources, one of each format, are built once in a temporary folder. And the same file
// again, when every etalon is there already.
#include "../../tests/paradox/ParadoxWriter.h"
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "etalons/EtalonImport.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

namespace {

// Enters the result three times: as the record count of both source files, as the total each
// import is checked against, and as the items per iteration in the reported rate.
constexpr int EtalonCount = 1000;
constexpr int CurvePoints = 2500;
constexpr int PhotoBytes = 200 * 1024;

// Packs the points as raw 8-byte doubles in the machine's own byte order. With seed 3, point 2 is
// 3 + 2 * 0.01 = 3.02 and fills bytes 16 to 23; the whole array is 20,000 bytes.
QByteArray curve(double seed)
{
    QByteArray bytes(CurvePoints * 8, '\0');
    for (int i = 0; i < CurvePoints; ++i) {
        const double v = seed + i * 0.01;
        std::memcpy(bytes.data() + i * 8, &v, 8);
    }
    return bytes;
}

// Owns the temporary folder that both paths point into, so the paths are good only as long as this
// object lives.
struct Sources
{
    QTemporaryDir tmp;
    QString sqlite;
    QString paradox;

    Sources()
    {
        const QByteArray photo(PhotoBytes, 'j');
        const QString other = tmp.path() + QStringLiteral("/other");
        // The block ends the table and then its session before the constructor goes on, so the
        // finished file is not held open here when a benchmark imports from it.
        orvex::createBase(other);
        {
            orvex::Session session(QStringLiteral("other"));
            session.open();
            orvex::Table t(session);
            t.setDatabaseName(other);
            t.setTableName(QStringLiteral("ot_etalon.db"));
            t.Open();
            for (int i = 0; i < EtalonCount; ++i) {
                t.Insert();
                t.FieldByName(QStringLiteral("Injector"))
                    .setAsString(QStringLiteral("Bosch %1").arg(i));
                t.FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Лада Веста"));
                t.FieldByName(QStringLiteral("Rx")).setAsFloat(12.5);
                // One array serves all four fields, and the seed is the record number, so curves
                // differ between etalons but not within one.
                for (const char* name : {"DataTx_X", "DataTx_Y", "DataGb_X", "DataGb_Y"})
                    t.FieldByName(QString::fromLatin1(name)).setAsBytes(curve(i));
                t.FieldByName(QStringLiteral("Photo")).setAsBytes(photo);
                t.Post();
            }
            t.Close();
            session.close();
        }
        sqlite = other + QStringLiteral("/ot_etalon.db");

        // The values passed to addRecord follow this column order, so a column added or moved here
        // needs the same change there.
        orvex::test::ParadoxWriter w(
            {{"Nr", '+', 0}, {"Injector", 'A', 40}, {"Car", 'A', 40}, {"Engine", 'A', 30},
                {"Date", '@', 0}, {"Comment", 'M', 20}, {"Lx", 'A', 20}, {"InjType", 'S', 0},
                {"Rx", 'N', 0}, {"TmGB", 'N', 0}, {"DataTx_X", 'B', 20}, {"DataTx_Y", 'B', 20},
                {"DataGb_X", 'B', 20}, {"DataGb_Y", 'B', 20}, {"Photo", 'B', 20}});
        for (int i = 0; i < EtalonCount; ++i) {
            const QByteArray c = curve(i);
            w.addRecord({i + 1, QStringLiteral("Bosch %1").arg(i), QStringLiteral("Лада Веста"),
                QStringLiteral("ВАЗ"), QDateTime(QDate(2020, 1, 1), QTime(12, 0)),
                QStringLiteral("Эталон"), QStringLiteral("1"), 1, 12.5, 0.0, c, c, c, c, photo});
        }
        // Both sources carry the same file name; the SQLite one lies in the "other" subfolder, so
        // neither overwrites the other.
        paradox = tmp.path() + QStringLiteral("/ot_etalon.db");
        w.write(paradox, tmp.path() + QStringLiteral("/ot_etalon.mb"));
    }

    static Sources& instance()
    {
        // Built on the first call and shared by both benchmarks, which call it ahead of their
        // loops to keep the building out of the measured time.
        static Sources sources;
        return sources;
    }
};

void BM_ImportEtalons(benchmark::State& state)
{
    Sources& sources = Sources::instance();
    const QString& path = state.range(0) == 0 ? sources.sqlite : sources.paradox;
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer, like the tables below, so that both can be destroyed while the clock is
        // stopped rather than at the closing brace, after timing has resumed.
        auto tmp = std::make_unique<QTemporaryDir>();
        const QString dir = tmp->path() + QStringLiteral("/base");
        orvex::createBase(dir);
        auto tables = std::make_unique<orvex::Tables>(dir);
        tables->openAll();
        state.ResumeTiming();

        const int appended = orvex::EtalonImport::importAll(*tables, path);

        state.PauseTiming();
        if (appended != EtalonCount)
            state.SkipWithError("not every etalon was appended");
        // The tables go before the folder, since their files lie in it.
        tables.reset();
        tmp.reset();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 0 ? "SQLite source" : "Paradox source");
    state.SetItemsProcessed(state.iterations() * EtalonCount);
}
BENCHMARK(BM_ImportEtalons)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same file a second time: every etalon is there already, its curves and photo compared
// with the stored ones, and nothing is appended.
void BM_ImportEtalonsAgain(benchmark::State& state)
{
    Sources& sources = Sources::instance();
    for (auto _ : state) {
        state.PauseTiming();
        auto tmp = std::make_unique<QTemporaryDir>();
        const QString dir = tmp->path() + QStringLiteral("/base");
        orvex::createBase(dir);
        auto tables = std::make_unique<orvex::Tables>(dir);
        tables->openAll();
        // This untimed pass fills the base. Its count is not looked at here, but an etalon it
        // missed would be appended by the timed pass and trip the check below.
        orvex::EtalonImport::importAll(*tables, sources.sqlite);
        state.ResumeTiming();

        int skipped = 0;
        const int appended
            = orvex::EtalonImport::importAll(*tables, sources.sqlite, {}, nullptr, &skipped);

        state.PauseTiming();
        if (appended != 0 || skipped != EtalonCount)
            state.SkipWithError("an etalon already there was appended");
        tables.reset();
        tmp.reset();
        state.ResumeTiming();
    }
    state.SetLabel("SQLite source, all there already");
    state.SetItemsProcessed(state.iterations() * EtalonCount);
}
// The count is fixed because each pass also pays for an untimed base and a full first import.
BENCHMARK(BM_ImportEtalonsAgain)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
