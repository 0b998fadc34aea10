/*
 * Turns a judged record into the finished texts of the conclusion page and its CSV lines.
 * compose() does the work in one pass: head and total first, then a row for each injector with
 * something to say, the spread and eye notes, and last the verdict's notes and the thresholds. The
 * rows keep raw optional values, and the cell methods and csvLines() format them on demand, so
 * page and CSV differ in layout but not in figures. The input and the verdict passed in must
 * belong together, since they are paired by position.
 */
#include "report/ConclusionContent.h"

#include "report/ReportCsv.h"
#include "verdict/VerdictText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

const QString Dash = QStringLiteral("—");

// Checks by eye count as figures too: an injector with no measurement but a judged spray still
// gets its row.
bool hasFigures(const InjectorFigures& f)
{
    return f.rx || !f.tx.empty() || !f.gb.empty() || f.flowBefore || f.flowAfter
        || f.leak != EyeCheck::NotChecked || f.spray != EyeCheck::NotChecked;
}

QString positions(const std::vector<int>& list)
{
    QStringList out;
    for (int k : list)
        out << QString::number(k);
    return out.join(QStringLiteral(", "));
}

// The thresholds that bear on a type: the low-impedance window and the set's spread only for
// petrol, the LPG opening only for LPG, the nominal flow only when the etalon gives one.
std::vector<NormKey> normsFor(InjectorType type, const Norms& norms, bool nominal)
{
    // In the switch below, continue drops the key from the list, while break only leaves the
    // switch and lets it be pushed.
    std::vector<NormKey> keys;
    for (int i = 0; i < NormKeyCount; ++i) {
        const auto key = NormKey(i);
        switch (key) {
        case NormKey::RxMin:
        case NormKey::RxMax:
            // The window is dropped only when both of its limits are 0. With a minimum of 0 and a
            // maximum of 16 both lines stay, so the reader sees the whole window.
            if (norms[NormKey::RxMin] == 0 && norms[NormKey::RxMax] == 0)
                continue;
            break;
        case NormKey::RxLowMin:
        case NormKey::RxLowMax:
            if (type != InjectorType::Petrol
                || (norms[NormKey::RxLowMin] == 0 && norms[NormKey::RxLowMax] == 0))
                continue;
            break;
        case NormKey::RxSetSpread:
            if (type != InjectorType::Petrol)
                continue;
            break;
        case NormKey::GbEtalonNormal:
        case NormKey::GbEtalonAttention:
        case NormKey::GbMinDifference:
        case NormKey::GbSetMedian:
        case NormKey::GbDepthShare:
        case NormKey::GbDisagreement:
            if (type != InjectorType::Lpg)
                continue;
            break;
        case NormKey::FlowNominalNormal:
        case NormKey::FlowNominalAttention:
            if (!nominal)
                continue;
            break;
        // Keys without a case apply to all types, so a new NormKey is listed for everyone until it
        // gets a case here.
        default:
            break;
        }
        keys.push_back(key);
    }
    return keys;
}

} // namespace

QString ConclusionContent::decimal(double v, int decimals)
{
    // QString::number writes a point whatever the locale, so the replacement gives the same text
    // on any machine: 12.5 with 2 decimals becomes «12,50».
    QString s = QString::number(v, 'f', decimals);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString ConclusionRow::resistanceText() const
{
    return rx ? ConclusionContent::decimal(*rx, 2) : Dash;
}

QString ConclusionRow::timingText() const
{
    // The opening time wins when both times are known, as the page has one cell for them; the CSV
    // keeps both, in separate columns.
    if (opening)
        return QStringLiteral("открытие ") + ConclusionContent::decimal(*opening, 2)
            + (openingUnsure ? QStringLiteral(" (неуверенно)") : QString());
    if (minPulse)
        return QStringLiteral("мин. импульс ") + ConclusionContent::decimal(*minPulse, 2);
    return Dash;
}

QString ConclusionRow::flowText(const QString& unit) const
{
    // The tests ask whether a value is present, not whether it is above zero, so a stored 0 prints
    // as 0. The unit is free text and goes in by the last arg call, so a «%1» inside it is not
    // taken for a place marker.
    QString text;
    if (flowBefore && flowAfter)
        text = QStringLiteral("%1 → %2 %3").arg(*flowBefore).arg(*flowAfter).arg(unit);
    else if (flowBefore)
        text = QStringLiteral("до очистки %1 %2").arg(*flowBefore).arg(unit);
    else if (flowAfter)
        text = QStringLiteral("после очистки %1 %2").arg(*flowAfter).arg(unit);
    else
        return Dash;
    return text;
}

QString ConclusionRow::reasonText() const
{
    return reasons.join(QStringLiteral("; "));
}

const QStringList& ConclusionContent::columns()
{
    // The order is that of the page's cells. The CSV has its own head, with eight columns against
    // these six, because it splits the times and the flows.
    static const QStringList heads = {
        QStringLiteral("Форсунка"),
        QStringLiteral("Сопротивление, Ом"),
        QStringLiteral("Срабатывание, ms"),
        QStringLiteral("Расход до → после очистки"),
        QStringLiteral("Итог"),
        QStringLiteral("Причины"),
    };
    return heads;
}

QString ConclusionContent::csvHeader()
{
    // The names must stay in the order in which csvLines() lists its values; a column added to one
    // needs its partner in the other.
    return QStringLiteral("Форсунка;Сопротивление, Ом;Мин. импульс, ms;Открытие, ms;Расход до;"
                          "Расход после;Итог;Причины");
}

QStringList ConclusionContent::csvLines() const
{
    // A missing value becomes an empty field, not a dash, so the columns keep their places and a
    // number column holds no text.
    auto num = [](const std::optional<double>& v) { return v ? ReportCsv::number(*v) : QString(); };
    // A resistance is a single-precision figure, as the first page's bars take it.
    auto ohms = [](const std::optional<double>& v) {
        return v ? ReportCsv::number(float(*v)) : QString();
    };
    auto whole = [](const std::optional<int>& v) { return v ? QString::number(*v) : QString(); };
    // Injectors left out of m_rows give no line, so the first field, not the line's place, tells
    // which injector it is.
    QStringList lines;
    for (const ConclusionRow& r : m_rows)
        lines << ReportCsv::line(
            {QString::number(r.injector), ohms(r.rx), num(r.minPulse), num(r.opening),
                whole(r.flowBefore), whole(r.flowAfter), gradeText(r.grade), r.reasonText()});
    return lines;
}

bool ConclusionContent::anyReplace() const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
        [](const ConclusionRow& r) { return r.grade == Grade::Replace; });
}

ConclusionContent ConclusionContent::compose(
    const ConclusionFacts& facts, const VerdictInput& input, const RecordVerdict& verdict)
{
    ConclusionContent c;
    c.m_composed = true;
    c.m_station = facts.station;
    // A unit of blanks counts as none.
    c.m_unit = facts.flowUnit.trimmed().isEmpty() ? QStringLiteral("мл") : facts.flowUnit.trimmed();

    QString visit = QStringLiteral("Дата визита: ")
        + (facts.visit.isValid() ? facts.visit.date().toString(QStringLiteral("dd.MM.yyyy"))
                                 : Dash);
    const QString mileage = facts.mileage.trimmed();
    // The unit is added only to a plain whole number: «125000» becomes «125000 км», while «125
    // тыс.» or «125 000» fails the conversion and is printed as typed.
    if (!mileage.isEmpty()) {
        bool digits = false;
        mileage.toLongLong(&digits);
        visit += QStringLiteral(", пробег: ") + mileage
            + (digits ? QStringLiteral(" км") : QString());
    }
    const QString type = injectorTypeText(input.type);
    // The etalon and the choice arrive as separate values, so both must say that there is one
    // before input.etalon is read.
    const bool compared = input.etalon && input.choice != EtalonChoice::None;
    // This text is looked up in the verdict's notes and later removed from them by exact match, so
    // it must equal the verdict's wording letter for letter.
    const QString otherType = QStringLiteral("эталон другого типа");
    QString etalon = QStringLiteral("эталон не выбран");
    if (compared) {
        const QString name = input.etalon->name.trimmed();
        etalon = name.isEmpty() ? QStringLiteral("№ %1").arg(input.etalon->nr) : name;
        // Named, but not compared: the owner must not read it as the reference.
        if (verdict.notes.contains(otherType))
            etalon += QStringLiteral(" (") + otherType + QStringLiteral(", не сравнивались)");
    }
    // Plate and car are trimmed after joining, so a missing one leaves no stray blank at the end.
    c.m_head = {visit,
        QStringLiteral("Автомобиль: ") + (facts.plate + QLatin1Char(' ') + facts.car).trimmed(),
        QStringLiteral("Форсунки: ") + (facts.injector.trimmed().isEmpty() ? Dash : facts.injector)
            + QStringLiteral(", тип: ") + (type.isEmpty() ? QStringLiteral("не указан") : type),
        QStringLiteral("Эталон для сравнения: ") + etalon};
    c.m_total = verdictTotal(verdict);

    std::vector<int> leak, spray;
    for (int k = 1; k <= VerdictInjectors; ++k) {
        const InjectorFigures& f = input.injectors[std::size_t(k - 1)];
        const InjectorVerdict& v = verdict.injectors[std::size_t(k - 1)];
        if (f.leak != EyeCheck::NotChecked)
            leak.push_back(k);
        if (f.spray != EyeCheck::NotChecked)
            spray.push_back(k);
        // A position is skipped only when it has no figure and no grade either; one that the
        // verdict did grade keeps its row even without figures of its own.
        if (!hasFigures(f) && v.grade == Grade::NotChecked)
            continue;
        ConclusionRow r;
        r.injector = k;
        r.grade = v.grade;
        r.rx = f.rx;
        // back() on an empty curve is undefined, hence the test; without a curve the field stays
        // empty.
        if (!f.tx.y.empty())
            r.minPulse = f.tx.y.back();
        // The opening time comes from the verdict, not from the input: it is a result of judging
        // the curve.
        r.opening = v.openingMs;
        r.openingUnsure = v.openingUnsure;
        r.flowBefore = f.flowBefore;
        r.flowAfter = f.flowAfter;
        r.cleaning = v.cleaning;
        r.reasons = v.reasons();
        c.m_rows.push_back(std::move(r));
    }

    const QString norm = QStringLiteral(" (норма — не более %1 %)")
                             .arg(decimalText(input.norms[NormKey::FlowSetNormal]));
    // Whole percents, with halves rounded away from zero: 13.5 reads «14 %» and 3.4 reads «3 %».
    auto percent = [](double v) { return QStringLiteral("%1 %").arg(std::lround(v)); };
    // With neither spread known no branch runs and m_spread stays empty, so the norm is not
    // printed alone.
    if (verdict.spreadBefore && verdict.spreadAfter)
        c.m_spread = QStringLiteral("Разброс подачи: до очистки %1, после — %2")
                         .arg(percent(*verdict.spreadBefore), percent(*verdict.spreadAfter))
            + norm;
    else if (verdict.spreadBefore)
        c.m_spread
            = QStringLiteral("Разброс подачи: до очистки %1").arg(percent(*verdict.spreadBefore))
            + norm;
    else if (verdict.spreadAfter)
        c.m_spread
            = QStringLiteral("Разброс подачи: после очистки %1").arg(percent(*verdict.spreadAfter))
            + norm;

    if (leak.empty() && spray.empty()) {
        c.m_eye = QStringLiteral("Подтекание и факел на глаз не проверялись.");
    } else {
        QStringList parts;
        if (!leak.empty())
            parts << QStringLiteral("подтекание — форсунки ") + positions(leak);
        if (!spray.empty())
            parts << QStringLiteral("факел — форсунки ") + positions(spray);
        c.m_eye = QStringLiteral("Оценено мастером на глаз: ") + parts.join(QStringLiteral("; "))
            + QLatin1Char('.');
    }
    // The head says already when no etalon was chosen or it is of another type.
    c.m_notes = verdict.notes;
    c.m_notes.removeAll(QStringLiteral("эталон не выбран"));
    // This note goes only when the head's etalon line carries it; without a compared etalon the
    // head says nothing of the type and the note must stay.
    if (compared)
        c.m_notes.removeAll(otherType);

    // The order matters: input.etalon may be empty, and compared guards its reading.
    const bool nominal = compared && input.etalon->flowNominal;
    for (NormKey key : normsFor(input.type, input.norms, nominal))
        c.m_norms << QStringLiteral("%1: %2 — %3")
                         .arg(normKeyLabel(key), decimalText(input.norms[key]),
                             normSourceText(input.norms.source(key)));
    return c;
}

} // namespace orvex
