#pragma once

#include "measure/Series.h"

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
    // The bars came before the stand was lost: grey, with a hint, until the stand sends new ones.
    void setOld(bool old);
    bool isOld() const { return m_old; }
    QCPItemText* oldHint() const { return m_oldHint; }

    QCPTextElement* title() const { return m_title; }
    int barCount() const { return m_shown; }
    QString markText(int i) const;
    QCPBars* bar(int i) const { return m_bars[std::size_t(i)]; }

private:
    void paintBar(std::size_t i);
    void showOldHint();

    QCPTextElement* m_title = nullptr;
    QCPItemText* m_oldHint = nullptr;
    bool m_old = false;
    std::vector<QColor> m_colours; // each bar's own colour, for when it is no longer old
    // Bars and marks are kept and reused: a bar chart changes with almost every report.
    std::vector<QCPBars*> m_bars;
    std::vector<QCPItemText*> m_marks;
    int m_shown = 0;
    QSharedPointer<QCPAxisTickerText> m_labels;
};

} // namespace orvex
