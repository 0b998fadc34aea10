#include "ReportContent.h"

#include "CreateBase.h"
#include "CurveBlobs.h"
#include "DateTimeText.h"
#include "Field.h"
#include "FlowGrid.h"
#include "FormatFloat.h"
#include "Table.h"

#include <QRegularExpression>

#include <algorithm>

namespace orvex {

namespace {

const QString ValueFormat = QStringLiteral("#,##0.00;(#,##0.00)");
const QString PercentFormat = QStringLiteral("##0.# %");

QStringList linesOf(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    if (text.isEmpty())
        return {};
    return text.split(breaks);
}

// The settings row may be missing (a base being set up): its fields then read as nothing.
bool hasRow(Table& t)
{
    return t.isActive() && (t.recordCount() > 0 || t.state() == Table::State::Insert);
}

void addFlowBar(Series& bars, const QString& cell, int injector)
{
    if (cell.isEmpty())
        return;
    const int value = flowCellInteger(cell);
    if (value > 0)
        bars.addBar(value, QString::number(injector), ReportContent::BarColour);
}

} // namespace

const QStringList& ReportContent::graphEntries()
{
    static const QStringList entries = {
        QStringLiteral(" График \"Время реакции\""),
        QStringLiteral(" График \"ГБО.Импульс\""),
        QStringLiteral(" График \"История чистки\""),
    };
    return entries;
}

ReportChartSetup ReportContent::chartSetup(int choice, double tmgb)
{
    ReportChartSetup s;
    switch (choice) {
    case 1:
        s.fieldPrefix = QStringLiteral("DataGb");
        s.title = QStringLiteral("Нарастание тока. Время полного открытия");
        s.leftTitle = QStringLiteral("Ток, А");
        s.bottomTitle = QStringLiteral("Время, ms");
        s.bottomFormat = ValueFormat;
        s.bottomFixed = true;
        // A negative TmGB still gives an ordered range that holds 0.
        s.bottomMin = std::min(0.0, tmgb);
        s.bottomMax = std::max(0.0, tmgb);
        s.bottomStep = 0.25;
        s.etalonShown = true;
        s.etalonKind = EtalonKind::Gb;
        break;
    case 2:
        s.fieldPrefix = QStringLiteral("DataCl");
        s.title = QStringLiteral("История чистки");
        s.leftTitle = QStringLiteral("Время открытия, ms");
        s.bottomTitle = QStringLiteral("Время, sec");
        s.bottomVisible = false;
        break;
    default:
        s.fieldPrefix = QStringLiteral("DataTx");
        s.title = QStringLiteral("Минимальный импульс открытия. Время реакции.");
        s.leftTitle = QStringLiteral("Время импульса, ms");
        s.bottomTitle = QStringLiteral("Время реакции, ms");
        s.bottomFormat = ValueFormat;
        s.bottomStep = 0.05;
        s.etalonShown = true;
        s.etalonKind = EtalonKind::Tx;
        break;
    }
    return s;
}

QString ReportContent::dateText(const QDateTime& moment)
{
    return DateTimeText::text(moment);
}

QString ReportContent::percentMark(double value, double sum)
{
    return FormatFloat(PercentFormat, sum != 0 ? 100.0 * value / sum : 0.0, QLocale());
}

QString ReportContent::percentMark(const Series& bars, int i)
{
    double sum = 0;
    for (const SeriesPoint& p : bars.points())
        sum += p.y;
    return percentMark(bars.yValue(i), sum);
}

QString ReportContent::valueMark(double value)
{
    return FormatFloat(ValueFormat, value, QLocale());
}

ReportContent::ReportContent()
{
    m_setup = chartSetup(0, 0);
    for (int k = 1; k <= Injectors; ++k) {
        Series& s = m_curves[std::size_t(k - 1)];
        s.setTitle(legendTitle(k));
        s.setColour(ColourNumber(BaseColours[std::size_t(k - 1)].number));
    }
    m_etalon.setTitle(QStringLiteral("Эталон"));
    m_etalon.setColour(FirstEtalonColour);
}

void ReportContent::takeColours(Table& settings)
{
    const bool row = hasRow(settings);
    for (int k = 1; k <= Injectors; ++k) {
        const QString name = QStringLiteral("Color%1").arg(k);
        Field* f = row ? settings.findField(name) : nullptr;
        const ColourNumber c = f && !f->isNull()
            ? ColourNumber(f->AsInteger())
            : ColourNumber(BaseColours[std::size_t(k - 1)].number);
        m_curves[std::size_t(k - 1)].setColour(c);
    }
}

void ReportContent::refreshTexts(Table& clients, Table& settings, const FlowGrid& flow)
{
    takeColours(settings);
    m_memo1 = linesOf(
        hasRow(settings) ? settings.FieldByName(QStringLiteral("Privat")).AsString() : QString());
    const bool client = hasRow(clients);
    auto text = [&](const char* name) {
        return client ? clients.FieldByName(QLatin1String(name)).AsString() : QString();
    };
    m_memo2 = linesOf(text("Comment"));
    m_plate = text("NrAvto");
    m_car = text("Car");
    m_dateGraf
        = client ? clients.FieldByName(QStringLiteral("DateGraf")).AsDateTime() : QDateTime();
    m_memo3 = {dateText(m_dateGraf), QStringLiteral("Клиент:   ") + m_plate + ' ' + m_car,
        QStringLiteral("Форсунки: ") + text("Injector")};

    m_before.clear();
    m_after.clear();
    m_rx.clear();
    for (int k = 1; k <= Injectors && client; ++k) {
        const float rx = float(clients.FieldByName(QStringLiteral("Rx%1").arg(k)).AsFloat());
        if (rx > 0)
            m_rx.addBar(double(rx), QString::number(k), BarColour);
    }
    for (int k = 1; k <= Injectors; ++k) {
        addFlowBar(m_before, flow.cell(k, 1), k);
        addFlowBar(m_after, flow.cell(k, 2), k);
    }
}

void ReportContent::buildCurves(Table& clients, int choice, EtalonCurveSource& etalon)
{
    m_choice = std::clamp(choice, 0, ChoiceCount - 1);
    const bool client = hasRow(clients);
    for (Series& s : m_curves)
        s.clear();
    m_etalon.clear();
    m_damaged.clear();
    const double tmgb = client ? clients.FieldByName(QStringLiteral("TmGB")).AsFloat() : 0;
    m_setup = chartSetup(m_choice, tmgb);
    for (int k = 1; k <= Injectors && client; ++k) {
        const QString name = m_setup.fieldPrefix + QString::number(k);
        const GraphRead read = CurveBlobs::show(clients, name, m_curves[std::size_t(k - 1)]);
        if (read.isDamaged())
            m_damaged << QStringLiteral("%1: %2").arg(legendTitle(k).trimmed(), read.reason);
    }
    if (!m_setup.etalonShown)
        return;
    // Checking a button that is already checked loads nothing again.
    if (etalon.kind() != m_setup.etalonKind)
        etalon.selectKind(m_setup.etalonKind);
    const Series& source = etalon.FastLineSeriesEtalon();
    m_etalon.assignPoints(source.points());
    m_etalon.setColour(source.colour());
    m_etalonCopied = true;
}

} // namespace orvex
