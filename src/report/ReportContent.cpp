/*
 * Composes the first report page, and on request the conclusion, from the current client and
 * settings rows, the flow grid and the live etalon curve. build() fills a fresh object step by
 * step (texts, bars, previous visit, chart axis, curves, etalon, conclusion) and replaces the old
 * content only at the end. A value that cannot be drawn costs its own bar or curve and leaves a
 * note, while a table error outside the flow cells ends the build. Colours have a path of their
 * own: recolour() changes them on the built page without reading the curves again.
 */
#include "report/ReportContent.h"

#include "base/CreateBase.h"
#include "clients/FlowGrid.h"
#include "measure/FormatFloat.h"
#include "records/CurveBlobs.h"
#include "records/CurveColours.h"
#include "store/DateTimeText.h"
#include "store/Field.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace orvex {

namespace {

const QString ValueFormat = QStringLiteral("#,##0.00;(#,##0.00)");
const QString PercentFormat = QStringLiteral("##0.# %");

// The lines of a text as the page keeps them: at most TextLimit characters and LineLimit
// lines, so a field of any length costs a bounded copy. `cut` says whether anything was left.
QStringList linesOf(const QString& text, bool* cut)
{
    // «\r\n» stands first in the pattern, so a Windows line end counts as one break and not as two
    // with an empty line between.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    *cut = text.size() > ReportContent::TextLimit;
    // Splitting an empty text would give a list of one empty line; an empty memo must have none.
    if (text.isEmpty())
        return {};
    QStringList lines = text.left(ReportContent::TextLimit).split(breaks);
    // Characters are cut before lines, so a text within the character limit can still be cut here,
    // for instance one made of line breaks alone.
    if (lines.size() > ReportContent::LineLimit) {
        lines.resize(ReportContent::LineLimit);
        *cut = true;
    }
    return lines;
}

QString quoted(const QString& text)
{
    const QString head = text.left(ReportContent::QuoteLimit);
    return QStringLiteral("«") + head
        + (text.size() > head.size() ? QStringLiteral("…") : QString()) + QStringLiteral("»");
}

QString numberText(double v)
{
    return QString::number(v, 'g', 6);
}

// The settings row may be missing (a base being set up): its fields then read as nothing.
bool hasRow(Table& t)
{
    // A row being inserted has fields to read although the table may still count no records.
    return t.isActive() && (t.recordCount() > 0 || t.state() == Table::State::Insert);
}

// A flow bar, or the note why the cell gives none.
void addFlowBar(
    Series& bars, QStringList& notes, const QString& chart, const QString& cell, int injector)
{
    // An empty cell means that nothing was measured, so it gives neither a bar nor a note.
    if (cell.isEmpty())
        return;
    int value = 0;
    try {
        // The error is caught per cell, so one unreadable flow costs one bar and not the page.
        // Exceptions of other kinds pass through to the caller.
        value = flowCellInteger(cell);
    } catch (const TableError&) {
        // The cell's own text goes in last: were it placed earlier, a «%2» typed in the cell would
        // be filled by the next arg call.
        notes << QStringLiteral("%1, форсунка %2: %3 не число — столбик не показан")
                     .arg(chart)
                     .arg(injector)
                     .arg(quoted(cell));
        return;
    }
    // A readable 0 or a negative number is dropped without a note.
    if (value > 0)
        bars.addBar(value, QString::number(injector), ReportContent::BarColour);
}

// A resistance as the bar chart takes it, in single precision; nullopt with a note when it
// is no finite number there.
std::optional<float> resistance(double stored, int injector, QStringList& notes)
{
    const QString what = QStringLiteral("Сопротивление обмотки, форсунка %1: «%2» %3 — столбик "
                                        "не показан");
    // This test comes first because a NaN is not greater than anything and would slip through the
    // range test below.
    if (!std::isfinite(stored)) {
        notes << what.arg(injector).arg(numberText(stored), QStringLiteral("не число"));
        return std::nullopt;
    }
    // Converting a double beyond the float range is undefined, so it must be caught before the
    // cast. A stored 1e39 is finite as a double but too large here.
    if (std::abs(stored) > double(std::numeric_limits<float>::max())) {
        notes << what.arg(injector).arg(numberText(stored), QStringLiteral("вне пределов"));
        return std::nullopt;
    }
    return float(stored);
}

// The day of a visit as the page names it: the program's date text at midnight (a date alone).
QString visitDay(const QDateTime& moment)
{
    return DateTimeText::text(QDateTime(moment.date(), QTime(0, 0)));
}

// The previous visit's flow bars of one chart; a stored flow that is no whole number is left
// out with a note.
void addPreviousBars(Series& bars, QStringList& notes, const QString& chart, const QString& day,
    const std::array<int, ClientFind::Injectors>& flows,
    const std::array<bool, ClientFind::Injectors>& broken)
{
    // The broken flag is tested before the number, as the number beside a set flag has no meaning
    // to draw.
    for (int k = 1; k <= ClientFind::Injectors; ++k) {
        const std::size_t i = std::size_t(k - 1);
        if (broken[i]) {
            notes << QStringLiteral("%1, визит %2, форсунка %3: расход не число — столбик не "
                                    "показан")
                         .arg(chart, day)
                         .arg(k);
            continue;
        }
        if (flows[i] > 0)
            bars.addBar(flows[i], QString::number(k), ReportContent::BarColour);
    }
}

} // namespace

std::vector<int> ReportContent::barGroups(const Series& now, const Series& previous)
{
    // Gives the injector positions that the two visits' bars need together, read back from the bar
    // labels. Bars 1, 2, 4 now and 2, 3 before give the groups 1, 2, 3, 4, so both series share
    // one set of places.
    std::vector<int> groups;
    for (const Series* s : {&now, &previous})
        for (const SeriesPoint& p : s->points())
            groups.push_back(p.label.toInt());
    // std::unique removes only equal neighbours, so the sort must come first; it also puts the
    // groups in injector order.
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

QString ReportContent::previousLegend() const
{
    return QStringLiteral("визит ") + visitDay(m_previousDate);
}

const QStringList& ReportContent::graphEntries()
{
    // An entry's place in the list is the graph choice, so the order must match the cases of
    // chartSetup(): 0 is DataTx, 1 is DataGb, 2 is DataCl.
    static const QStringList entries = {
        QStringLiteral(" График \"Время реакции\""),
        QStringLiteral(" График \"ГБО.Импульс\""),
        QStringLiteral(" График \"История чистки\""),
    };
    return entries;
}

ReportChartSetup ReportContent::chartSetup(int choice, double tmgb)
{
    // The prefix chosen here decides which fields build() reads: it appends the injector number,
    // so choice 1 reads DataGb1, DataGb2 and so on. An index other than 1 or 2 falls to the first
    // graph. tmgb matters only for choice 1.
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
    // A sum of 0 gives 0 instead of a division by zero. The factor 100 is applied here: 30 of 120
    // is passed on as 25.
    return FormatFloat(PercentFormat, sum != 0 ? 100.0 * value / sum : 0.0, QLocale());
}

QString ReportContent::percentMark(const Series& bars, int i)
{
    // The sum covers only the bars in the series, so an injector left out lowers no share: bars of
    // 90, 110 and 100 give the first one 30 %.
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
    // An object that was never built, or was cleared, thus still has a complete chart setup,
    // titles and colours to draw an empty page with.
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
    const auto colours = curveColours(settings);
    for (int k = 1; k <= Injectors; ++k)
        m_curves[std::size_t(k - 1)].setColour(colours[std::size_t(k - 1)]);
}

void ReportContent::recolour(Table& settings, ColourNumber etalon)
{
    // Only colours change and the points stay. The etalon's colour is taken over only once a build
    // has copied the live curve; until then it keeps its first colour.
    takeColours(settings);
    if (m_etalonCopied)
        m_etalon.setColour(etalon);
}

void ReportContent::clear()
{
    // Assigning a fresh object resets all fields at once, so a new field needs no line here unless
    // it must survive, as the etalon's flag and colour do.
    ReportContent empty;
    empty.m_etalonCopied = m_etalonCopied;
    empty.m_etalon.setColour(m_etalon.colour());
    *this = std::move(empty);
}

// On an exception this object is unchanged. The live etalon source is outside that promise: if its
// kind was switched before the error, it stays switched.
void ReportContent::build(Table& clients, Table& settings, const FlowGrid& flow, int choice,
    EtalonCurveSource& etalon, const ClientFind* previousFrom, const VerdictInput* verdict)
{
    // Built aside and taken whole: a table error half way leaves no page of two records.
    ReportContent next;
    // The flag and colour carry over because a graph without an etalon copies nothing below and
    // would otherwise fall back to the first colour.
    next.m_etalonCopied = m_etalonCopied;
    next.m_etalon.setColour(m_etalon.colour());
    next.takeColours(settings);
    next.m_memo1 = linesOf(hasRow(settings)
            ? settings.FieldByName(QStringLiteral("Privat")).shownText(TextLimit + 1)
            : QString(),
        &next.m_memo1Cut);
    // Without a client row the texts stay empty, the dates invalid and the curves blank, but the
    // page is still built.
    const bool client = hasRow(clients);
    // One character past the limit is enough to know the page must cut it: a damaged record's
    // hundreds of megabytes are never read.
    auto text = [&](const char* name) {
        return client ? clients.FieldByName(QLatin1String(name)).shownText(TextLimit + 1)
                      : QString();
    };
    next.m_memo2 = linesOf(text("Comment"), &next.m_memo2Cut);
    const QString plate = text("NrAvto");
    const QString car = text("Car");
    const QString injector = text("Injector");
    next.m_plate = plate.left(TextLimit);
    next.m_car = car.left(TextLimit);
    // The injector text has no field of its own, so its untrimmed copy is measured here, before
    // the line below cuts it.
    next.m_memo3Cut
        = plate.size() > TextLimit || car.size() > TextLimit || injector.size() > TextLimit;
    next.m_dateGraf
        = client ? clients.FieldByName(QStringLiteral("DateGraf")).AsDateTime() : QDateTime();
    next.m_memo3 = {dateText(next.m_dateGraf),
        QStringLiteral("Клиент:   ") + next.m_plate + ' ' + next.m_car,
        QStringLiteral("Форсунки: ") + injector.left(TextLimit)};

    for (int k = 1; k <= Injectors && client; ++k) {
        const std::optional<float> rx = resistance(
            clients.FieldByName(QStringLiteral("Rx%1").arg(k)).AsFloat(), k, next.m_notes);
        // A resistance of 0 or less gives no bar and no note. The label holds the injector number
        // because bars are packed: readings of 12, 0 and 13 leave two bars, labelled 1 and 3.
        if (rx && *rx > 0)
            next.m_rx.addBar(double(*rx), QString::number(k), BarColour);
    }
    const QString before = QStringLiteral("Расход до чистки");
    const QString after = QStringLiteral("Расход после чистки");
    // Column 1 of the flow grid is the flow before cleaning and column 2 the flow after. Two loops
    // rather than one keep the notes of each chart together.
    for (int k = 1; k <= Injectors; ++k)
        addFlowBar(next.m_before, next.m_notes, before, flow.cell(k, 1), k);
    for (int k = 1; k <= Injectors; ++k)
        addFlowBar(next.m_after, next.m_notes, after, flow.cell(k, 2), k);
    if (previousFrom && client) {
        // The visit pointer below points into this vector, so the vector must live as long as the
        // pointer is used. An empty list leaves m_compared unset.
        const std::vector<ClientFind::Visit> visits = previousFrom->earlierVisits(1);
        if (const ClientFind::Visit* visit = visits.empty() ? nullptr : &visits.front()) {
            next.m_compared = true;
            next.m_previousDate = visit->date;
            const QString day = visitDay(visit->date);
            addPreviousBars(
                next.m_prevBefore, next.m_notes, before, day, visit->before, visit->beforeBroken);
            addPreviousBars(
                next.m_prevAfter, next.m_notes, after, day, visit->after, visit->afterBroken);
        }
    }

    // An index out of range goes to the nearest graph (-1 to 0, 5 to 2), so the setup and the kept
    // choice agree.
    next.m_choice = std::clamp(choice, 0, ChoiceCount - 1);
    // The limit test below is written as a negation so that it catches a NaN too: every comparison
    // with NaN is false, and a plain «greater than» would let it reach the axis.
    double tmgb = client ? clients.FieldByName(QStringLiteral("TmGB")).AsFloat() : 0;
    // Beyond a million seconds no stand window is meant, and the axis could not be drawn.
    if (next.m_choice == 1 && !(std::abs(tmgb) <= 1e9)) {
        next.m_notes << QStringLiteral("Окно ГБО (TmGB): «%1» %2 — ось времени 0 … 0")
                            .arg(numberText(tmgb),
                                std::isfinite(tmgb) ? QStringLiteral("вне пределов")
                                                    : QStringLiteral("не число"));
        tmgb = 0;
    }
    next.m_setup = chartSetup(next.m_choice, tmgb);
    QStringList damagedNames;
    for (int k = 1; k <= Injectors && client; ++k) {
        const QString name = next.m_setup.fieldPrefix + QString::number(k);
        // A damaged curve does not stop the loop. Its reason goes to m_damaged by injector, while
        // the page's notes get one line naming all such curves.
        const GraphRead read = CurveBlobs::show(clients, name, next.m_curves[std::size_t(k - 1)]);
        if (read.isDamaged()) {
            next.m_damaged << QStringLiteral("%1: %2").arg(legendTitle(k).trimmed(), read.reason);
            damagedNames << legendTitle(k).trimmed();
        }
    }
    if (!damagedNames.isEmpty())
        next.m_notes << QStringLiteral("Повреждены кривые: %1 — не показаны")
                            .arg(damagedNames.join(QStringLiteral(", ")));
    if (next.m_setup.etalonShown) {
        // Checking a button that is already checked loads nothing again.
        if (etalon.kind() != next.m_setup.etalonKind)
            etalon.selectKind(next.m_setup.etalonKind);
        // Read after the kind is settled, so the points belong to the graph shown. They are
        // copied, and the built page keeps its etalon when the live one moves on.
        const Series& source = etalon.FastLineSeriesEtalon();
        next.m_etalon.assignPoints(source.points());
        next.m_etalon.setColour(source.colour());
        next.m_etalonCopied = true;
    }
    if (verdict) {
        ConclusionFacts facts;
        // The conclusion is dated by the visit (Date), while the first page's head shows DateGraf;
        // the two can differ.
        facts.visit
            = client ? clients.FieldByName(QStringLiteral("Date")).AsDateTime() : QDateTime();
        facts.mileage = text("Odometr").left(TextLimit);
        facts.plate = next.m_plate;
        facts.car = next.m_car;
        facts.injector = injector.left(TextLimit);
        // findField with the null test lets a settings table without this column through; the unit
        // then stays empty and compose() writes «мл».
        if (hasRow(settings))
            if (Field* unit = settings.findField(QStringLiteral("FlowUnit")))
                facts.flowUnit = unit->shownText(TextLimit + 1).left(TextLimit);
        facts.station = next.m_memo1;
        // The record is judged here, from the same input that compose() gets, so figures and
        // grades match by position. Without a verdict input m_conclusion stays uncomposed and memo
        // 3 keeps its three lines.
        next.m_conclusion = ConclusionContent::compose(facts, *verdict, judgeRecord(*verdict));
        // The band holds a fourth line at the memo's size.
        next.m_memo3 << next.m_conclusion.total();
    }
    *this = std::move(next);
}

} // namespace orvex
