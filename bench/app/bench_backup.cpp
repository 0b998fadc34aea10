// A copy of a large base: 5,000 clients with every curve (per channel Tx 100, Gb 2,000 and Cl
// 250 points: about 1.1 GB). The base is made once per run in the temp folder's disk.
// BM_BackupLargeBase: copy_s, the whole copy (online backup of the six tables and the integrity
// check of each copy; target under 10 s), base_mb.
// BM_BackupBesideLiveStand/page: the same copy on the worker thread while the simulated stand
// streams at full rate into the terminal tab (LiveStandRig.h): longest_event_ms, the longest
// event the GUI thread handled meanwhile (target under 5 ms), longest_stall_ms as the heartbeat
// saw it, copy_s, and completed = analysed oscillograms.

#include "EventClock.h"
#include "LiveStandRig.h"
#include "backup/BackupWorker.h"
#include "backup/BaseCopy.h"
#include "base/CreateBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>

using namespace orvex;
using namespace orvex::bench;

namespace {

constexpr int Clients = 5000;

QByteArray doubles(int n, double scale)
{
    QByteArray b(n * 8, '\0');
    for (int i = 0; i < n; ++i) {
        const double v = scale * std::sin(i * 0.01) + i;
        std::memcpy(b.data() + i * 8, &v, 8);
    }
    return b;
}

struct LargeBase
{
    QTemporaryDir tmp;
    QString dir = tmp.filePath(QStringLiteral("base"));
    qint64 bytes = 0;

    LargeBase()
    {
        createBase(dir);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "large");
            db.setDatabaseName(QDir(dir).filePath(QStringLiteral("ot_klient.DB")));
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            db.transaction();
            QStringList columns {QStringLiteral("NrAvto")};
            const std::pair<const char*, int> modes[] = {{"Tx", 100}, {"Gb", 2000}, {"Cl", 250}};
            for (auto [mode, points] : modes)
                for (const char* axis : {"X", "Y"})
                    for (int k = 1; k <= 6; ++k)
                        columns << QStringLiteral("Data%1%2_%3")
                                       .arg(QLatin1String(mode))
                                       .arg(k)
                                       .arg(QLatin1String(axis));
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            q.prepare(QStringLiteral("INSERT INTO ot_klient (%1) VALUES (%2)")
                          .arg(columns.join(u','), marks.join(u',')));
            std::vector<QByteArray> curves;
            for (auto [mode, points] : modes)
                for (int axis = 0; axis < 2; ++axis)
                    for (int k = 1; k <= 6; ++k)
                        curves.push_back(doubles(points, k + axis));
            for (int i = 0; i < Clients; ++i) {
                q.bindValue(0, QStringLiteral("А%1ВС77").arg(i));
                for (std::size_t c = 0; c < curves.size(); ++c)
                    q.bindValue(int(c + 1), curves[c]);
                if (!q.exec())
                    qFatal("%s", qPrintable(q.lastError().text()));
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase("large");
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files))
            bytes += f.size();
    }
};

LargeBase& largeBase()
{
    static LargeBase base;
    return base;
}

void BM_BackupLargeBase(benchmark::State& state)
{
    LargeBase& base = largeBase();
    double seconds = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        QElapsedTimer clock;
        clock.start();
        BaseCopy::copyBase(base.dir, out.filePath(QStringLiteral("copy")));
        seconds = clock.nsecsElapsed() / 1e9;
    }
    state.counters["copy_s"] = seconds;
    state.counters["base_mb"] = base.bytes / 1e6;
}
BENCHMARK(BM_BackupLargeBase)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BackupBesideLiveStand(benchmark::State& state)
{
    const int page = int(state.range(0));
    LargeBase& base = largeBase();
    Rig rig({.stand = {.dataPerDisplay = 1000}});
    BackupWorker worker;
    Stalls stalls;
    double seconds = 0;
    for (auto _ : state) {
        // The benchmark's own top level, not a handler: it may run the event loop.
        while (!rig.session.hasDevice() || rig.store->LcdLines[1].trimmed().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        rig.keypad.ModeClick(page);
        runMeasuringStalls(1000);
        QTemporaryDir out;
        QString error;
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        resetLongestEvent();
        worker.run([&] { BaseCopy::copyBase(base.dir, out.filePath(QStringLiteral("copy"))); },
            [&](const QString& e) {
                error = e;
                done = true;
            });
        stalls = runMeasuringStalls(120000, [&] { return done; });
        seconds = clock.nsecsElapsed() / 1e9;
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
    }
    state.counters["longest_event_ms"] = longestEventNs() / 1e6;
    state.counters["longest_stall_ms"] = stalls.longestNs / 1e6;
    state.counters["stalls_over_5ms"] = stalls.over5ms;
    state.counters["copy_s"] = seconds;
    state.counters["completed"] = double(rig.store->CompletedOscillograms);
    state.counters["analysed"] = double(rig.store->AnalysedOscillograms);
}
BENCHMARK(BM_BackupBesideLiveStand)
    ->ArgName("page")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
