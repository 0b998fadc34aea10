#pragma once

#include "Series.h"

#include <qcustomplot.h>

#include <vector>

namespace orvex {

class FormattedTicker;

// The bar chart `Chart1`: one bar per entry of `BarSeries1`, in the order added, each in its own
// colour and labelled below with its label and above with its value ("#.##").
class BarChart : public QCustomPlot
{
    Q_OBJECT
public:
    explicit BarChart(QWidget* parent = nullptr);

    void setBars(const Series& bars);
    void setTitle(const QString& title);

    QCPTextElement* title() const { return m_title; }
    int barCount() const { return m_shown; }
    QString markText(int i) const;
    QCPBars* bar(int i) const { return m_bars[std::size_t(i)]; }

private:
    QCPTextElement* m_title = nullptr;
    // Bars and marks are kept and reused: a bar chart changes with almost every report.
    std::vector<QCPBars*> m_bars;
    std::vector<QCPItemText*> m_marks;
    int m_shown = 0;
    QSharedPointer<QCPAxisTickerText> m_labels;
};

} // namespace orvex
