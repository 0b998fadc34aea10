/*
 * Shows a ReportContent on QCustomPlot charts: bar charts for resistance and flows, and a line
 * chart for the injector curves with the etalon. The setUp functions run once on a fresh plot and
 * create its title, tickers, plottables and legend; the show functions can then run again and
 * again, replacing texts, data and ranges. They find those parts by position and static_cast, so
 * set-up has to come first and its order of creation matters. Nothing here calls replot(), so new
 * content appears when the plot is next drawn.
 */
#include "report/ui/FirstPageCharts.h"

#include "report/ReportContent.h"
#include "report/ui/ReportPainter.h"
#include "widgets/ChartStyle.h"
#include "widgets/FormattedTicker.h"

#include <qcustomplot.h>

#include <algorithm>
#include <optional>

namespace orvex::FirstPageCharts {

namespace {

// Head room over the highest bar for its mark.
constexpr double BarHeadRoom = 1.2;
// A highest bar of 10 gives an axis up to 15.5 here, against 12 on a chart that does not compare.
constexpr double ComparedHeadRoom = 1.55;
constexpr double BarWidth = 0.6;
// Two bars of a compared pair share one injector's place.
constexpr double PairWidth = 0.36;
// Half a paired bar is 0.18 wide, so an offset of 0.19 leaves a gap of 0.02 between the two. The
// pair covers 0.74 of its place and stays clear of the neighbours.
constexpr double PairOffset = 0.19;
const QString ValueFormat = QStringLiteral("#,##0.00;(#,##0.00)");
const QColor BarGrey(160, 160, 160);
const QColor PreviousGrey(218, 218, 218);

// A range QCustomPlot can draw, else the fallback (it ignores the others and would keep the
// range of the record before).
QCPRange drawable(const QCPRange& r, const QCPRange& fallback)
{
    return QCPRange::validRange(r) ? r : fallback;
}

QSharedPointer<FormattedTicker> formattedTicker(const QString& format, double step = 0)
{
    auto t = QSharedPointer<FormattedTicker>::create();
    t->setFormat(format);
    t->setDesiredIncrement(step);
    t->setTickCount(5);
    return t;
}

void flatAxes(QCustomPlot& plot)
{
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
        axis->setTickLabelFont(ReportPainter::pageFont(8));
        axis->setLabelFont(ReportPainter::pageFont(9));
        axis->setTickLengthIn(6);
        axis->setSubTickLengthIn(3);
        axis->grid()->setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
    }
}

QCPTextElement* addTitle(QCustomPlot& plot, double points)
{
    // Pushes the axis rect down a row and frees cell (0, 0), where showCurves later looks for the
    // title.
    plot.plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(&plot, QString(), ReportPainter::pageFont(points, true));
    plot.plotLayout()->addElement(0, 0, title);
    // A share close to zero keeps the title row at the height its text needs and leaves the rest
    // to the axes; QCustomPlot does not accept a factor of 0.
    plot.plotLayout()->setRowStretchFactor(0, 0.001);
    return title;
}

void setupBarChart(QCustomPlot& plot, const QString& title)
{
    addTitle(plot, 9)->setText(title);
    flatAxes(plot);
    // This ticker labels just the places it is given. showBars casts the axis ticker back to this
    // type, so the two have to change together.
    plot.xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    plot.xAxis->grid()->setVisible(false);
    plot.xAxis->setSubTicks(false);
    // The constructor registers the bars with the plot, which then owns them. Being created first
    // makes them plottable 0 and the previous visit's bars plottable 1, the indexes showBars
    // relies on.
    auto* bars = new QCPBars(plot.xAxis, plot.yAxis);
    bars->setWidth(BarWidth);
    bars->setPen(Qt::NoPen);
    bars->setBrush(BarGrey);
    // The previous visit's bars, empty unless the chart compares: lighter, with a thin edge so
    // they still show on a pale print.
    auto* previous = new QCPBars(plot.xAxis, plot.yAxis);
    previous->setWidth(PairWidth);
    previous->setPen(QPen(BarGrey, 0));
    previous->setBrush(PreviousGrey);
    plot.legend->setVisible(false);
    plot.legend->setFont(ReportPainter::pageFont(7));
    plot.legend->setBorderPen(Qt::NoPen);
    plot.legend->setBrush(Qt::NoBrush);
    plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot.legend->setIconSize(12, 7);
    plot.legend->setMargins(QMargins(2, 1, 2, 1));
    plot.legend->setRowSpacing(0);
    plot.legend->setColumnSpacing(6);
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
}

// Bars packed side by side in the order given, each with its label below and its mark above.
// With the previous visit's bars the chart compares: one place per injector with a bar in
// either visit, the previous bar on the left, this visit's on the right with the mark over the
// pair, and a legend naming both.
template <class Mark>
void showBars(QCustomPlot& plot, const Series& series, Mark mark, const Series* previous = nullptr,
    const QString& previousName = QString())
{
    // The marks are the plot's items; without this, those of the content shown before would stay
    // among the new bars.
    plot.clearItems();
    auto* bars = static_cast<QCPBars*>(plot.plottable(0));
    auto* before = static_cast<QCPBars*>(plot.plottable(1));
    auto* labels = static_cast<QCPAxisTickerText*>(plot.xAxis->ticker().data());
    labels->clear();
    QVector<double> keys, values, beforeKeys, beforeValues;
    double top = 0;
    // Places a text centred on the key with its lower edge at the given height, in axis
    // coordinates, so it follows the bar when the range changes. The plot owns the item.
    auto markAt = [&](double key, double height, const QString& text) {
        auto* item = new QCPItemText(&plot);
        item->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        item->setFont(ReportPainter::pageFont(8));
        item->setPadding(QMargins(0, 0, 0, 2));
        item->position->setCoords(key, height);
        item->setText(text);
    };
    int places = series.count();
    if (!previous) {
        for (int i = 0; i < series.count(); ++i) {
            // Keys count the bars, not the injectors: the first bar stands at 1 and the second at
            // 2 whatever their labels say, so a left-out bar leaves no hole.
            const double key = i + 1;
            keys << key;
            values << series.yValue(i);
            labels->addTick(key, series.at(i).label);
            top = std::max(top, series.yValue(i));
            markAt(key, series.yValue(i), mark(i));
        }
        bars->setWidth(BarWidth);
        plot.legend->setVisible(false);
    } else {
        // With bars for injectors 1 and 3 now and 3 and 4 before, the groups are 1, 3, 4 at keys
        // 1, 2, 3. Injector 3 then has its previous bar at 1.81 and its present one at 2.19.
        const std::vector<int> groups = ReportContent::barGroups(series, *previous);
        places = int(groups.size());
        // Finds a bar by its label read as a number, since its position in the series says nothing
        // about the injector. The index comes back with the value because mark() expects a
        // position in this visit's series.
        auto valueOf = [](const Series& s, int injector) -> std::optional<std::pair<int, double>> {
            for (int i = 0; i < s.count(); ++i)
                if (s.at(i).label.toInt() == injector)
                    return std::pair(i, s.yValue(i));
            return std::nullopt;
        };
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const double key = double(g) + 1;
            labels->addTick(key, QString::number(groups[g]));
            const auto now = valueOf(series, groups[g]);
            const auto then = valueOf(*previous, groups[g]);
            double pairTop = 0;
            // A previous bar without a present one gets no mark, but its height still counts
            // towards the axis.
            if (then) {
                beforeKeys << key - PairOffset;
                beforeValues << then->second;
                pairTop = then->second;
            }
            if (now) {
                keys << key + PairOffset;
                values << now->second;
                // The mark goes over the higher bar of the two: with 8 before and 5 now it stands
                // at 8, above this visit's bar, and does not run into the taller neighbour.
                pairTop = std::max(pairTop, now->second);
                markAt(key + PairOffset, pairTop, mark(now->first));
            }
            top = std::max(top, pairTop);
        }
        bars->setWidth(PairWidth);
        bars->setName(ReportContent::currentLegend());
        before->setName(previousName);
        plot.legend->setVisible(true);
    }
    // The last argument promises sorted keys, which holds because both branches add them in
    // ascending order. The second series is set even when empty, which removes the previous bars
    // once a chart no longer compares.
    bars->setData(keys, values, true);
    before->setData(beforeKeys, beforeValues, true);
    // Up to six places the range stays 0.4 to 6.6, so bars keep their width and start at the left
    // however few there are.
    plot.xAxis->setRange(0.4, std::max(places, ReportContent::Injectors) + 0.6);
    // A compared chart leaves room above the bars for its legend as well.
    const double headRoom = previous ? ComparedHeadRoom : BarHeadRoom;
    // Without a bar above 0 the axis runs from 0 to 1, as a range of no height could not be drawn.
    plot.yAxis->setRange(drawable(QCPRange(0, top > 0 ? top * headRoom : 1), QCPRange(0, 1)));
}

} // namespace

void setUpBars(QCustomPlot& plot, const char* title, bool valueAxisFormatted)
{
    setupBarChart(plot, QString::fromUtf8(title));
    plot.yAxis->setTicker(
        formattedTicker(valueAxisFormatted ? ValueFormat : FormattedTicker::DefaultFormat));
}

void setUpCurves(QCustomPlot& plot)
{
    addTitle(plot, 10);
    flatAxes(plot);
    plot.yAxis->setTicker(formattedTicker(FormattedTicker::DefaultFormat));
    plot.xAxis->setTicker(formattedTicker(ValueFormat));
    // The legend in a row of its own above the axes, its texts in the series' colours.
    plot.legend->setVisible(true);
    // take() releases the legend from the axis rect without deleting it. Row 1 is then inserted
    // between the title and the axes, which move to row 2.
    plot.axisRect()->insetLayout()->take(plot.legend);
    plot.plotLayout()->insertRow(1);
    plot.plotLayout()->addElement(1, 0, plot.legend);
    plot.plotLayout()->setRowStretchFactor(1, 0.001);
    plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    // No icon is drawn, so the text colour set in showCurves is what ties a legend entry to its
    // curve.
    plot.legend->setIconSize(0, 0);
    plot.legend->setIconTextPadding(0);
    plot.legend->setBorderPen(Qt::NoPen);
    plot.legend->setFont(ReportPainter::pageFont(9));
    plot.legend->setMargins(QMargins(0, 0, 0, 0));
    plot.legend->setRowSpacing(0);
    plot.legend->setColumnSpacing(14);
    // Graphs 0 to 5 belong to injectors 1 to 6 and graph 6 to the etalon; showCurves addresses
    // them by these numbers.
    for (int i = 0; i < ReportContent::Injectors + 1; ++i)
        plot.addGraph();
}

void showResistance(QCustomPlot& plot, const ReportContent& content)
{
    // No previous series is passed, so this chart stays in the single-bar layout even when the
    // flow charts compare.
    showBars(plot, content.rx(),
        [&](int i) { return ReportContent::valueMark(content.rx().yValue(i)); });
}

void showFlowBefore(QCustomPlot& plot, const ReportContent& content)
{
    showBars(
        plot, content.flowBefore(),
        [&](int i) { return ReportContent::percentMark(content.flowBefore(), i); },
        content.compared() ? &content.previousBefore() : nullptr, content.previousLegend());
}

void showFlowAfter(QCustomPlot& plot, const ReportContent& content)
{
    showBars(
        plot, content.flowAfter(),
        [&](int i) { return ReportContent::percentMark(content.flowAfter(), i); },
        content.compared() ? &content.previousAfter() : nullptr, content.previousLegend());
}

void showCurves(QCustomPlot& plot, const ReportContent& content)
{
    const ReportChartSetup& setup = content.setup();
    static_cast<QCPTextElement*>(plot.plotLayout()->element(0, 0))->setText(setup.title);
    plot.yAxis->setLabel(setup.leftTitle);
    plot.xAxis->setLabel(setup.bottomTitle);
    plot.xAxis->setVisible(setup.bottomVisible);
    // The cast depends on setUpCurves having installed a FormattedTicker on this axis.
    static_cast<FormattedTicker*>(plot.xAxis->ticker().data())
        ->setDesiredIncrement(setup.bottomStep);

    auto fill = [](QCPGraph* graph, const Series& s) {
        QVector<double> x, y;
        x.reserve(s.count());
        y.reserve(s.count());
        for (const SeriesPoint& p : s.points()) {
            x << p.x;
            y << p.y;
        }
        // The flag tells the graph that x is already ascending and it does not sort, so the series
        // has to supply its points in that order.
        graph->setData(x, y, true);
        graph->setName(s.title());
    };
    for (int k = 1; k <= ReportContent::Injectors; ++k) {
        QCPGraph* g = plot.graph(k - 1);
        fill(g, content.curve(k));
        const QColor colour = colourOf(content.curve(k).colour());
        g->setPen(QPen(colour, 2));
        if (auto* item = plot.legend->itemWithPlottable(g))
            item->setTextColor(colour);
    }
    QCPGraph* et = plot.graph(ReportContent::Injectors);
    fill(et, content.etalonCurve());
    const QColor etColour = colourOf(content.etalonCurve().colour());
    et->setPen(QPen(etColour, content.etalonCopied() ? 1 : 2));
    // Once copied, the etalon is drawn thinner and loses its legend entry. Nothing here adds the
    // entry back, which is why the other branch checks that an item exists.
    if (content.etalonCopied())
        et->removeFromLegend();
    else if (auto* item = plot.legend->itemWithPlottable(et))
        item->setTextColor(etColour);

    bool found = false;
    const QCPRange values = [&] {
        QCPRange all;
        bool any = false;
        for (int i = 0; i < plot.graphCount(); ++i) {
            bool ok = false;
            const QCPRange r = plot.graph(i)->getValueRange(ok);
            if (ok) {
                // The first range found replaces the default 0 to 0 instead of being merged with
                // it. Curves over 20 to 30 and 25 to 40 thus give 20 to 40, not 0 to 40. Graphs
                // without data report ok as false and are passed over.
                all = any ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper))
                          : r;
                any = true;
            }
        }
        found = any;
        return all;
    }();
    // A flat curve at 5 gets 4 to 6. With no data the range is still 0 to 0 and becomes -1 to 1.
    plot.yAxis->setRange(
        drawable(found && values.size() > 0 ? values : QCPRange(values.lower - 1, values.upper + 1),
            QCPRange(0, 1)));
    if (setup.bottomFixed) {
        // A zero-width range is not drawable: a hair's width shows the single label 0.
        const double upper
            = setup.bottomMax > setup.bottomMin ? setup.bottomMax : setup.bottomMin + 1e-9;
        plot.xAxis->setRange(drawable(QCPRange(setup.bottomMin, upper), QCPRange(0, 1e-9)));
    } else {
        bool ok = false;
        QCPRange keys;
        for (int i = 0; i < plot.graphCount(); ++i) {
            bool one = false;
            const QCPRange r = plot.graph(i)->getKeyRange(one);
            if (one) {
                keys = ok ? QCPRange(std::min(keys.lower, r.lower), std::max(keys.upper, r.upper))
                          : r;
                ok = true;
            }
        }
        // A single x is widened upwards only, so 3 gives 3 to 4, and no data gives 0 to 1.
        plot.xAxis->setRange(drawable(
            ok && keys.size() > 0 ? keys : QCPRange(keys.lower, keys.lower + 1), QCPRange(0, 1)));
    }
}

} // namespace orvex::FirstPageCharts
