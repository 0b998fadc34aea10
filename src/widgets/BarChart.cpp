#include "widgets/BarChart.h"

#include "measure/FormatFloat.h"
#include "widgets/ChartStyle.h"
#include "widgets/FormattedTicker.h"

#include <algorithm>

namespace orvex {

namespace {

const QString BarMarkFormat = QStringLiteral("#.##");
constexpr double BarWidth = 0.6;
// Head room over the highest bar for its mark.
constexpr double TopMargin = 1.18;
const QColor OldBar(205, 205, 205);
const QColor OldText(120, 120, 120);

} // namespace

BarChart::BarChart(QWidget* parent)
    : QCustomPlot(parent)
    , m_labels(new QCPAxisTickerText)
{
    setObjectName(QStringLiteral("Chart1"));
    setLocale(QLocale());
    setInteractions({});
    plotLayout()->insertRow(0);
    m_title = new QCPTextElement(this, QString(), chartFont(13, true));
    m_title->setMinimumSize(0, 18);
    plotLayout()->addElement(0, 0, m_title);

    xAxis->setTicker(m_labels);
    xAxis->setTickLabelFont(chartFont(11));
    xAxis->grid()->setVisible(false);
    xAxis->setSubTicks(false);
    xAxis->setTickLength(0, 3);
    auto left = QSharedPointer<FormattedTicker>::create();
    left->setTickCount(5);
    yAxis->setTicker(left);
    yAxis->setTickLabelFont(chartFont(10));
    yAxis->grid()->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    xAxis->setRange(0.4, 6.6);
    yAxis->setRange(0, 1);

    m_oldHint = new QCPItemText(this);
    m_oldHint->setClipToAxisRect(false);
    m_oldHint->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_oldHint->position->setCoords(1, 0);
    m_oldHint->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    m_oldHint->setPadding(QMargins(4, 1, 4, 1));
    m_oldHint->setText(QStringLiteral("устаревшие данные"));
    m_oldHint->setFont(chartFont(11, true));
    m_oldHint->setColor(OldText);
    m_oldHint->setBrush(QColor(255, 255, 255, 220));
    m_oldHint->setVisible(false);
}

void BarChart::setOld(bool old)
{
    if (old == m_old)
        return;
    m_old = old;
    for (std::size_t i = 0; i < m_bars.size(); ++i)
        paintBar(i);
    showOldHint();
    replot(rpQueuedReplot);
}

void BarChart::showOldHint()
{
    // Nothing drawn, nothing old.
    m_oldHint->setVisible(m_old && m_shown > 0);
}

void BarChart::paintBar(std::size_t i)
{
    const QColor colour = m_old ? OldBar : m_colours[i];
    m_bars[i]->setBrush(colour);
    m_bars[i]->setPen(QPen(colour.darker(150)));
    m_marks[i]->setColor(m_old ? OldText : Qt::black);
}

void BarChart::setTitle(const QString& title)
{
    m_title->setText(title);
}

void BarChart::setBars(const Series& bars)
{
    const int n = bars.count();
    while (int(m_bars.size()) < n) {
        auto* b = new QCPBars(xAxis, yAxis);
        b->setWidth(BarWidth);
        b->setAntialiased(false);
        auto* mark = new QCPItemText(this);
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        mark->setFont(chartFont(10));
        mark->setPadding(QMargins(2, 0, 2, 1));
        m_bars.push_back(b);
        m_marks.push_back(mark);
        m_colours.emplace_back();
    }
    m_labels->clear();
    double top = 0, bottom = 0;
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        const bool used = int(i) < n;
        m_bars[i]->setVisible(used);
        m_marks[i]->setVisible(used);
        if (!used) {
            m_bars[i]->data()->clear();
            continue;
        }
        const SeriesPoint& p = bars.at(int(i));
        const double key = double(i + 1);
        m_bars[i]->data()->set({QCPBarsData(key, p.y)}, true);
        m_colours[i] = colourOf(p.colour);
        paintBar(i);
        m_marks[i]->position->setCoords(key, std::max(p.y, 0.0));
        m_marks[i]->setText(FormatFloat(BarMarkFormat, p.y, locale()));
        m_labels->addTick(key, p.label);
        top = std::max(top, p.y);
        bottom = std::min(bottom, p.y);
    }
    m_shown = n;
    showOldHint();
    xAxis->setRange(0.4, std::max(n, 6) + 0.6);
    yAxis->setRange(bottom, top > 0 ? top * TopMargin : 1);
}

QString BarChart::markText(int i) const
{
    return m_marks[std::size_t(i)]->text();
}

} // namespace orvex
