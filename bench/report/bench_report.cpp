// The client report for a record carrying all its curves: 6 injectors x 3 modes, 2,500 points
// each (36 curve fields). Then a record whose texts are huge (each text field the report reads,
// NrAvto, Car, Injector, Comment and the station's Privat, 200 MB of one unbroken word; set
// ORVEX_BENCH_TEXT_MB for another size): building the report and its PDF must cost the same as
// for any record. Building the report (texts, bars, the curves read from the record, and
// the page taking them) and exporting the page as PDF. Two records alternate, so every pass
// reads its curves from the table, not from the row already loaded. With the record judged (its
// verdict input read from the base, an etalon beside it), the same with the «Заключение» page.
#include "base/CreateBase.h"
#include "clients/FlowGrid.h"
#include "records/CurveBlobs.h"
#include "records/NormsBook.h"
#include "records/RecordVerdictSource.h"
#include "report/ReportContent.h"
#include "report/ui/ReportPainter.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <sys/resource.h>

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
    orvex::Table etalons {session};
    orvex::Table normsTable {session};
    orvex::FlowGrid flow;
    BenchEtalon etalon;
    std::unique_ptr<orvex::NormsBook> norms;

    Base()
    {
        orvex::createBase(dir);
        session.open();
        for (orvex::Table* t : {&clients, &settings, &etalons, &normsTable})
            t->setDatabaseName(dir);
        clients.setTableName(QStringLiteral("ot_klient.DB"));
        settings.setTableName(QStringLiteral("ot_orvex.DB"));
        etalons.setTableName(QStringLiteral("ot_etalon.db"));
        normsTable.setTableName(QStringLiteral("ot_norms.DB"));
        clients.Open();
        settings.Open();
        etalons.Open();
        normsTable.Open();
        norms = std::make_unique<orvex::NormsBook>(normsTable);
        // The etalon the records are judged against: its response curve and resistance.
        etalons.Insert();
        etalons.FieldByName(QStringLiteral("Injector"))
            .setAsString(QStringLiteral("Bosch 0280158"));
        etalons.FieldByName(QStringLiteral("InjType")).setAsInteger(2);
        etalons.FieldByName(QStringLiteral("Rx")).setAsFloat(12.8);
        orvex::CurveBlobs::write(etalons, QStringLiteral("DataTx"), curve(0.0002, 3.5));
        etalons.Post();
        const int etalonNr = etalons.FieldByName(QStringLiteral("Nr")).AsInteger();
        settings.Edit();
        settings.FieldByName(QStringLiteral("Privat"))
            .setAsString(QStringLiteral("ООО \"Форсаж-Сервис\"\nг. Самара\nтел. 555-12-34"));
        settings.Post();
        for (int record = 0; record < 2; ++record) {
            clients.Insert();
            clients.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
            clients.FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Lada Vesta"));
            clients.FieldByName(QStringLiteral("Injector"))
                .setAsString(QStringLiteral("Bosch 0280158"));
            clients.FieldByName(QStringLiteral("Odometr")).setAsString(QStringLiteral("123456"));
            clients.FieldByName(QStringLiteral("InjType")).setAsInteger(2);
            clients.FieldByName(QStringLiteral("EtalonNr")).setAsInteger(etalonNr);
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
        content.build(b.clients, b.settings, b.flow, choice, b.etalon);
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
    content.build(b.clients, b.settings, b.flow, int(state.range(0)), b.etalon);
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

// What the tab show does with the record judged: its verdict input read from the base (figures,
// etalon, norms), the build with the «Заключение» page, the painter taking both pages. Fails
// unless the conclusion was made with a row per injector.
void BM_BuildReportWithConclusion(benchmark::State& state)
{
    Base& b = Base::instance();
    orvex::ReportContent content;
    orvex::ReportPainter page;
    const orvex::RecordVerdictSource source(b.clients, b.etalons, *b.norms);
    const int choice = int(state.range(0));
    int record = 1;
    for (auto _ : state) {
        record = 3 - record;
        state.PauseTiming();
        b.clients.setRecNo(record);
        state.ResumeTiming();
        const orvex::VerdictInput input = source.current();
        content.build(b.clients, b.settings, b.flow, choice, b.etalon, nullptr, &input);
        page.setContent(content);
        benchmark::DoNotOptimize(content.conclusion().rows().size());
    }
    if (content.conclusion().rows().size() != 6 || page.pageCount() != 2
        || !content.conclusion().head().last().endsWith(QStringLiteral("Bosch 0280158")))
        state.SkipWithError("the fixture's record was not judged against its etalon");
}
BENCHMARK(BM_BuildReportWithConclusion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The PDF of both pages. Fails unless the file holds two pages.
void BM_PdfWithConclusion(benchmark::State& state)
{
    Base& b = Base::instance();
    b.clients.setRecNo(1);
    orvex::ReportContent content;
    orvex::ReportPainter page;
    const orvex::VerdictInput input
        = orvex::RecordVerdictSource(b.clients, b.etalons, *b.norms).current();
    content.build(b.clients, b.settings, b.flow, 0, b.etalon, nullptr, &input);
    page.setContent(content);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        if (!page.writePdf(path))
            state.SkipWithError("no PDF written");
    }
    QFile pdf(path);
    const QByteArray bytes = pdf.open(QIODevice::ReadOnly) ? pdf.readAll() : QByteArray();
    if (bytes.count("/Type /Page\n") != 2)
        state.SkipWithError("the PDF does not hold the two pages");
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_PdfWithConclusion)->Unit(benchmark::kMillisecond);

// A base with two records whose four texts, and the station's details, are each `megabytes`
// MB of one unbroken word.
struct HugeBase
{
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/base");
    orvex::Session session;
    orvex::Table clients {session};
    orvex::Table settings {session};
    orvex::FlowGrid flow;
    BenchEtalon etalon;
    qsizetype chars = 0;

    HugeBase()
    {
        chars = qsizetype(qEnvironmentVariableIntValue("ORVEX_BENCH_TEXT_MB")) * 1024 * 1024;
        if (chars <= 0)
            chars = qsizetype(200) * 1024 * 1024;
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
            .setAsString(QString(chars, QLatin1Char('S')));
        settings.Post();
        for (int record = 0; record < 2; ++record) {
            clients.Insert();
            for (const char* f : {"NrAvto", "Car", "Injector", "Comment"})
                clients.FieldByName(QLatin1String(f))
                    .setAsString(QString(chars, QLatin1Char(f[0])));
            for (int k = 1; k <= 6; ++k) {
                clients.FieldByName(QStringLiteral("Rx%1").arg(k)).setAsFloat(12.5);
                clients.FieldByName(QStringLiteral("PhA_%1").arg(k)).setAsInteger(100);
                orvex::CurveBlobs::write(
                    clients, QStringLiteral("DataTx%1").arg(k), curve(0.0002, k));
            }
            clients.Post();
        }
        flow.fillFrom(clients);
    }

    static std::unique_ptr<HugeBase>& slot()
    {
        static std::unique_ptr<HugeBase> base;
        return base;
    }
    static HugeBase& instance()
    {
        // One session per process: the base of the benchmarks before goes first.
        Base::slot().reset();
        if (!slot())
            slot() = std::make_unique<HugeBase>();
        return *slot();
    }
};

double maxRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The report's own work on the huge record, its fields already read by the table: the build
// (texts, bars, curves), the page taking it, and the PDF written. rss_growth_MB: how far the
// peak memory rose while timing (the fields themselves are held by the table before).
void BM_HugeTextsReportAndPdf(benchmark::State& state)
{
    HugeBase& b = HugeBase::instance();
    b.clients.setRecNo(1);
    orvex::ReportContent content;
    orvex::ReportPainter page;
    content.build(b.clients, b.settings, b.flow, 0, b.etalon); // the table reads the row
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.pdf"));
    const double before = maxRssMb();
    for (auto _ : state) {
        content.build(b.clients, b.settings, b.flow, 0, b.etalon);
        page.setContent(content);
        if (!page.writePdf(path))
            state.SkipWithError("no PDF written");
    }
    state.counters["text_MB"] = double(b.chars) / (1024 * 1024);
    state.counters["rss_growth_MB"] = maxRssMb() - before;
    state.counters["pdf_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_HugeTextsReportAndPdf)->Unit(benchmark::kMillisecond);

// The same page drawn as the tab's preview does (70 %, on a screen-sized image).
void BM_HugeTextsPreview(benchmark::State& state)
{
    HugeBase& b = HugeBase::instance();
    b.clients.setRecNo(1);
    orvex::ReportContent content;
    orvex::ReportPainter page;
    content.build(b.clients, b.settings, b.flow, 0, b.etalon);
    page.setContent(content);
    const double pxPerMm = 96 / 25.4 * orvex::ReportPainter::PreviewZoom;
    QImage image(int(orvex::ReportPainter::PageWidthMm * pxPerMm) + 1,
        int(orvex::ReportPainter::PageHeightMm * pxPerMm) + 1, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QCPPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        page.paint(p, pxPerMm);
    }
}
BENCHMARK(BM_HugeTextsPreview)->Unit(benchmark::kMillisecond);

// Moving between two huge records: the table layer reads every text whole (SQLite hands it
// over whole) before the report takes its first characters; that reading is the table's cost.
void BM_HugeTextsReadFromBase(benchmark::State& state)
{
    HugeBase& b = HugeBase::instance();
    orvex::ReportContent content;
    orvex::ReportPainter page;
    int record = 1;
    for (auto _ : state) {
        record = 3 - record;
        b.clients.setRecNo(record);
        content.build(b.clients, b.settings, b.flow, 0, b.etalon);
        page.setContent(content);
    }
    state.counters["rss_MB"] = maxRssMb();
}
BENCHMARK(BM_HugeTextsReadFromBase)->Unit(benchmark::kMillisecond)->Iterations(4);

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
    HugeBase::slot().reset();
    return 0;
}
