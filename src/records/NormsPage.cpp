/*
 * Holds the thresholds of one page in memory and decides what a typed text does to them; it writes
 * nothing to the base. A show call loads the type and its norms, check judges a text without
 * changing anything, and apply takes the resulting Change into the norms shown. The mode decides
 * whether an empty text or the type's own value means that an override goes away. Paired limits
 * are checked against the norms shown at that moment, so the order of edits matters: to move a
 * window above its present top, the upper end has to be applied first.
 */
#include "records/NormsPage.h"

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

// Pairs whose first may never exceed the second: the resistance windows, and the «норма» band
// inside the «внимание» band of every two-step rule.
struct Ordered
{
    NormKey lower;
    NormKey upper;
};
// A key stands in one pair at most; a key in none is only checked for being a number and not
// negative.
constexpr Ordered OrderedPairs[] = {
    {NormKey::RxMin, NormKey::RxMax},
    {NormKey::RxLowMin, NormKey::RxLowMax},
    {NormKey::RxEtalonNormal, NormKey::RxEtalonAttention},
    {NormKey::TxEtalonNormal, NormKey::TxEtalonAttention},
    {NormKey::TxSetNormal, NormKey::TxSetAttention},
    {NormKey::GbEtalonNormal, NormKey::GbEtalonAttention},
    {NormKey::FlowNominalNormal, NormKey::FlowNominalAttention},
    {NormKey::FlowSetNormal, NormKey::FlowSetAttention},
};

// The tolerance is relative above 1 and fixed at 1e-9 below it: for 2.5 a difference up to 2.5e-9
// still counts as equal, so rounding alone makes no override.
bool same(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// `accepted` stays false and `value` empty, so apply ignores the result.
NormsPage::Change refused(NormKey key, QString why)
{
    NormsPage::Change c;
    c.key = key;
    c.refusal = std::move(why);
    return c;
}

} // namespace

QList<NormKey> NormsPage::keysOf(InjectorType type)
{
    QList<NormKey> keys;
    if (type == InjectorType::Unknown)
        return keys;
    for (int i = 0; i < NormKeyCount; ++i)
        if (normApplies(type, NormKey(i)))
            keys << NormKey(i);
    return keys;
}

// A key not listed here is shown in percent, so a new threshold in another unit needs a case of
// its own.
QString NormsPage::unitOf(NormKey key)
{
    switch (key) {
    case NormKey::RxMin:
    case NormKey::RxMax:
    case NormKey::RxLowMin:
    case NormKey::RxLowMax:
    case NormKey::RxSetSpread:
        return QStringLiteral("Ом");
    case NormKey::GbMinDifference:
    case NormKey::GbDisagreement:
        return QStringLiteral("ms");
    default:
        return QStringLiteral("%");
    }
}

QString NormsPage::valueText(double value)
{
    // 2.5 goes from `2.500000` to `2,5`, and 100 from `100.000000` to `100`: the dot stops the
    // loop before it reaches the zeros of the whole part.
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative value rounds to `-0.000000`, which the steps above cut down to `-0`.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

std::optional<double> NormsPage::parseValue(const QString& text)
{
    QString t = text.trimmed();
    // `1.234,5` gets two dots here and is refused, so a thousands separator is not accepted.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void NormsPage::showWorkshop(InjectorType type, const Norms& norms)
{
    m_mode = Mode::Workshop;
    m_type = type;
    m_norms = norms;
    m_typeNorms = norms;
}

void NormsPage::showEtalon(InjectorType type, const Norms& typeNorms, const Norms& etalonNorms)
{
    m_mode = Mode::Etalon;
    m_type = type;
    m_typeNorms = typeNorms;
    m_norms = etalonNorms;
}

NormsPage::Row NormsPage::row(NormKey key) const
{
    return {key, normKeyLabel(key), valueText(m_norms[key]), unitOf(key),
        normSourceText(m_norms.source(key))};
}

QList<NormsPage::Row> NormsPage::rows() const
{
    QList<Row> rows;
    for (NormKey key : keysOf(m_type))
        rows << row(key);
    return rows;
}

NormsPage::Change NormsPage::check(NormKey key, const QString& text) const
{
    Change c;
    c.key = key;
    // In Workshop mode an empty text goes on to parseValue and is refused as no number.
    if (m_mode == Mode::Etalon && text.trimmed().isEmpty()) {
        c.accepted = true; // back to the type's value
        return c;
    }
    const std::optional<double> value = parseValue(text);
    if (!value)
        return refused(key,
            QStringLiteral("«%1» — не число: введите число, например 2,5.").arg(text.trimmed()));
    if (*value < 0)
        return refused(key, QStringLiteral("Норма не может быть меньше нуля."));
    // With a window of 2 to 4, typing 5 for the lower end is refused and 4 is accepted, since
    // equal ends are allowed.
    for (const Ordered& pair : OrderedPairs) {
        const bool lower = key == pair.lower;
        if (!lower && key != pair.upper)
            continue;
        const NormKey other = lower ? pair.upper : pair.lower;
        const double bound = m_norms[other];
        if (lower ? *value > bound : *value < bound)
            return refused(key,
                QStringLiteral("«%1» не может быть %2, чем «%3» (%4 %5): сначала измените «%3».")
                    .arg(normKeyLabel(key),
                        lower ? QStringLiteral("больше") : QStringLiteral("меньше"),
                        normKeyLabel(other), valueText(bound), unitOf(other)));
    }
    c.accepted = true;
    // For an etalon a value equal to the type's leaves `value` empty, which apply reads as
    // removing the override. A workshop value is passed on even when it is the default;
    // NormsBook::setValue then deletes the row.
    if (m_mode == Mode::Workshop || !same(*value, m_typeNorms[key]))
        c.value = *value;
    return c;
}

void NormsPage::apply(const Change& change)
{
    if (!change.accepted)
        return;
    if (change.value)
        m_norms.set(change.key, *change.value,
            m_mode == Mode::Etalon ? NormSource::Etalon : NormSource::Workshop);
    else
        m_norms.set(change.key, m_typeNorms[change.key], m_typeNorms.source(change.key));
}

} // namespace orvex
