// Records whose text fields are huge (a damaged or hostile base), at 20 MiB a field and at the
// largest row SQLite holds (five text fields sharing its 1e9-byte limit), in a base as this
// build makes it and in one with the texts stored before the curves and numbers, as every base
// made before that was. Moving to the record on the client tab, showing it (painted) on the
// client and the etalon tab, building its report with the previous visit compared, and
// storing one through the table layer (peak memory as a multiple of its text).
//
// The records are written by SQLite itself with the search index's triggers set aside, so
// making them costs the same whatever this build's triggers do (the index holds no key of the
// huge record); storing is timed by BM_StoreHugeRecord. A fixture that was not made fails its
// benchmarks and the program's exit code. ORVEX_BENCH_TEXT_MB sets one size instead of both;
// ORVEX_BENCH_STORE_MB the size BM_StoreHugeRecord stores (default the same).
#include "PeakMemory.h"
#include "base/CreateBase.h"
#include "clients/PastDatePermission.h"
#include "clients/ui/ClientTab.h"
#include "etalons/EtalonSelection.h"
#include "etalons/ui/EtalonTab.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "report/ClientReport.h"
#include "report/ui/ReportPainter.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "widgets/BatchDialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using orvex::bench::peakRss;
using orvex::bench::resetPeakRss;

// SQLite's default limit of a row, and room for its header and the other columns.
constexpr qint64 RowLimit = 1000 * 1000 * 1000;
constexpr qint64 RowRoom = 1024 * 1024;
constexpr int HugeFields = 5;
const qint64 Largest = (RowLimit - RowRoom) / HugeFields / 2 * 2;

std::vector<qint64> sizes()
{
    const int mb = qEnvironmentVariableIntValue("ORVEX_BENCH_TEXT_MB");
    if (mb > 0)
        return {qint64(mb) * 1024 * 1024};
    return {qint64(20) * 1024 * 1024, Largest};
}

bool fixtureFailed = false;

// Runs `sql` on `db`; false (and why, in `error`) when it fails.
bool run(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = q.lastError().text() + QStringLiteral(" in ") + sql.left(200);
    return false;
}

// Rebuilds `table` with its fields' columns in the description's order (the texts among the
// first), as every base was made before the texts went last; its triggers made again.
bool textsFirst(QSqlDatabase& db, const orvex::TableDef& def, QString* error)
{
    QStringList triggers;
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('trigger','index') "
                              "AND tbl_name='%1' AND sql IS NOT NULL")
                   .arg(def.sqlName));
        while (q.next())
            triggers << q.value(0).toString();
    }
    QStringList columns, names;
    if (!def.hiddenId.isEmpty()) {
        columns << orvex::Schema::quoted(def.hiddenId)
                + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
        names << orvex::Schema::quoted(def.hiddenId);
    }
    for (const orvex::FieldDef& f : def.fields) {
        columns << orvex::Schema::quoted(f.name) + u' ' + orvex::Schema::sqlType(f.type)
                + (f.type == orvex::FieldType::AutoInc
                        ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT")
                        : QString());
        names << orvex::Schema::quoted(f.name);
    }
    const QString t = orvex::Schema::quoted(def.sqlName);
    QStringList sql {QStringLiteral("CREATE TABLE old_layout (%1)").arg(columns.join(u',')),
        QStringLiteral("INSERT INTO old_layout (%1) SELECT %1 FROM %2").arg(names.join(u','), t),
        QStringLiteral("DROP TABLE %1").arg(t),
        QStringLiteral("ALTER TABLE old_layout RENAME TO %1").arg(t)};
    sql << triggers;
    for (const QString& s : sql)
        if (!run(db, s, error))
            return false;
    return true;
}

// One ordinary record, then one whose text fields are each `chars` letters and whose curves
// hold 2,500 points; the record's search triggers set aside meanwhile.
bool fill(const QString& file, const orvex::TableDef& def, const QStringList& texts,
    const QStringList& curves, qint64 chars, bool oldLayout, QString* error)
{
    const QString name = QStringLiteral("bench-long-texts");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ok = db.open();
        QStringList triggers;
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='trigger' AND "
                              "tbl_name='%1'")
                   .arg(def.sqlName));
        QStringList names;
        while (q.next()) {
            names << q.value(0).toString();
            triggers << q.value(1).toString();
        }
        q.finish();
        for (const QString& n : names)
            ok = ok && run(db, QStringLiteral("DROP TRIGGER \"%1\"").arg(n), error);
        const QString t = orvex::Schema::quoted(def.sqlName);
        QStringList columns, values;
        for (const QString& f : texts) {
            columns << orvex::Schema::quoted(f);
            values << QStringLiteral("printf('%.*c',%1,'%2')").arg(chars).arg(f.at(0));
        }
        for (const QString& f : curves) {
            columns << orvex::Schema::quoted(f);
            values << QStringLiteral("zeroblob(20000)");
        }
        ok = ok
            && run(db,
                QStringLiteral("INSERT INTO %1 (%2) VALUES ('ordinary')").arg(t, columns.first()),
                error)
            && run(db,
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(t, columns.join(u','), values.join(u',')),
                error);
        for (const QString& s : triggers)
            ok = ok && run(db, s, error);
        if (ok && oldLayout)
            ok = textsFirst(db, def, error);
        // The fixture is what it claims: two rows, the second's texts whole.
        if (ok) {
            QSqlQuery check(db);
            ok = check.exec(QStringLiteral("SELECT count(*), max(length(%1)) FROM %2")
                                .arg(orvex::Schema::quoted(texts.last()), t))
                && check.next() && check.value(0).toInt() == 2
                && check.value(1).toLongLong() == chars;
            if (!ok && error->isEmpty())
                *error
                    = QStringLiteral("the huge record of %1 is not in the file").arg(def.sqlName);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QStringList clientCurves()
{
    QStringList out;
    for (const char* mode : {"Tx", "Gb", "Cl"})
        for (const char* axis : {"X", "Y"})
            for (int k = 1; k <= 6; ++k)
                out << QStringLiteral("Data%1%2_%3")
                           .arg(QLatin1String(mode))
                           .arg(k)
                           .arg(QLatin1String(axis));
    return out;
}

struct Base
{
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/base");
    orvex::Session session;
    orvex::Table clients {session};
    orvex::Table etalons {session};
    orvex::Table settings {session};
    orvex::MeasurementStore store;
    orvex::PastDatePermission pastDates;
    orvex::ClientEditable editable;
    orvex::BatchDialogs dialogs;
    orvex::FlowGrid flow;
    orvex::ClientFind find {clients};
    orvex::EmptyEtalonCurveSource etalonCurve;
    std::unique_ptr<orvex::ClientTab> clientTab;
    std::unique_ptr<orvex::EtalonSelection> etalonSelection;
    std::unique_ptr<orvex::EtalonTab> etalonTab;
    std::unique_ptr<orvex::ClientReport> report;
    QString previousDir = QDir::currentPath();
    QString error;
    qint64 chars = 0;

    Base(qint64 chars, bool oldLayout)
        : chars(chars)
    {
        QDir::setCurrent(tmp.path()); // pic1.jpg
        orvex::createBase(dir);
        const auto def
            = [](const char* file) { return *orvex::Schema::forFile(QLatin1String(file)); };
        if (!fill(dir + QStringLiteral("/ot_klient.DB"), def("ot_klient.DB"),
                {QStringLiteral("NrAvto"), QStringLiteral("Injector"), QStringLiteral("Car"),
                    QStringLiteral("Odometr"), QStringLiteral("Comment")},
                clientCurves(), chars, oldLayout, &error)
            || !fill(dir + QStringLiteral("/ot_etalon.db"), def("ot_etalon.db"),
                {QStringLiteral("Injector"), QStringLiteral("Car"), QStringLiteral("Engine"),
                    QStringLiteral("Comment"), QStringLiteral("Lx")},
                {QStringLiteral("DataTx_X"), QStringLiteral("DataTx_Y"), QStringLiteral("DataGb_X"),
                    QStringLiteral("DataGb_Y")},
                chars, oldLayout, &error)) {
            fixtureFailed = true;
            return;
        }
        session.open();
        for (auto [t, file] : {std::pair {&clients, "ot_klient.DB"}, {&etalons, "ot_etalon.db"},
                 {&settings, "ot_orvex.DB"}}) {
            t->setDatabaseName(dir);
            t->setTableName(QString::fromLatin1(file));
            t->Open();
        }
        settings.Edit();
        settings.FieldByName(QStringLiteral("Privat")).setAsString(QString(chars, u'P'));
        settings.Post();
        clientTab = std::make_unique<orvex::ClientTab>(
            clients, store, pastDates, dialogs, flow, find, editable);
        clientTab->resize(787, 520);
        clientTab->setStarted();
        etalonSelection = std::make_unique<orvex::EtalonSelection>(etalons);
        etalonTab = std::make_unique<orvex::EtalonTab>(etalons, *etalonSelection, dialogs);
        etalonTab->resize(787, 520);
        etalonSelection->setStarted();
        report = std::make_unique<orvex::ClientReport>(clients, settings, flow, find, etalonCurve);
        report->setComparePrevious(true);
    }
    ~Base()
    {
        report.reset();
        clientTab.reset();
        etalonTab.reset();
        etalonSelection.reset();
        QDir::setCurrent(previousDir);
    }
};

std::optional<Base>& slot()
{
    static std::optional<Base> b;
    return b;
}

// The base of that size and layout, made when first asked for (the one before goes first).
Base* base(benchmark::State& state, qint64 chars, bool oldLayout)
{
    static qint64 madeChars = -1;
    static bool madeOld = false;
    if (!slot() || madeChars != chars || madeOld != oldLayout) {
        slot().reset();
        madeChars = chars;
        madeOld = oldLayout;
        try {
            slot().emplace(chars, oldLayout);
        } catch (const orvex::TableError& e) {
            fixtureFailed = true;
            state.SkipWithError(e.message().toStdString().c_str());
            return nullptr;
        }
    }
    if (!slot()->error.isEmpty()) {
        state.SkipWithError(slot()->error.toStdString().c_str());
        return nullptr;
    }
    return &*slot();
}

// Each iteration moves to the huge record, does `show` on it and moves back; peak_rss_growth_MB is
// how far the resident size rose above what it was before the first; first_ms the first visit.
template <class Show>
void onHugeRecord(
    benchmark::State& state, qint64 chars, bool oldLayout, orvex::Table& (*table)(Base&), Show show)
{
    Base* b = base(state, chars, oldLayout);
    if (!b)
        return;
    orvex::Table& t = table(*b);
    t.setRecNo(1);
    resetPeakRss();
    const qint64 before = peakRss();
    // The first visit apart: on a fixture just made (MoveToHugeRecord's), nothing of the
    // record has been read in this process yet.
    QElapsedTimer first;
    first.start();
    t.setRecNo(2);
    show(*b);
    t.setRecNo(1);
    state.counters["first_ms"] = double(first.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        t.setRecNo(2);
        show(*b);
        t.setRecNo(1);
    }
    if (t.recNo() != 1 || t.recordCount() != 2)
        state.SkipWithError("the table did not move between its two records");
    state.counters["field_MB"] = double(chars) / (1024 * 1024);
    state.counters["peak_rss_growth_MB"] = double(peakRss() - before) / (1024 * 1024);
}

orvex::Table& clientsOf(Base& b)
{
    return b.clients;
}
orvex::Table& etalonsOf(Base& b)
{
    return b.etalons;
}

// Storing a record whose five texts are each `chars` characters through the table (Insert,
// the texts set, Post): post_peak_x is how far the peak resident size rose during the post,
// as a multiple of the texts' stored size; set_peak_x the same for setting the texts, which
// holds them as the program's strings (two bytes a letter).
void storeHugeRecord(benchmark::State& state, qint64 chars)
{
    slot().reset();
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/base");
    orvex::createBase(dir);
    orvex::Session session;
    orvex::Table clients {session};
    session.open();
    clients.setDatabaseName(dir);
    clients.setTableName(QStringLiteral("ot_klient.DB"));
    clients.Open();
    const qint64 stored = chars * HugeFields;
    double setX = 0, postX = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clients.Insert();
        resetPeakRss();
        const qint64 start = peakRss();
        for (const char* f : {"NrAvto", "Injector", "Car", "Odometr", "Comment"})
            clients.FieldByName(QLatin1String(f)).setAsString(QString(chars, QLatin1Char(f[0])));
        const qint64 set = peakRss();
        resetPeakRss();
        const qint64 posting = peakRss();
        state.ResumeTiming();
        clients.Post();
        state.PauseTiming();
        postX = std::max(postX, double(peakRss() - posting) / double(stored));
        setX = std::max(setX, double(set - start) / double(stored));
        state.ResumeTiming();
    }
    if (clients.recordCount() != qsizetype(state.iterations()))
        state.SkipWithError("the records were not stored");
    state.counters["field_MB"] = double(chars) / (1024 * 1024);
    state.counters["post_peak_x"] = postX;
    state.counters["set_peak_x"] = setX;
}

void registerAll()
{
    for (const qint64 chars : sizes()) {
        for (const bool oldLayout : {false, true}) {
            const std::string at = std::string("/") + std::to_string(chars / (1024 * 1024)) + "MB"
                + (oldLayout ? "/texts_first" : "/as_made");
            benchmark::RegisterBenchmark(("BM_MoveToHugeRecord" + at).c_str(),
                [=](benchmark::State& s) {
                    onHugeRecord(s, chars, oldLayout, clientsOf, [](Base&) {});
                })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_ClientTabShowsHugeRecord" + at).c_str(),
                [=](benchmark::State& s) {
                    onHugeRecord(s, chars, oldLayout, clientsOf,
                        [](Base& b) { benchmark::DoNotOptimize(b.clientTab->grab()); });
                })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_EtalonTabShowsHugeRecord" + at).c_str(),
                [=](benchmark::State& s) {
                    onHugeRecord(s, chars, oldLayout, etalonsOf,
                        [](Base& b) { benchmark::DoNotOptimize(b.etalonTab->grab()); });
                })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_ReportOfHugeRecord" + at).c_str(),
                [=](benchmark::State& s) {
                    onHugeRecord(s, chars, oldLayout, clientsOf, [](Base& b) {
                        b.report->build();
                        orvex::ReportPainter page;
                        page.setContent(b.report->content());
                        benchmark::DoNotOptimize(b.report->content().curve(1).count());
                    });
                })
                ->Unit(benchmark::kMillisecond);
        }
    }
    const int storeMb = qEnvironmentVariableIntValue("ORVEX_BENCH_STORE_MB");
    for (const qint64 chars :
        storeMb > 0 ? std::vector<qint64> {qint64(storeMb) * 1024 * 1024} : sizes())
        benchmark::RegisterBenchmark(
            ("BM_StoreHugeRecord/" + std::to_string(chars / (1024 * 1024)) + "MB").c_str(),
            [=](benchmark::State& s) { storeHugeRecord(s, chars); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    // The last base goes while the application stands.
    benchmark::RegisterBenchmark("BM_BaseRemoved", [](benchmark::State& s) {
        for (auto _ : s)
            slot().reset();
    })->Iterations(1);
    // A fixture not made fails the run.
    std::atexit([] {
        if (fixtureFailed)
            std::_Exit(1);
    });
}

const bool registered = (registerAll(), true);

} // namespace
