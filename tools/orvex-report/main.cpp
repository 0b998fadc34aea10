// orvex-report [--base DIR] --record N [--graph 0|1|2] [--etalon M] --pdf FILE
// Renders the report of client record N (1-based, the grid's order) beside etalon M (default:
// the position saved at the terminal's last close) through the terminal's own page painter.
// Exit codes: 0 the whole page written; 1 written, but the page lacks data it names in its
// note area (damaged curves, a resistance or TmGB that is no finite number), said on stderr too;
// 2 refused: bad arguments, an unreadable base, a record out of range, a PDF not written whole.
// The base is opened read-only: nothing in it changes.

#include "base/Tables.h"
#include "clients/ClientFind.h"
#include "clients/FlowGrid.h"
#include "etalons/EtalonView.h"
#include "measure/EtalonCurveSource.h"
#include "records/CurveColours.h"
#include "report/ClientReport.h"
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
    const QCommandLineOption pdfOption(
        QStringLiteral("pdf"), QStringLiteral("The PDF file to write."), QStringLiteral("FILE"));
    parser.addOptions({baseOption, recordOption, graphOption, etalonOption, pdfOption});
    const QStringList arguments = app.arguments();
    if (const QString warning = BaseLocation::hideInArguments(argc, argv); !warning.isEmpty())
        std::fputs(qPrintable(warning), stderr);
    if (!parser.parse(arguments))
        return refuse(QStringLiteral("неверные аргументы"), parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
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
    if (!parser.isSet(pdfOption) || parser.value(pdfOption).isEmpty())
        return refuse(QStringLiteral("нужен --pdf FILE"), QStringLiteral("--pdf FILE is needed"));
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("лишний аргумент"),
            QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());

    QStringList findings, details;
    try {
        const QString base = parser.value(baseOption);
        Tables tables(BaseLocation::isServer(base) ? base : QDir(base).absolutePath());
        for (Table* t : {&tables.TableCar, &tables.TableInj, &tables.TableComment, &tables.TableEt,
                 &tables.TableKl, &tables.TableOrvex})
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
        report.build();
        // The page as the tab's preview and the printer draw it.
        ReportPainter page;
        page.setContent(report.content());
        QString error;
        if (!page.writePdf(parser.value(pdfOption), &error))
            return refuse(QStringLiteral("PDF не записан: ") + error,
                QStringLiteral("the PDF was not written whole"));
        findings = report.content().notes();
        for (const QString& reason : report.content().damaged())
            details << reason;
    } catch (const TableError& e) {
        return refuse(QStringLiteral("база не прочитана"), e.message());
    }
    std::printf("%s\n", qPrintable(parser.value(pdfOption)));
    if (!findings.isEmpty()) {
        for (const QString& f : findings)
            std::fprintf(stderr, "orvex-report: %s\n", qPrintable(f));
        for (const QString& d : details)
            std::fprintf(stderr, "orvex-report: %s\n", qPrintable(d));
        std::fprintf(stderr, "orvex-report: на странице не хватает данных / the page lacks data\n");
        return 1;
    }
    return 0;
}
