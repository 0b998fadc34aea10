/*
 * Draws one bar per series entry with its value above it, and below the axis an optional row of
 * channel marks. Plot items are created on demand, then kept and hidden when not needed. setBars
 * and setChannelMarks both feed relabel, which builds the axis labels and range from the bars and
 * the mark count together, so they may be called in either order. placeMarks runs again before
 * each replot, because the row's height and position depend on the chart's current size.
 */
#include "widgets/BarChart.h"

#include "measure/FormatFloat.h"
#include "widgets/ChartStyle.h"
#include "widgets/FormattedTicker.h"

#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>

namespace orvex {

namespace {

const QString BarMarkFormat = QStringLiteral("#.##");
constexpr double BarWidth = 0.6;
// Head room over the highest bar for its mark.
constexpr double TopMargin = 1.18;
const QColor OldBar(205, 205, 205);
const QColor OldText(120, 120, 120);
// The row of channel marks under the channel numbers: one row, or two (channels 1, 3, 5 above
// 2, 4, 6) when the widest mark is wider than a channel's place.
constexpr int MarkRowHeight = 17;
constexpr int MarkBottomGap = 3;
constexpr int MarkGap = 4; // the least room between two marks of one row
// What the plot leaves of the chart's width beside the bars: the left axis and the margins.
constexpr int PlotSideRoom = 50;
const QFont& markFont()
{
    static const QFont font = chartFont(11, true);
    return font;
}

// The place of a bar labelled with a channel number; 0 for any other label.
int channelPlace(const QString& label)
{
    bool number = false;
    const int c = label.toInt(&number);
    // "3" gives 3, while "7" or a text label gives 0, and setBars then places the bar by its
    // order.
    return number && c >= 1 && c <= 6 ? c : 0;
}

} // namespace

BarChart::BarChart(QWidget* parent)
    : QCustomPlot(parent)
    , m_labels(new QCPAxisTickerText)
{
    setObjectName(QStringLiteral("Chart1"));
    setLocale(QLocale());
    setInteractions({});
    // The new row 0 pushes the plot area down to row 1, which leaves the top free for the title.
    plotLayout()->insertRow(0);
    m_title = new QCPTextElement(this, QString(), chartFont(13, true));
    m_title->setMinimumSize(0, 18);
    plotLayout()->addElement(0, 0, m_title);

    // The axis shares this ticker with m_labels, so relabel changes the axis by editing it in
    // place.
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
    // Room for six places even before data comes: a bar 0.6 wide at place 1 covers 0.7 to 1.3.
    xAxis->setRange(0.4, 6.6);
    yAxis->setRange(0, 1);

    m_oldHint = new QCPItemText(this);
    m_oldHint->setClipToAxisRect(false);
    // In axis-rect ratios (1, 0) is the top right corner, so the hint stays there whatever the
    // axis ranges are.
    m_oldHint->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_oldHint->position->setCoords(1, 0);
    m_oldHint->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    m_oldHint->setPadding(QMargins(4, 1, 4, 1));
    m_oldHint->setText(QStringLiteral("устаревшие данные"));
    m_oldHint->setFont(chartFont(11, true));
    m_oldHint->setColor(OldText);
    m_oldHint->setBrush(QColor(255, 255, 255, 220));
    m_oldHint->setVisible(false);
    // The marks' rows follow the chart's size: placed before each layout.
    connect(this, &QCustomPlot::beforeReplot, this, &BarChart::placeMarks);
}

void BarChart::setOld(bool old)
{
    if (old == m_old)
        return;
    // Set before the loop, because paintBar and showOldHint read it.
    m_old = old;
    for (std::size_t i = 0; i < m_bars.size(); ++i)
        paintBar(i);
    showOldHint();
    // A queued replot lets several changes in one pass of the event loop end in a single redraw.
    replot(rpQueuedReplot);
}

void BarChart::showOldHint()
{
    // Nothing drawn, nothing old.
    m_oldHint->setVisible(m_old && m_shown > 0);
}

void BarChart::paintBar(std::size_t i)
{
    // m_colours keeps the bar's own colour while grey is shown, so setOld(false) can bring it back
    // without new data.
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
    // Bars, marks and colours grow together and do not shrink, so one index fits all three. The
    // plot owns the items; the vectors only point to them.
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
    m_barLabels.clear();
    // Indexed by place, counting from 1, hence one element more than there are places: 8 bars give
    // 9 elements, and fewer than 6 bars still give 7.
    m_placeTaken.assign(std::size_t(std::max(n, 6) + 1), false);
    double top = 0, bottom = 0;
    int lastKey = 6;
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        const bool used = int(i) < n;
        m_bars[i]->setVisible(used);
        m_marks[i]->setVisible(used);
        if (!used) {
            // The data of a spare bar is emptied as well as hidden, which makes barKey return 0
            // for it.
            m_bars[i]->data()->clear();
            continue;
        }
        const SeriesPoint& p = bars.at(int(i));
        const int place = channelPlace(p.label);
        // A first entry labelled "3" stands at 3 and leaves 1 and 2 free; a first entry labelled
        // with a word stands at 1.
        const double key = double(place ? place : int(i) + 1);
        if (std::size_t(key) < m_placeTaken.size())
            m_placeTaken[std::size_t(key)] = true;
        lastKey = std::max(lastKey, int(key));
        m_bars[i]->data()->set({QCPBarsData(key, p.y)}, true);
        m_colours[i] = colourOf(p.colour);
        paintBar(i);
        // The mark of a negative bar stands at the zero line, not at the bar's lower end.
        m_marks[i]->position->setCoords(key, std::max(p.y, 0.0));
        m_marks[i]->setText(FormatFloat(BarMarkFormat, p.y, locale()));
        m_barLabels.emplace_back(key, p.label);
        top = std::max(top, p.y);
        bottom = std::min(bottom, p.y);
    }
    m_shown = n;
    m_lastKey = lastKey;
    showOldHint();
    // Needs m_barLabels, m_placeTaken and m_lastKey of the new bars, so it comes after the loop.
    relabel();
    // A highest value of 10 gives an axis up to 11.8. Without a positive value the top is 1, so
    // that the range does not collapse when there are no bars.
    yAxis->setRange(bottom, top > 0 ? top * TopMargin : 1);
}

double BarChart::barKey(int i) const
{
    const QCPBarsDataContainer& data = *m_bars[std::size_t(i)]->data();
    return data.isEmpty() ? 0 : data.constBegin()->key;
}

QCPItemText* BarChart::newMarkItem(const QFont& font)
{
    auto* item = new QCPItemText(this);
    item->setClipToAxisRect(false);
    item->setFont(font);
    // Horizontally the item follows its channel in axis units; the caller chooses how its height
    // is measured.
    item->position->setTypeX(QCPItemPosition::ptPlotCoords);
    item->setVisible(false);
    return item;
}

void BarChart::setChannelMarks(const std::vector<ChannelMark>& marks)
{
    // Compared before m_markCount is overwritten below.
    const bool sameCount = int(marks.size()) == m_markCount;
    // Marks and in-place words are created in pairs, so an index valid for one list is valid for
    // the other.
    while (m_markItems.size() < marks.size()) {
        QCPItemText* mark = newMarkItem(markFont());
        mark->position->setTypeY(QCPItemPosition::ptAbsolute);
        mark->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        mark->setPadding(QMargins(3, 0, 3, 1));
        m_markItems.push_back(mark);
        // Over the axis, in the gap the missing bar leaves.
        QCPItemText* word = newMarkItem(chartFont(12, true));
        word->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        word->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        word->setPadding(QMargins(2, 0, 2, 3));
        m_inPlaceItems.push_back(word);
    }
    m_channelMarks = marks;
    m_markCount = int(marks.size());
    for (std::size_t i = 0; i < m_markItems.size(); ++i) {
        QCPItemText* item = m_markItems[i];
        const bool used = i < marks.size();
        item->setVisible(used);
        if (!used)
            continue;
        const ChannelMark& m = marks[i];
        item->setText(m.text);
        item->setColor(m.foreground);
        item->setBrush(m.background);
        item->setPen(QPen(m.background.darker(125)));
        // Ratio 1.0 is the lower edge of the plot area; with bottom alignment the word stands on
        // the axis.
        m_inPlaceItems[i]->position->setCoords(double(i + 1), 1.0);
        m_inPlaceItems[i]->setText(m.inPlace);
        m_inPlaceItems[i]->setColor(m.foreground);
    }
    // Axis labels and range depend on the number of marks, not on their texts, so an equal count
    // needs no relabelling.
    if (!sameCount)
        relabel();
    showInPlace();
    placeMarks();
}

void BarChart::placeMarks()
{
    if (m_markCount == 0) {
        // Gives the row's room back to the plot when there are no marks.
        xAxis->setPadding(0);
        return;
    }
    const QFontMetrics metrics(markFont());
    int widest = 0;
    // The 6 pixels are the item's left and right padding of 3 each.
    for (const ChannelMark& m : m_channelMarks)
        widest = std::max(widest, metrics.horizontalAdvance(m.text) + 6);
    // The width of one channel's place in pixels: a chart 422 wide with the range 0.4 to 6.6 gives
    // 372 / 6.2 = 60. A mark of 57 then needs two rows, one of 56 still fits in one.
    const double place = std::max(1, width() - PlotSideRoom) / xAxis->range().size();
    const int rows = widest + MarkGap > place ? 2 : 1;
    // The padding keeps the marks' room free below the channel numbers: 20 pixels for one row, 37
    // for two.
    xAxis->setPadding(rows * MarkRowHeight + MarkBottomGap);
    const int bottom = height() - MarkBottomGap;
    for (int c = 0; c < m_markCount; ++c) {
        // c counts from 0, so even values are the channels 1, 3, 5 of the upper row.
        const bool upper = rows == 2 && c % 2 == 0;
        m_markItems[std::size_t(c)]->position->setCoords(
            double(c + 1), bottom - (upper ? MarkRowHeight : 0));
    }
}

bool BarChart::placeTaken(int place) const
{
    // There may be more marks than places recorded by setBars; a place beyond the list counts as
    // free.
    return std::size_t(place) < m_placeTaken.size() && m_placeTaken[std::size_t(place)];
}

void BarChart::relabel()
{
    m_labels->clear();
    for (const auto& [key, label] : m_barLabels)
        m_labels->addTick(key, label);
    // The places of channels that have a mark but no bar keep their numbers.
    for (int c = 1; c <= m_markCount; ++c)
        if (!placeTaken(c))
            m_labels->addTick(c, QString::number(c));
    showInPlace();
    // Keeps 0.6 beyond the outermost places on both sides, and widens when a bar or mark stands
    // beyond place 6.
    xAxis->setRange(0.4, std::max(m_lastKey, m_markCount) + 0.6);
}

void BarChart::showInPlace()
{
    for (std::size_t i = 0; i < m_inPlaceItems.size(); ++i) {
        const int place = int(i) + 1;
        // The count is tested first: m_inPlaceItems may be longer than m_channelMarks after marks
        // were taken away.
        const bool shown
            = int(i) < m_markCount && !placeTaken(place) && !m_channelMarks[i].inPlace.isEmpty();
        m_inPlaceItems[i]->setVisible(shown);
    }
}

bool BarChart::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QCustomPlot::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    for (int c = 0; c < m_markCount; ++c) {
        const QString& tip = m_channelMarks[std::size_t(c)].toolTip;
        // The reasons show over the mark and equally over the word that replaces a missing bar.
        for (QCPItemText* item : {m_markItems[std::size_t(c)], m_inPlaceItems[std::size_t(c)]}) {
            if (!item->visible() || tip.isEmpty())
                continue;
            const QRectF r(item->topLeft->pixelPosition(), item->bottomRight->pixelPosition());
            if (r.normalized().contains(help->pos())) {
                QToolTip::showText(help->globalPos(), tip, this);
                return true;
            }
        }
    }
    // Off the marks an earlier tooltip is taken down, and the event is ignored as Qt expects when
    // there is no tip to show.
    QToolTip::hideText();
    event->ignore();
    return true;
}

QString BarChart::markText(int i) const
{
    return m_marks[std::size_t(i)]->text();
}

} // namespace orvex
