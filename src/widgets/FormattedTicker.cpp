#include "widgets/FormattedTicker.h"

#include "measure/FormatFloat.h"

#include <cmath>

namespace orvex {

const QString FormattedTicker::DefaultFormat = QStringLiteral("#,##0.###");

double FormattedTicker::getTickStep(const QCPRange& range)
{
    if (m_increment <= 0)
        return QCPAxisTicker::getTickStep(range);
    // 1, 2, 5 times a power of ten of the increment, until the labels fit the tick count.
    static constexpr double Factors[] = {1, 2, 5};
    const double most = std::max(1, tickCount()) * 1.5;
    for (double decade = 1; decade < 1e12; decade *= 10)
        for (double f : Factors) {
            const double step = m_increment * f * decade;
            if (range.size() / step <= most)
                return step;
        }
    return QCPAxisTicker::getTickStep(range);
}

QString FormattedTicker::getTickLabel(double tick, const QLocale& locale, QChar, int)
{
    // A tick at zero may come out as 1e-17 from the step arithmetic.
    if (std::abs(tick) < 1e-12)
        tick = 0;
    return FormatFloat(m_format, tick, locale);
}

} // namespace orvex
