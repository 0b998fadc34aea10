/*
 * Turns the verdict's threshold keys, injector types and threshold sources into text, and builds
 * the built-in thresholds for each injector type. One table, indexed by NormKey, serves both
 * directions of the name lookup and the labels, so its row order has to follow the enum. Values
 * outside an enum's range give an empty text, Unknown or nullopt rather than an error.
 * Norms::defaults fills a Norms through set, which keeps each value together with its source.
 */
#include "verdict/Norms.h"

namespace orvex {

namespace {

struct KeyInfo
{
    // Plain ASCII, because it is read as Latin-1 both when it is written out and when it is
    // compared.
    const char* name;
    // Holds Cyrillic and signs such as «−», so it has to be decoded as UTF-8.
    const char* label;
};

// By NormKey. The names are stored in the base: never change one.
constexpr KeyInfo Keys[NormKeyCount] = {
    {"RxMin", "Сопротивление, от, Ом"},
    {"RxMax", "Сопротивление, до, Ом"},
    {"RxLowMin", "Сопротивление низкоомной, от, Ом"},
    {"RxLowMax", "Сопротивление низкоомной, до, Ом"},
    {"RxEtalonNormal", "Сопротивление от эталона: норма до, %"},
    {"RxEtalonAttention", "Сопротивление от эталона: внимание до, %"},
    {"RxSetMedian", "Сопротивление от медианы набора, до, %"},
    {"RxSetSpread", "Разброс сопротивлений (макс. − мин.), до, Ом"},
    {"TxEtalonNormal", "Время реакции от эталона: норма до, %"},
    {"TxEtalonAttention", "Время реакции от эталона: внимание до, %"},
    {"TxSetNormal", "Время реакции от медианы набора: норма до, %"},
    {"TxSetAttention", "Время реакции от медианы набора: внимание до, %"},
    {"GbEtalonNormal", "Открытие от эталона: норма до, %"},
    {"GbEtalonAttention", "Открытие от эталона: внимание до, %"},
    {"GbMinDifference", "Открытие: разница не в счёт до, ms"},
    {"GbSetMedian", "Открытие от медианы набора, до, %"},
    {"GbDepthShare", "Глубина провала тока от эталона, не менее, %"},
    {"GbDisagreement", "Расхождение двух методов открытия, до, ms"},
    {"FlowNominalNormal", "Расход от номинала: норма до, %"},
    {"FlowNominalAttention", "Расход от номинала: внимание до, %"},
    {"FlowSetNormal", "Расход от медианы ряда: норма до, %"},
    {"FlowSetAttention", "Расход от медианы ряда: внимание до, %"},
    {"CleaningUnchanged", "Изменение расхода «без изменений», до, %"},
};

} // namespace

// Each type has its own case and there is no default, so a compiler that checks enum switches can
// point out a type added later. Unknown, or a value cast from outside the enum, falls through to
// the empty string.
QString injectorTypeText(InjectorType type)
{
    switch (type) {
    case InjectorType::Lpg:
        return QStringLiteral("ГБО");
    case InjectorType::Petrol:
        return QStringLiteral("Бензиновая");
    case InjectorType::Gdi:
        return QStringLiteral("GDI");
    case InjectorType::Fsa:
        return QStringLiteral("FSA");
    case InjectorType::Other:
        return QStringLiteral("Другой тип");
    case InjectorType::Unknown:
        break;
    }
    return {};
}

InjectorType injectorTypeFromCode(int code)
{
    // The range check comes before the cast, so 5 becomes Other while 0, 6 or −1 become Unknown.
    // It relies on the codes running from 1 to InjectorTypeCount without a gap.
    return code >= 1 && code <= InjectorTypeCount ? InjectorType(code) : InjectorType::Unknown;
}

QString normSourceText(NormSource source)
{
    switch (source) {
    case NormSource::MakerFigure:
        return QStringLiteral("данные производителей");
    case NormSource::WorkshopRule:
        return QStringLiteral("правило мастерских");
    case NormSource::Workshop:
        return QStringLiteral("задано мастерской");
    case NormSource::Etalon:
        return QStringLiteral("задано эталоном");
    }
    return {};
}

QString normKeyName(NormKey key)
{
    // Count itself is 23, one past the last row, so it fails the check and gives an empty string.
    const int k = int(key);
    return k >= 0 && k < NormKeyCount ? QString::fromLatin1(Keys[k].name) : QString();
}

// The match is exact, including case: "RxMax" gives key 1, "rxmax" gives nullopt.
std::optional<NormKey> normKeyFromName(const QString& name)
{
    for (int k = 0; k < NormKeyCount; ++k)
        if (name == QLatin1String(Keys[k].name))
            return NormKey(k);
    // An unknown name can't be reported as key 0, since that is RxMin, a real threshold.
    return std::nullopt;
}

QString normKeyLabel(NormKey key)
{
    const int k = int(key);
    return k >= 0 && k < NormKeyCount ? QString::fromUtf8(Keys[k].label) : QString();
}

bool normApplies(InjectorType type, NormKey key)
{
    switch (key) {
    case NormKey::RxLowMin:
    case NormKey::RxLowMax:
    case NormKey::RxSetSpread:
        return type == InjectorType::Petrol;
    case NormKey::GbEtalonNormal:
    case NormKey::GbEtalonAttention:
    case NormKey::GbMinDifference:
    case NormKey::GbSetMedian:
    case NormKey::GbDepthShare:
    case NormKey::GbDisagreement:
        return type == InjectorType::Lpg;
    // Thresholds not listed above count for every type, Unknown included. A new key that belongs
    // to one type needs its own case, or it will apply to all of them.
    default:
        return key != NormKey::Count;
    }
}

void Norms::set(NormKey key, double value, NormSource source)
{
    // A negative key wraps to a huge unsigned number, so the single comparison below turns away
    // both ends of the range.
    const auto k = std::size_t(key);
    if (k >= m_value.size())
        return;
    m_value[k] = value;
    m_source[k] = source;
}

Norms Norms::defaults(InjectorType type)
{
    using K = NormKey;
    constexpr auto Maker = NormSource::MakerFigure;
    constexpr auto Rule = NormSource::WorkshopRule;
    // Starts with every value 0 and every source MakerFigure, the enum's first entry. Each key is
    // therefore set below, and a new one needs its own line here, or it would read as a maker's
    // figure of 0.
    Norms n;
    // No window unless the type has a published one (0 ... 0).
    n.set(K::RxMin, 0, Rule);
    n.set(K::RxMax, 0, Rule);
    n.set(K::RxLowMin, 0, Rule);
    n.set(K::RxLowMax, 0, Rule);
    // Only the resistance windows are chosen here, replacing the zeros above.
    switch (type) {
    case InjectorType::Petrol:
        // Carmakers publish 11–16 Ω class windows for high-impedance injectors; one carmaker's
        // rule allows max − min of 3 Ω within a set. The low-impedance, LPG and GDI windows
        // are the ranges workshops go by, not a figure we can cite.
        n.set(K::RxMin, 11, Maker);
        n.set(K::RxMax, 17, Maker);
        n.set(K::RxLowMin, 2, Rule);
        n.set(K::RxLowMax, 5, Rule);
        break;
    case InjectorType::Lpg:
        n.set(K::RxMin, 0.8, Rule);
        n.set(K::RxMax, 3.5, Rule);
        break;
    case InjectorType::Gdi:
        n.set(K::RxMin, 1.4, Rule);
        n.set(K::RxMax, 2.3, Rule);
        break;
    case InjectorType::Fsa: // no published window we can stand behind: etalon and set only
    case InjectorType::Other:
    case InjectorType::Unknown:
        break;
    }
    // From here on the values are common to all types except the set spread, and are stored even
    // where normApplies says the type doesn't use them.
    n.set(K::RxEtalonNormal, 10, Rule);
    // LPG makers allow ± 15 % on resistance for new parts.
    n.set(K::RxEtalonAttention, 15, type == InjectorType::Lpg ? Maker : Rule);
    n.set(K::RxSetMedian, 10, Rule);
    // Zero switches the spread check off for the types that have none.
    n.set(K::RxSetSpread, type == InjectorType::Petrol ? 3 : 0,
        type == InjectorType::Petrol ? Maker : Rule);
    n.set(K::TxEtalonNormal, 10, Rule);
    n.set(K::TxEtalonAttention, 20, Rule);
    n.set(K::TxSetNormal, 10, Rule);
    n.set(K::TxSetAttention, 20, Rule);
    // LPG makers hold new parts to ± 5 % on opening time; a used set is judged at 10 / 20 %.
    n.set(K::GbEtalonNormal, 10, Rule);
    n.set(K::GbEtalonAttention, 20, Rule);
    // An absolute floor under the percentages: 10 % of a 0.5 ms opening is only 0.05 ms, less than
    // this.
    n.set(K::GbMinDifference, 0.1, Rule);
    n.set(K::GbSetMedian, 10, Rule);
    n.set(K::GbDepthShare, 50, Rule);
    n.set(K::GbDisagreement, 0.1, Rule);
    n.set(K::FlowNominalNormal, 5, Rule);
    n.set(K::FlowNominalAttention, 10, Rule);
    // The 5 % flow balance is a common workshop rule, not a standard.
    n.set(K::FlowSetNormal, 5, Rule);
    n.set(K::FlowSetAttention, 10, Rule);
    n.set(K::CleaningUnchanged, 3, Rule);
    return n;
}

} // namespace orvex
