/*
 * Maps the page and sub-page reported by the stand to one constant row of chart settings, and
 * supplies the titles used before that. The mapping has two halves that must stay in step: the
 * switch picks an index, and the table holds the row at that position. Nothing is computed or
 * changed here; callers get references to static data, so TerminalRefresh can keep a row's address
 * until the widgets take it. The oscillogram rows store no bottom maximum because it depends on
 * the measured window: bottomMaximum turns a window of 50 into 5 ms.
 */
#include "terminal/PageSettings.h"

#include "measure/StandPages.h"

namespace orvex {

namespace {

// These values index the table below by position, so a new row goes in at the same place in both.
// RowCount stays last because it sizes the array.
enum Row { Resistance, Response, Cleaning, Pressure, Current, Other, RowCount };

// The bottom axis labels of the measurement pages.
const QString AxisNumberFormat = QStringLiteral("#,##0.00;(#,##0.00)");

// The oscillogram rows run the bottom axis over the oscillogram's time window; the pressure
// row fixes the left axis at its full scale.
const PageSettings Rows[RowCount] = {
    {
        .titles = {{}, {}, {}, QStringLiteral("Сопротивление, Om")},
        .clearsLabel1 = true,
    },
    {
        .titles = {QStringLiteral("Время открытия"), QStringLiteral("Время импульса, ms"),
            QStringLiteral("Время реакции, ms"), QStringLiteral("Мин.импульс, ms")},
        .bottomFormat = AxisNumberFormat,
        .bottomVisible = true,
        .bottomAutomatic = true,
        .bottomIncrement = 0.05,
    },
    {
        .titles = {QStringLiteral("Время чистки"), QStringLiteral("Время открытия, ms"),
            QStringLiteral("Время, sec"), QStringLiteral("Среднее время, ms")},
        .zoomAllowed = true,
        .bottomVisible = false,
        .bottomAutomatic = true,
        .clearsLabel1 = true,
    },
    {
        .titles = {QStringLiteral("Давление"), QStringLiteral("Давление, Bar"),
            QStringLiteral("Время, ms"), QStringLiteral("Время открытия, ms")},
        .leftAutomatic = false,
        .leftMinimum = 0,
        .leftMaximum = 400,
        .bottomFormat = AxisNumberFormat,
        .bottomVisible = true,
        .bottomAutomatic = false,
        .bottomIncrement = 0.25,
        .bottomMinimum = 0,
        .bottomMaximumFromScopeWindow = true,
    },
    {
        .titles = {QStringLiteral("Нарастание тока"), QStringLiteral("Ток, А"),
            QStringLiteral("Время, ms"), QStringLiteral("Время открытия, ms")},
        .bottomFormat = AxisNumberFormat,
        .bottomVisible = true,
        .bottomAutomatic = false,
        .bottomIncrement = 0.25,
        .bottomMinimum = 0,
        .bottomMaximumFromScopeWindow = true,
    },
    {
        .clearsLabel1 = true,
    },
};

} // namespace

// The sub-page matters only on PageGb, where anything other than SubPagePressure gets the current
// row. The returned row must outlive the call, as its address is held across ticks.
const PageSettings& pageSettings(int page, int subPage)
{
    switch (page) {
    case PageRx:
        return Rows[Resistance];
    case PageTx:
        return Rows[Response];
    case PageCl:
        return Rows[Cleaning];
    case PageGb:
        return Rows[subPage == SubPagePressure ? Pressure : Current];
    default:
        // An unlisted page still gets a row, with empty titles and automatic axes, so the titles
        // and ranges of the page before it are replaced.
        return Rows[Other];
    }
}

const ChartTitles& initialChartTitles()
{
    static const ChartTitles titles {QStringLiteral("Время чистки"),
        QStringLiteral("время открытия, ms"), QStringLiteral("ms"),
        QStringLiteral("Среднее время, ms")};
    return titles;
}

} // namespace orvex
