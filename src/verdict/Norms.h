#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orvex {

// The etalon's InjType codes (the etalon tab's radio group «Тип форсунки»).
enum class InjectorType : int {
    Unknown = 0,
    Lpg = 1, // «ГБО»
    Petrol = 2, // «Бензиновая»
    Gdi = 3, // «GDI»
    Fsa = 4, // «FSA»
    Other = 5, // «Другой тип»
};
inline constexpr int InjectorTypeCount = 5;
// «ГБО», «Бензиновая», «GDI», «FSA», «Другой тип»; empty for Unknown.
QString injectorTypeText(InjectorType type);
// A stored InjType as a type: anything but 1 ... 5 is Unknown.
InjectorType injectorTypeFromCode(int code);

// Every threshold the verdict uses. The stored name of each (normKeyName) is the key of its row
// in the norms table and of an etalon's own overrides, so never rename one.
enum class NormKey : int {
    RxMin, // Ω; 0 with RxMax 0: no window
    RxMax, // Ω
    RxLowMin, // Ω, petrol low-impedance window (Бензиновая only: a set whose etalon, else
    // median, reads 8 Ω or less is low-impedance)
    RxLowMax, // Ω
    RxEtalonNormal, // % |Δ| from the etalon's resistance: up to it «норма»
    RxEtalonAttention, // %: up to it «внимание», beyond «замена»
    RxSetMedian, // % from the set's median: beyond it «внимание»
    RxSetSpread, // Ω, max − min of a petrol high-impedance set: beyond it the farthest «внимание»
    // (the one farthest from the set's median; 0: not used)
    TxEtalonNormal, // % mean relative difference of the response-time curve
    TxEtalonAttention,
    TxSetNormal, // % distance from the set's median curve
    TxSetAttention,
    GbEtalonNormal, // % LPG opening time against the etalon's
    GbEtalonAttention,
    GbMinDifference, // ms: never judged closer than this
    GbSetMedian, // % from the set's median opening: beyond it «внимание»
    GbDepthShare, // % of the etalon's dip depth: below it «внимание», «вялое срабатывание»
    GbDisagreement, // ms: the two opening detectors differ more: «неуверенно»
    FlowNominalNormal, // % against the etalon's nominal flow
    FlowNominalAttention,
    FlowSetNormal, // % from the row's median
    FlowSetAttention,
    CleaningUnchanged, // % change of flow within which cleaning counts as «без изменений»
    Count
};
inline constexpr int NormKeyCount = int(NormKey::Count);

// Where a threshold comes from, said beside it on the «Нормы» page, the «Заключение» page and
// in the help file.
enum class NormSource {
    MakerFigure, // a figure injector or car makers publish
    WorkshopRule, // a common workshop rule of thumb, not a standard
    Workshop, // changed by this workshop on the «Нормы» page
    Etalon, // the etalon's own override
};
QString normSourceText(NormSource source);

// The stored key ("RxMin"), the operator's label («Сопротивление, от, Ом») and the unit.
QString normKeyName(NormKey key);
std::optional<NormKey> normKeyFromName(const QString& name);
QString normKeyLabel(NormKey key);
// Whether a type's verdict uses a threshold at all (the low-impedance window and the spread are
// petrol's, the opening's LPG's), for the «Нормы» page to show only what counts.
bool normApplies(InjectorType type, NormKey key);

// One type's thresholds, each with where it comes from.
class Norms
{
public:
    double operator[](NormKey key) const { return m_value[std::size_t(key)]; }
    NormSource source(NormKey key) const { return m_source[std::size_t(key)]; }
    void set(NormKey key, double value, NormSource source);
    bool operator==(const Norms&) const = default;

    // The built-in thresholds of a type, with their sources (MakerFigure or WorkshopRule).
    static Norms defaults(InjectorType type);

private:
    std::array<double, NormKeyCount> m_value {};
    std::array<NormSource, NormKeyCount> m_source {};
};

} // namespace orvex
