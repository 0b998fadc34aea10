// Showing a record whose text fields hold 200 MB each (a damaged or hostile base): moving to it on
// the client tab (grid, memo, flow grid, captions, painted) and on the etalon tab (grid, memo,
// edit field, label, painted). ORVEX_BENCH_TEXT_MB sets the size of each field (default 200).
// The base is written by SQLite itself, so building it costs no memory here.
#include "base/CreateBase.h"
#include "clients/PastDatePermission.h"
#include "clients/ui/ClientTab.h"
#include "etalons/EtalonSelection.h"
#include "etalons/ui/EtalonTab.h"
#include "measure/MeasurementStore.h"
#include "store/Session.h"
#include "store/Table.h"
#include "widgets/BatchDialogs.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

qint64 fieldMegabytes()
{
    const int mb = qEnvironmentVariableIntValue("ORVEX_BENCH_TEXT_MB");
    return mb > 0 ? mb : 200;
}

// One ordinary record, then one whose text fields are each `mb` MB of letters.
void fill(const QString& file, const char* table, const QStringList& fields, qint64 mb)
{
    const QString name = QStringLiteral("bench-long-texts");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        const QString t = QString::fromLatin1(table);
        q.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES ('%3')")
                   .arg(t, fields.first(), QStringLiteral("ordinary")));
        QStringList huge;
        for (const QString& f : fields)
            huge << QStringLiteral("replace(hex(zeroblob(%1)),'0','a')").arg(mb * 1024 * 1024 / 2);
        q.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(t, fields.join(u','), huge.join(u',')));
    }
    QSqlDatabase::removeDatabase(name);
}

struct Base
{
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/base");
    orvex::Session session;
    orvex::Table clients {session};
    orvex::Table etalons {session};
    orvex::MeasurementStore store;
    orvex::PastDatePermission pastDates;
    orvex::ClientEditable editable;
    orvex::BatchDialogs dialogs;
    orvex::FlowGrid flow;
    orvex::ClientFind find {clients};
    std::unique_ptr<orvex::ClientTab> clientTab;
    std::unique_ptr<orvex::EtalonSelection> etalonSelection;
    std::unique_ptr<orvex::EtalonTab> etalonTab;
    QString previousDir = QDir::currentPath();

    Base()
    {
        QDir::setCurrent(tmp.path()); // pic1.jpg
        orvex::createBase(dir);
        const qint64 mb = fieldMegabytes();
        fill(dir + QStringLiteral("/ot_klient.DB"), "ot_klient",
            {QStringLiteral("NrAvto"), QStringLiteral("Injector"), QStringLiteral("Car"),
                QStringLiteral("Odometr"), QStringLiteral("Comment")},
            mb);
        fill(dir + QStringLiteral("/ot_etalon.db"), "ot_etalon",
            {QStringLiteral("Injector"), QStringLiteral("Car"), QStringLiteral("Engine"),
                QStringLiteral("Comment"), QStringLiteral("Lx")},
            mb);
        session.open();
        for (auto [t, file] : {std::pair {&clients, "ot_klient.DB"}, {&etalons, "ot_etalon.db"}}) {
            t->setDatabaseName(dir);
            t->setTableName(QString::fromLatin1(file));
            t->Open();
        }
        clientTab = std::make_unique<orvex::ClientTab>(
            clients, store, pastDates, dialogs, flow, find, editable);
        clientTab->resize(787, 520);
        clientTab->setStarted();
        etalonSelection = std::make_unique<orvex::EtalonSelection>(etalons);
        etalonTab = std::make_unique<orvex::EtalonTab>(etalons, *etalonSelection, dialogs);
        etalonTab->resize(787, 520);
        etalonSelection->setStarted();
    }
    ~Base()
    {
        clientTab.reset();
        etalonTab.reset();
        QDir::setCurrent(previousDir);
    }
};

Base& base()
{
    static Base b;
    return b;
}

// Each iteration moves to the huge record, shows it (painted) and moves back.
template <class Tab> void showHugeRecord(benchmark::State& state, orvex::Table& t, Tab& tab)
{
    for (auto _ : state) {
        t.setRecNo(2);
        benchmark::DoNotOptimize(tab.grab());
        t.setRecNo(1);
    }
    state.counters["field_MB"] = double(fieldMegabytes());
}

void BM_ClientTabShowsHugeRecord(benchmark::State& state)
{
    showHugeRecord(state, base().clients, *base().clientTab);
}
BENCHMARK(BM_ClientTabShowsHugeRecord)->Unit(benchmark::kMillisecond);

void BM_EtalonTabShowsHugeRecord(benchmark::State& state)
{
    showHugeRecord(state, base().etalons, *base().etalonTab);
}
BENCHMARK(BM_EtalonTabShowsHugeRecord)->Unit(benchmark::kMillisecond);

} // namespace
