// orvex-report [--base DIR] --record N [--graph 0|1|2] [--etalon M] [--pdf FILE [--report-only]]
//              [--csv FILE] [--verdict]
// Renders the report of client record N (1-based, the grid's order) beside etalon M (default:
// the position saved at the terminal's last close) through the terminal's own page painter: the
// report and its «Заключение» page (--report-only: the report alone). --csv writes the tab's
// CSV export (curves, then the verdict table); --verdict prints the verdict table to stdout.
// Exit codes: 0 done; 1 done, but the page lacks data it names in its note area (damaged curves,
// a resistance or TmGB that is no finite number), said on stderr too, or with --verdict an
// injector is «замена»; 2 refused: bad arguments, an unreadable base, a record out of range, a
// file not written whole. The base is opened read-only: nothing in it changes.

#include "base/Tables.h"
#include "clients/ClientFind.h"
#include "clients/FlowGrid.h"
#include "etalons/EtalonView.h"
#include "measure/EtalonCurveSource.h"
#include "records/CurveColours.h"
#include "records/NormsBook.h"
#include "records/RecordVerdictSource.h"
#include "report/ClientReport.h"
#include "report/ReportCsv.h"
#include "report/ui/ReportPainter.h"
#include "store/BaseLocation.h"
#include "store/Field.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "widgets/BatchDialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <optional>

using namespace orvex;

namespace {

// The etalon curve of one etalon record, of the kind the report asks for.
class RecordEtalon : public EtalonCurveSource
{
public:
    RecordEtalon(Table& etalons, ColourNumber colour)
        : m_etalons(etalons)
    {
        m_curve.setColour(colour);
        load();
    }
    EtalonKind kind() const override { return m_kind; }
    void selectKind(EtalonKind kind) override
    {
        if (kind == m_kind)
            return;
        m_kind = kind;
        load();
    }
    const Series& FastLineSeriesEtalon() const override { return m_curve; }
    QString etalonName() const override
    {
        return m_etalons.recordCount() > 0
            ? EtalonView::etalonLabel(m_etalons.FieldByName(QStringLiteral("Injector")).AsString())
            : QString();
    }

private:
    void load()
    {
        if (m_etalons.recordCount() > 0)
            EtalonView::loadCurve(m_etalons, m_kind, m_curve);
        else
            m_curve.clear();
    }

    Table& m_etalons;
    EtalonKind m_kind = EtalonKind::Tx;
    Series m_curve {Series::Kind::Line, QStringLiteral("Etalon")};
};

// The current client record's verdict input: against etalon record `etalonRecord` (1-based)
// when one is given, as the operator chose it, else against the record's own etalon.
VerdictInput recordVerdict(Tables& tables, const std::optional<int>& etalonRecord)
{
    const NormsBook norms(tables.TableNorms);
    const RecordVerdictSource source(tables.TableKl, tables.TableEt, norms);
    if (!etalonRecord)
        return source.current();
    // The etalon table stands on record M.
    const std::optional<EtalonRecord> etalon = RecordVerdictSource::currentEtalon(tables.TableEt);
    return source.against(etalon, etalon ? EtalonChoice::Live : EtalonChoice::None);
}

// Russian first, then the English for logs.
int refuse(const QString& russian, const QString& english)
{
    std::fprintf(stderr, "orvex-report: %s / %s\n", qPrintable(russian), qPrintable(english));
    return 2;
}

bool readPosition(const QString& text, int* value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The page is drawn with the chart widgets' own code: they need an application, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The client report of one record as a PDF."));
    parser.addHelpOption();
    const QCommandLineOption baseOption(QStringLiteral("base"),
        QStringLiteral("The base: a data folder or a PostgreSQL URI (default ./base); the "
                       "password in ~/.pgpass, never here (ps shows it)."),
        QStringLiteral("LOCATION"), QStringLiteral("base"));
    const QCommandLineOption recordOption(QStringLiteral("record"),
        QStringLiteral("The client record, 1-based, in the grid's order."), QStringLiteral("N"));
    const QCommandLineOption graphOption(QStringLiteral("graph"),
        QStringLiteral("0 response time, 1 LPG pulse, 2 cleaning history (default 0)."),
        QStringLiteral("G"), QStringLiteral("0"));
    const QCommandLineOption etalonOption(QStringLiteral("etalon"),
        QStringLiteral("The etalon record (default: the one saved at the last close)."),
        QStringLiteral("M"));
    const QCommandLineOption pdfOption(QStringLiteral("pdf"),
        QStringLiteral("The PDF file to write: the report, then its «Заключение» page."),
        QStringLiteral("FILE"));
    const QCommandLineOption reportOnlyOption(
        QStringLiteral("report-only"), QStringLiteral("The PDF without the «Заключение» page."));
    const QCommandLineOption csvOption(QStringLiteral("csv"),
        QStringLiteral("The CSV export to write (the curves, then the verdict table)."),
        QStringLiteral("FILE"));
    const QCommandLineOption verdictOption(QStringLiteral("verdict"),
        QStringLiteral("Print the verdict table to stdout: UTF-8 lines, ';' between fields, the "
                       "header Форсунка;Сопротивление, Ом;Мин. импульс, ms;Открытие, ms;"
                       "Расход до;Расход после;Итог;Причины, a line per injector with figures. "
                       "The record is judged against etalon M when --etalon is given, else its "
                       "own (the one stored with its curves, else the one of its injector)."));
    parser.addOptions({baseOption, recordOption, graphOption, etalonOption, pdfOption,
        reportOnlyOption, csvOption, verdictOption});
    const QStringList arguments = app.arguments();
    if (const QString warning = BaseLocation::hideInArguments(argc, argv); !warning.isEmpty())
        std::fputs(qPrintable(warning), stderr);
    if (!parser.parse(arguments))
        return refuse(QStringLiteral("неверные аргументы"), parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        std::fputs("\nExit codes: 0 done; 1 done, but the page lacks data (named on stderr), or "
                   "with --verdict an injector is «замена»; 2 refused (bad arguments, an "
                   "unreadable base, a record or etalon that does not exist, a file not written "
                   "whole).\n",
            stdout);
        return 0;
    }
    int record = 0, graph = 0, etalon = 0;
    if (!parser.isSet(recordOption) || !readPosition(parser.value(recordOption), &record))
        return refuse(QStringLiteral("нужен --record N, N целое"),
            QStringLiteral("--record N is needed, N a whole number"));
    if (!readPosition(parser.value(graphOption), &graph) || graph < 0 || graph > 2)
        return refuse(QStringLiteral("--graph принимает 0, 1 или 2"),
            QStringLiteral("--graph takes 0, 1 or 2"));
    if (parser.isSet(etalonOption) && !readPosition(parser.value(etalonOption), &etalon))
        return refuse(QStringLiteral("--etalon M: M целое"),
            QStringLiteral("--etalon M takes a whole number"));
    const bool verdict = parser.isSet(verdictOption);
    if (parser.isSet(pdfOption) && parser.value(pdfOption).isEmpty())
        return refuse(QStringLiteral("--pdf FILE: нужно имя файла"),
            QStringLiteral("--pdf FILE needs a file name"));
    if (parser.isSet(csvOption) && parser.value(csvOption).isEmpty())
        return refuse(QStringLiteral("--csv FILE: нужно имя файла"),
            QStringLiteral("--csv FILE needs a file name"));
    if (!parser.isSet(pdfOption) && !parser.isSet(csvOption) && !verdict)
        return refuse(QStringLiteral("нужен --pdf FILE, --csv FILE или --verdict"),
            QStringLiteral("--pdf FILE, --csv FILE or --verdict is needed"));
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("лишний аргумент"),
            QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());

    QStringList findings, details;
    QByteArray table;
    bool replace = false;
    try {
        const QString base = parser.value(baseOption);
        Tables tables(BaseLocation::isServer(base) ? base : QDir(base).absolutePath());
        for (Table* t : {&tables.TableCar, &tables.TableInj, &tables.TableComment, &tables.TableEt,
                 &tables.TableKl, &tables.TableOrvex, &tables.TableNorms})
            t->setOpenReadOnly(true);
        tables.openAll();
        Table& clients = tables.TableKl;
        if (record < 1 || record > clients.recordCount())
            return refuse(QStringLiteral("записи клиента %1 нет (в базе %2)")
                              .arg(record)
                              .arg(clients.recordCount()),
                QStringLiteral("client record %1 does not exist (the base holds %2)")
                    .arg(record)
                    .arg(clients.recordCount()));
        clients.setRecNo(record);
        Table& etalons = tables.TableEt;
        if (!parser.isSet(etalonOption))
            etalon = tables.TableOrvex.recordCount() > 0
                ? tables.TableOrvex.FieldByName(QStringLiteral("PosEt")).AsInteger()
                : 0;
        if (parser.isSet(etalonOption) && (etalon < 1 || etalon > etalons.recordCount()))
            return refuse(QStringLiteral("записи эталона %1 нет (в базе %2)")
                              .arg(etalon)
                              .arg(etalons.recordCount()),
                QStringLiteral("etalon record %1 does not exist (the base holds %2)")
                    .arg(etalon)
                    .arg(etalons.recordCount()));
        etalons.setRecNo(etalon); // a saved position that no longer exists leaves the first

        FlowGrid flow;
        flow.fillFrom(clients);
        RecordEtalon curve(etalons, curveColours(tables.TableOrvex)[6]);
        const ClientFind find(clients);
        ClientReport report(clients, tables.TableOrvex, flow, find, curve);
        report.setGraphChoice(graph);
        const std::optional<int> judgedEtalon
            = parser.isSet(etalonOption) ? std::optional<int>(etalon) : std::nullopt;
        report.setVerdictSource([&] { return recordVerdict(tables, judgedEtalon); });
        report.build();
        QString error;
        if (parser.isSet(pdfOption)) {
            // The pages as the tab's preview and the printer draw them.
            ReportPainter page;
            page.setContent(report.content());
            if (!page.writePdf(parser.value(pdfOption), &error,
                    parser.isSet(reportOnlyOption) ? ReportPainter::Pages::ReportOnly
                                                   : ReportPainter::Pages::Both))
                return refuse(QStringLiteral("PDF не записан: ") + error,
                    QStringLiteral("the PDF was not written whole"));
        }
        if (parser.isSet(csvOption)
            && !ReportPainter::writeWhole(
                parser.value(csvOption), ReportCsv::exportText(report.content()), &error))
            return refuse(QStringLiteral("CSV не записан: ") + error,
                QStringLiteral("the CSV was not written whole"));
        table = ReportCsv::verdictTable(report.content()).toUtf8();
        replace = report.content().conclusion().anyReplace();
        findings = report.content().notes();
        for (const QString& reason : report.content().damaged())
            details << reason;
    } catch (const TableError& e) {
        return refuse(QStringLiteral("база не прочитана"), e.message());
    }
    if (verdict) {
        // The table alone on stdout, for a script to read.
        if (std::fwrite(table.constData(), 1, std::size_t(table.size()), stdout)
                != std::size_t(table.size())
            || std::fflush(stdout) != 0)
            return refuse(QStringLiteral("таблица не выведена"),
                QStringLiteral("the table was not written to stdout"));
    } else if (parser.isSet(pdfOption)) {
        std::printf("%s\n", qPrintable(parser.value(pdfOption)));
    }
    // The notes are about the page and the curves: they count where a file was written.
    if (!findings.isEmpty() && (parser.isSet(pdfOption) || parser.isSet(csvOption))) {
        for (const QString& f : findings)
            std::fprintf(stderr, "orvex-report: %s\n", qPrintable(f));
        for (const QString& d : details)
            std::fprintf(stderr, "orvex-report: %s\n", qPrintable(d));
        std::fprintf(stderr, "orvex-report: на странице не хватает данных / the page lacks data\n");
        return 1;
    }
    if (verdict && replace)
        return 1;
    return 0;
}
