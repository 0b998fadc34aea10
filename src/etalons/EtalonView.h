#pragma once

#include "measure/EtalonCurveSource.h"
#include "store/GraphBlob.h"

#include <QString>

namespace orvex {

class Series;
class Table;

// What the etalon view shows of the current etalon, without widgets.
namespace EtalonView {

// LabelEtalonName: empty for a blank name, else "Эталон: " and the name trimmed of blanks and
// control characters.
QString etalonLabel(const QString& injector);

// LabelRx: the resistance with 4 significant digits and 2 decimals in the desktop's number
// format, then " Ом" (0 gives "0.00 Ом", or "0,00 Ом" on a Russian desktop).
QString resistanceText(double ohms);

struct ChartSetup
{
    QString title;
    QString leftTitle;
    QString bottomTitle;
    bool bottomFixed = false; // Gb: 0 ... TmGB
    double bottomMax = 0;
    double bottomStep = 0;
};
ChartSetup chartSetup(EtalonKind kind, double tmgb);

// The current etalon's curve of the kind into `series` (replaced as a whole). A damaged curve
// leaves it empty and comes back Damaged with its reason.
GraphRead loadCurve(Table& etalons, EtalonKind kind, Series& series);

} // namespace EtalonView

} // namespace orvex
