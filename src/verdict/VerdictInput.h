#pragma once

#include "verdict/Norms.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvex {

inline constexpr int VerdictInjectors = 6;

// One curve as stored: points in the order measured.
struct CurvePoints
{
    std::vector<double> x;
    std::vector<double> y;
    bool empty() const { return x.empty(); }
    bool operator==(const CurvePoints&) const = default;
};

// What the operator judged by eye: not looked at, fine, at fault.
enum class EyeCheck : int { NotChecked = 0, Good = 1, Fault = 2 };

// One position's figures. A missing figure is nullopt or an empty curve, never 0.
struct InjectorFigures
{
    std::optional<double> rx; // Ω, Rxk; nullopt: no reading
    CurvePoints tx; // DataTxk: x reaction time, y pulse time (ms); its last y is the Tx bar
    CurvePoints gb; // DataGbk: x time (ms), y current (A)
    std::optional<int> flowBefore; // PhA_k
    std::optional<int> flowAfter; // PhB_k
    EyeCheck leak = EyeCheck::NotChecked; // Leak_k: Fault is «подтекает»
    EyeCheck spray = EyeCheck::NotChecked; // Spray_k
    bool operator==(const InjectorFigures&) const = default;
};

// The etalon a record is compared with.
struct EtalonFigures
{
    int nr = 0; // the etalon's Nr
    QString name; // Injector
    InjectorType type = InjectorType::Unknown; // InjType
    std::optional<double> rx; // Rx
    CurvePoints tx; // DataTx
    CurvePoints gb; // DataGb
    std::optional<double> flowNominal; // FlowNom; nullopt: none given
    bool operator==(const EtalonFigures&) const = default;
};

// How the etalon was found for a record.
enum class EtalonChoice {
    None, // «эталон не выбран»: no etalon comparison
    Stored, // EtalonNr of the record (the etalon the live screen showed)
    ByName, // the one etalon whose Injector is the client's Injector
    Live, // the terminal's current etalon, for the live marks
};

// Everything a verdict is a function of.
struct VerdictInput
{
    QString injector; // the client's Injector
    InjectorType type = InjectorType::Unknown; // the client's InjType, or the etalon's
    std::array<InjectorFigures, VerdictInjectors> injectors;
    std::optional<EtalonFigures> etalon;
    EtalonChoice choice = EtalonChoice::None;
    Norms norms; // the type's norms with the etalon's overrides applied
    bool operator==(const VerdictInput&) const = default;
};

} // namespace orvex
