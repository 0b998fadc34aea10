#pragma once

#include "measure/Series.h"

#include <QString>

namespace orvex {

// The two curves an etalon carries: response time and LPG pulse.
enum class EtalonKind { Tx, Gb };

// What the terminal and the report need of the etalon: its curve of the selected kind and the
// current etalon's name. The etalon selection implements it, and says when the curve or the name
// changed: the terminal refreshes only then.
class EtalonCurveSource
{
public:
    virtual ~EtalonCurveSource() = default;

    // The kind shown (the etalon tab's `RadioButtonTx` or `RadioButtonGb` follows it).
    virtual EtalonKind kind() const = 0;
    // Loads that curve of the current etalon.
    virtual void selectKind(EtalonKind kind) = 0;
    virtual const Series& FastLineSeriesEtalon() const = 0;
    // The text of `LabelEtalonName`: empty, or "Эталон: " and the injector's name.
    virtual QString etalonName() const = 0;
};

} // namespace orvex
