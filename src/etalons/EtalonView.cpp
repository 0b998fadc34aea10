/*
 * Turns values of an etalon into what is shown: a name label, a resistance text and the titles and
 * axis settings of its chart. It keeps no state; only the curve loader touches the table, passing
 * the blob field that matches the kind to CurveBlobs.
 */
#include "etalons/EtalonView.h"

#include "records/CurveBlobs.h"
#include "records/TextTrim.h"
#include "store/Table.h"

#include <QLocale>

#include <cmath>

namespace orvex::EtalonView {

QString etalonLabel(const QString& injector)
{
    const QString name = trimBlanksAndControls(injector);
    return name.isEmpty() ? QString() : QStringLiteral("Эталон: ") + name;
}

QString resistanceText(double ohms)
{
    const QLocale locale;
    if (!std::isfinite(ohms))
        return locale.toString(ohms) + QStringLiteral(" Ом");
    // Four significant digits first, then two decimals; a value with more than four integer
    // digits has no fixed form with four digits and is shown in scientific notation.
    const double magnitude = std::fabs(ohms);
    if (magnitude >= 10000)
        return locale.toString(ohms, 'E', 3) + QStringLiteral(" Ом");
    // Below 1 the count is fixed at one digit, which also keeps zero away from log10. For 123.46
    // there are 3 integer digits, so the scale is 10, the value rounds to 123.5 and two decimals
    // make it 123.50.
    const int integerDigits = magnitude < 1 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    const double scale = std::pow(10.0, std::max(0, 4 - integerDigits));
    const double rounded = std::round(ohms * scale) / scale;
    return locale.toString(rounded, 'f', 2) + QStringLiteral(" Ом");
}

ChartSetup chartSetup(EtalonKind kind, double tmgb)
{
    // The opening-time chart ignores tmgb and leaves its bottom axis unfixed.
    if (kind == EtalonKind::Tx)
        return {QStringLiteral("Время открытия"), QStringLiteral("Время импульса, ms"),
            QStringLiteral("Время реакции, ms"), false, 0, 0.05};
    return {QStringLiteral("Нарастание тока"), QStringLiteral("Ток, А"),
        QStringLiteral("Время, ms"), true, tmgb, 0.25};
}

GraphRead loadCurve(Table& etalons, EtalonKind kind, Series& series)
{
    return CurveBlobs::show(etalons,
        kind == EtalonKind::Tx ? QStringLiteral("DataTx") : QStringLiteral("DataGb"), series);
}

} // namespace orvex::EtalonView
