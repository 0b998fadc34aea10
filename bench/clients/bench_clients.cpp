// The client tab's work on a base of 50,000 clients: what follows moving to another record (the
// flow grid filled and checked), the flow grid's marks at every key typed into a cell, and
// storing the graphs of all three modes into a record.
// The base is built once, with the table layer, in a temporary folder.
#include "base/CreateBase.h"
#include "clients/FlowGrid.h"
#include "clients/GraphStore.h"
#include "measure/MeasurementStore.h"
#include "measure/StandPages.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cmath>
#include <iterator>
#include <memory>

namespace {

constexpr int ClientCount = 50000;

struct Clients
{
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/base");
    orvex::Session session;
    orvex::Table table {session};

    Clients()
    {
        orvex::createBase(dir);
        session.open();
        table.setDatabaseName(dir);
        table.setTableName(QStringLiteral("ot_klient.DB"));
        table.Open();
        for (int i = 0; i < ClientCount; ++i) {
            table.Insert();
            table.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A%1BC").arg(i));
            table.FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Lada Vesta"));
            table.FieldByName(QStringLiteral("Injector"))
                .setAsString(QStringLiteral("Bosch 0280158"));
            table.FieldByName(QStringLiteral("Comment"))
                .setAsString(QStringLiteral("Чистка форсунок, замена фильтров"));
            for (int k = 1; k <= 6; ++k) {
                table.FieldByName(QStringLiteral("PhA_%1").arg(k)).setAsInteger(95 + (i + k) % 13);
                table.FieldByName(QStringLiteral("PhB_%1").arg(k)).setAsInteger(98 + (i * k) % 5);
                table.FieldByName(QStringLiteral("Rx%1").arg(k)).setAsFloat(12.5 + k * 0.1);
            }
            table.Post();
        }
    }

    static Clients& instance()
    {
        static Clients clients;
        return clients;
    }
};

orvex::Series curve(int points, double level)
{
    orvex::Series s;
    for (int i = 0; i < points; ++i)
        s.add(i * 0.01, level + std::sin(i * 0.05));
    return s;
}

// Moving to a record far from the last one, then the flow grid the tab shows for it.
void BM_AfterScroll50k(benchmark::State& state)
{
    orvex::Table& t = Clients::instance().table;
    orvex::FlowGrid grid;
    int recNo = 1;
    for (auto _ : state) {
        recNo = (recNo + 7919) % ClientCount + 1;
        t.setRecNo(recNo);
        grid.fillFrom(t);
        grid.CheckFlowDeviation();
        benchmark::DoNotOptimize(grid.deviation(6, 1));
    }
}
BENCHMARK(BM_AfterScroll50k)->Unit(benchmark::kMillisecond);

// A key typed into «до» 6: the typed text counts, both rows are marked again by the median
// rule. The fixture is checked first: 120 118 95 121 60 119 marks only 3 and 5.
void BM_FlowMarksPerKeystroke(benchmark::State& state)
{
    orvex::FlowGrid grid;
    const int before[] = {120, 118, 95, 121, 60, 119};
    for (int c = 1; c <= 6; ++c) {
        grid.setCell(c, 1, QString::number(before[c - 1]));
        grid.setCell(c, 2, QString::number(118 + c % 3));
    }
    grid.CheckFlowDeviation();
    for (int c = 1; c <= 6; ++c) {
        if (grid.deviation(c, 1) != (c == 3 || c == 5) || grid.deviation(c, 2)) {
            state.SkipWithError("the fixture's marks are not 3 and 5 of «до»");
            return;
        }
    }
    // What the cell holds as each key of "119" and then of "60" is typed.
    const QString typed[] = {QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("119"),
        QStringLiteral("6"), QStringLiteral("60")};
    std::size_t i = 0;
    for (auto _ : state) {
        grid.setTyped(6, 1, typed[i++ % std::size(typed)]);
        grid.CheckFlowDeviation();
        benchmark::DoNotOptimize(grid.deviation(6, 1));
    }
    grid.clearTyped();
}
BENCHMARK(BM_FlowMarksPerKeystroke)->Unit(benchmark::kMicrosecond);

// All three modes with six curves each, the sizes the stand sends, one synced post.
void BM_StoreGraphs50k(benchmark::State& state)
{
    orvex::Table& t = Clients::instance().table;
    auto ms = std::make_unique<orvex::MeasurementStore>();
    ms->ChannelResistance = {12.5f, 12.6f, 12.4f, 12.7f, 12.5f, 12.3f};
    ms->ScopeWindow = 3;
    const struct
    {
        int page;
        int points;
    } modes[] = {{orvex::PageTx, 100}, {orvex::PageGb, 250}, {orvex::PageCl, 2000}};
    for (const auto& m : modes)
        for (int c = 0; c < 6; ++c)
            ms->Snapshots.mutableEntry(m.page)->lines[std::size_t(c)] = curve(m.points, c);
    int recNo = ClientCount / 2;
    for (auto _ : state) {
        // A record of its own each time, so no pass only overwrites the pages of the last.
        recNo = recNo % ClientCount + 1;
        state.PauseTiming();
        t.setRecNo(recNo);
        state.ResumeTiming();
        if (orvex::GraphStore::store(t, *ms, 1) != orvex::GraphStore::Result::Stored)
            state.SkipWithError("nothing stored");
    }
}
BENCHMARK(BM_StoreGraphs50k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
