// The client report for a record carrying all its curves: 6 injectors x 3 modes, 2,500 points
// each (36 curve fields). Building the report (texts, bars, the curves read from the record, and
// the page taking them) and exporting the page as PDF. Two records alternate, so every pass
// reads its curves from the table, not from the row already loaded.
#include "CreateBase.h"
#include "CurveBlobs.h"
#include "Field.h"
#include "FlowGrid.h"
#include "ReportContent.h"
#include "ReportPainter.h"
#include "Session.h"
#include "Table.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

constexpr int Points = 2500;

orvex::Series curve(double step, double level)
{
    orvex::Series s;
    std::vector<orvex::SeriesPoint> points(Points);
    for (int i = 0; i < Points; ++i)
        points[std::size_t(i)] = {i * step, level + std::sin(i * 0.01), {}, 0};
    s.assignPoints(std::move(points));
    return s;
}

class BenchEtalon : public orvex::EtalonCurveSource
{
public:
    orvex::EtalonKind kind() const override { return m_kind; }
    void selectKind(orvex::EtalonKind kind) override { m_kind = kind; }
    const orvex::Series& FastLineSeriesEtalon() const override
    {
        return m_kind == orvex::EtalonKind::Tx ? m_tx : m_gb;
    }
    QString etalonName() const override { return {}; }

private:
    orvex::EtalonKind m_kind = orvex::EtalonKind::Tx;
    orvex::Series m_tx = curve(0.0002, 3);
    orvex::Series m_gb = curve(0.001, 1);
};

struct Base
{
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/base");
    orvex::Session session;
    orvex::Table clients {session};
    orvex::Table settings {session};
    orvex::FlowGrid flow;
    BenchEtalon etalon;

    Base()
    {
        orvex::createBase(dir);
        session.open();
        for (orvex::Table* t : {&clients, &settings})
            t->setDatabaseName(dir);
        clients.setTableName(QStringLiteral("ot_klient.DB"));
        settings.setTableName(QStringLiteral("ot_orvex.DB"));
        clients.Open();
        settings.Open();
        settings.Edit();
        settings.FieldByName(QStringLiteral("Privat"))
            .setAsString(QStringLiteral("ООО \"Форсаж-Сервис\"\nг. Самара\nтел. 555-12-34"));
        settings.Post();
        for (int record = 0; record < 2; ++record) {
            clients.Insert();
            clients.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
            clients.FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Lada Vesta"));
            clients.FieldByName(QStringLiteral("Comment"))
                .setAsString(QStringLiteral("Чистка ультразвуком"));
            clients.FieldByName(QStringLiteral("TmGB")).setAsFloat(2.5);
            for (int k = 1; k <= 6; ++k) {
                clients.FieldByName(QStringLiteral("Rx%1").arg(k)).setAsFloat(12.5 + k * 0.1);
                clients.FieldByName(QStringLiteral("PhA_%1").arg(k)).setAsInteger(95 + k);
                clients.FieldByName(QStringLiteral("PhB_%1").arg(k)).setAsInteger(100);
                orvex::CurveBlobs::write(
                    clients, QStringLiteral("DataTx%1").arg(k), curve(0.0002, k));
                orvex::CurveBlobs::write(
                    clients, QStringLiteral("DataGb%1").arg(k), curve(0.001, k));
                orvex::CurveBlobs::write(clients, QStringLiteral("DataCl%1").arg(k), curve(1, k));
            }
            clients.Post();
        }
        flow.fillFrom(clients);
    }

    static std::unique_ptr<Base>& slot()
    {
        static std::unique_ptr<Base> base;
        return base;
    }
    static Base& instance()
    {
        if (!slot())
            slot() = std::make_unique<Base>();
        return *slot();
    }
};

// What the tab show does: texts and bars, the curves of the choice, the page takes them.
void BM_BuildReport(benchmark::State& state)
{
    Base& b = Base::instance();
    orvex::ReportContent content;
    orvex::ReportPainter page;
    const int choice = int(state.range(0));
    int record = 1;
    for (auto _ : state) {
        record = 3 - record;
        state.PauseTiming();
        b.clients.setRecNo(record);
        state.ResumeTiming();
        content.refreshTexts(b.clients, b.settings, b.flow);
        content.buildCurves(b.clients, choice, b.etalon);
        page.setContent(content);
        benchmark::DoNotOptimize(content.curve(6).count());
    }
}
BENCHMARK(BM_BuildReport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PdfExport(benchmark::State& state)
{
    Base& b = Base::instance();
    orvex::ReportContent content;
    orvex::ReportPainter page;
    content.refreshTexts(b.clients, b.settings, b.flow);
    content.buildCurves(b.clients, int(state.range(0)), b.etalon);
    page.setContent(content);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        if (!page.writePdf(path))
            state.SkipWithError("no PDF written");
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_PdfExport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

// The page painter draws with widgets' fonts and plots: an offscreen application first.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The tables close while the application still stands.
    Base::slot().reset();
    return 0;
}
