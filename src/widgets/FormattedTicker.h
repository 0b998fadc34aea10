#pragma once

#include <QString>
#include <qcustomplot.h>

namespace orvex {

// Axis ticks labelled through FormatFloat, with an optional desired increment: the smallest step
// between labels, widened by nice factors when the labels would crowd the axis.
class FormattedTicker : public QCPAxisTicker
{
public:
    // The number format of an axis that no page has set.
    static const QString DefaultFormat;

    void setFormat(const QString& format) { m_format = format; }
    const QString& format() const { return m_format; }
    // 0: no desired increment, the ticker picks its own step.
    void setDesiredIncrement(double increment) { m_increment = increment; }
    double desiredIncrement() const { return m_increment; }

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(
        double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    QString m_format = DefaultFormat;
    double m_increment = 0;
};

} // namespace orvex
