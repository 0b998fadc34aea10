#pragma once

#include "Series.h"

#include <QString>

namespace orvex {

// The two curves an etalon carries: response time and LPG pulse.
enum class EtalonKind { Tx, Gb };

// What the terminal needs of the etalon view: its curve of the selected kind and the current
// etalon's name. The etalon tab implements it; the terminal never sees its widgets. When the
// curve or the name changes, the implementer marks the store with ChangeEtalon: the terminal
// refreshes only when something changed.
class EtalonCurveSource
{
public:
    virtual ~EtalonCurveSource() = default;

    // The kind whose button (`RadioButtonTx` or `RadioButtonGb`) is checked.
    virtual EtalonKind kind() const = 0;
    // Checks the kind's button; the view then loads that curve of the current etalon.
    virtual void selectKind(EtalonKind kind) = 0;
    virtual const Series& FastLineSeriesEtalon() const = 0;
    // The text of `LabelEtalonName`: empty, or "Эталон: " and the injector's name.
    virtual QString etalonName() const = 0;
};

} // namespace orvex
