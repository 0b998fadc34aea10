/*
 * Connects the live terminal to what the operator sees: the scope chart, the bar chart and the
 * stand's panel. Data comes in through showUpdate, which applies what the update carries, collects
 * change bits and leaves the charts to redraw, where the store's series are copied over and
 * replots queued. Mouse input goes the other way: the chart reports presses and releases, the live
 * terminal decides what they mean, and chartScopeReleased carries out its answer on the zoom. The
 * tab keeps references to the live terminal and its store, so both must outlive it.
 */
#include "terminal/ui/TerminalTab.h"

#include "device/Keypad.h"
#include "device/ui/StandPanel.h"
#include "measure/MeasurementStore.h"
#include "terminal/PageSettings.h"
#include "terminal/ui/ScopeChart.h"
#include "widgets/BarChart.h"
#include "widgets/ChartStyle.h"
#include "widgets/GradeColours.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

// Everything the scope chart draws from the store.
constexpr unsigned ScopeChanges = ChangeSeries | ChangeEtalon | ChangeScopeAxis;

// Gives either no marks or one for each mark of the verdict. A single checked channel is enough
// for the full row, with the unchecked channels in it.
std::vector<BarChart::ChannelMark> channelMarks(const LiveVerdict& verdict)
{
    std::vector<BarChart::ChannelMark> marks;
    // Nothing measured on the page yet: no row of six «нет данных».
    const auto& live = verdict.marks();
    if (!verdict.figure() || std::all_of(live.begin(), live.end(), [](const LiveMark& m) {
            return m.grade == Grade::NotChecked;
        }))
        return marks;
    for (const LiveMark& m : verdict.marks()) {
        const GradeColours look = gradeColours(m.grade);
        marks.push_back({m.text, look.background, look.text, m.reasons, m.inPlace});
    }
    return marks;
}

QLabel* cornerLabel(QWidget* parent, const char* name, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(chartFont(12, true));
    label->setAlignment(alignment | Qt::AlignVCenter);
    // The labels lie on top of the chart; without this, a click or drag starting on one would not
    // reach the chart as a press.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

TerminalTab::TerminalTab(LiveTerminal& live, KeypadActions& keypad, QWidget* parent)
    : QWidget(parent)
    , m_live(live)
    , m_store(live.store())
{
    setObjectName(QStringLiteral("TabSheetTerminal"));

    ChartScope = new ScopeChart(this);
    Chart1 = new BarChart(this);
    m_panel = new StandPanel(keypad, this);
    LabelEtalonName = cornerLabel(ChartScope, "LabelEtalonName", Qt::AlignLeft);
    Label1 = cornerLabel(ChartScope, "Label1", Qt::AlignRight);
    // The labels are in no layout: the chart places them itself whenever it is resized or laid
    // out.
    ChartScope->setCornerLabels(LabelEtalonName, Label1);

    // The scope chart takes the full width; the stand's face and the bars share the row below.
    auto* layout = m_layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(ChartScope, 0, 0, 1, 2);
    layout->addWidget(m_panel, 1, 0, Qt::AlignLeft | Qt::AlignBottom);
    layout->addWidget(Chart1, 1, 1);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(1, 1);

    const ChartTitles& titles = initialChartTitles();
    ChartScope->setTitles(titles.scope, titles.left, titles.bottom);
    Chart1->setTitle(titles.bars);

    connect(ChartScope, &ScopeChart::pressed, this, [this](int x) { m_live.chartPressed(x); });
    connect(ChartScope, &ScopeChart::released, this, &TerminalTab::chartScopeReleased);
    connect(&live, &LiveTerminal::refreshed, this, &TerminalTab::showUpdate);
    connect(&keypad, &KeypadActions::zoomResetRequested, this, &TerminalTab::resetZoom);
    // The store may already hold data: draw it all once.
    Chart1->setChannelMarks(channelMarks(m_live.verdict()));
    const EtalonBand& band = m_live.etalonBand();
    ChartScope->setEtalonBand(band.lower.x, band.lower.y, band.upper.x, band.upper.y);
    // All bits set, so every branch of redraw runs. Page settings are not part of this; until an
    // update brings some, the chart keeps its default axes.
    redraw(~0u);
}

TerminalTab::~TerminalTab() = default;

// Settings go first because they end any zoom and set the axes while the chart still holds its
// earlier data. Adding the scope and bar bits then makes redraw load the current series and fit
// the axes again.
void TerminalTab::showUpdate(const LiveTerminal::Update& update)
{
    unsigned changes = update.changes;
    m_panel->setMenuAutoPopup(m_store.DeviceBusy == 0);
    if (update.settings) {
        applyPageSettings(*update.settings);
        changes |= ScopeChanges | ChangeBars;
    }
    if (update.settings || update.label1Changed)
        Label1->setText(m_live.label1());
    if (changes & ChangeLcd)
        m_panel->setLines(m_store.LcdLines[1], m_store.LcdLines[0]);
    if (update.sixKeys)
        m_panel->setSixKeys(*update.sixKeys);
    if (update.marksChanged) {
        Chart1->setChannelMarks(channelMarks(m_live.verdict()));
        changes |= ChangeBars;
    }
    if (update.bandChanged) {
        const EtalonBand& band = m_live.etalonBand();
        ChartScope->setEtalonBand(band.lower.x, band.lower.y, band.upper.x, band.upper.y);
        // setEtalonBand only stores the two edges. The bit gets the axes fitted again, as the band
        // counts towards the automatic ranges, and a replot queued.
        changes |= ChangeEtalon;
    }
    redraw(changes);
}

void TerminalTab::applyPageSettings(const PageSettings& settings)
{
    // This only turns the selection rectangle on or off; a zoom left from the page before is ended
    // by applyAxisSettings below.
    ChartScope->setZoomAllowed(settings.zoomAllowed);
    ChartScope->setTitles(settings.titles.scope, settings.titles.left, settings.titles.bottom);
    ChartScope->applyAxisSettings(settings, m_store.ScopeWindow);
    Chart1->setTitle(settings.titles.bars);
}

void TerminalTab::redraw(unsigned changes)
{
    if (changes & ChangeSeries) {
        ChartScope->setChannelCurves(m_store.ChannelSeries);
        // Both calls rebuild the readouts, so after this one the values at the markers come from
        // the new curves and the new markers together.
        ChartScope->setMarkers(m_store.Series7);
    }
    if (changes & ChangeEtalon) {
        ChartScope->setEtalon(m_store.Series8);
        const QString name = m_live.etalonName();
        if (LabelEtalonName->text() != name)
            LabelEtalonName->setText(name);
    }
    if (changes & ChangeScopeAxis)
        ChartScope->setBottomMaximum(m_store.ScopeAxisMax);
    // Each chart draws in an event of its own, so reports waiting on the GUI thread are handled
    // between the two rather than after both.
    if (changes & ScopeChanges) {
        // Has to follow the calls above, since it fits automatic axes to the bounds they left
        // behind. While zoomed it leaves the view alone and only adjusts the scroll bar.
        ChartScope->updateRanges();
        ChartScope->replot(QCustomPlot::rpQueuedReplot);
    }
    if (changes & ChangeBars) {
        Chart1->setBars(m_store.BarSeries1);
        Chart1->replot(QCustomPlot::rpQueuedReplot);
    }
}

// Only the height of the growth counts, and a negative one is taken as zero, so the row never gets
// lower than the panel's size hint. Row 0 has the only stretch and takes the height that remains.
void TerminalTab::setGrowth(QSize growth)
{
    // The row under the scope chart is as high as the stand's face at the smallest size.
    m_layout->setRowMinimumHeight(1,
        m_panel->sizeHint().height() + int(std::lround(BarsShare * std::max(0, growth.height()))));
}

void TerminalTab::TabSheetTerminalShow()
{
    m_live.terminalTabShown();
}

// The zoom reset works on the bounds the chart holds, not on the store; what the store holds after
// the clearing reaches the chart through showUpdate.
void TerminalTab::ButtonClearClick()
{
    m_live.resetGraphs();
    resetZoom();
}

void TerminalTab::resetZoom()
{
    ChartScope->resetZoom();
    // The chart's resetZoom changes ranges and hides the bar but draws nothing itself.
    ChartScope->replot();
}

void TerminalTab::setOldData(bool display, bool bars)
{
    m_panel->setLinesOld(display);
    Chart1->setOld(bars);
}

void TerminalTab::chartScopeReleased(ScopeInteraction::Button button, int x, double xv, double yv)
{
    // The chart emits released after its own zoom handling: a left-button drag to the left has
    // already hidden the scroll bar, so it counts as not visible here. The axis values are those
    // from before the zoom.
    const ScopeInteraction::Release r = m_live.chartReleased(
        button, x, xv, yv, ChartScope->ChartScrollBar1->isVisible(), ChartScope->zoomAllowed());
    switch (r.zoom) {
    case ScopeInteraction::ZoomAction::ShowScrollBar:
        // A zoom by dragging sets the bar's range but does not show it; that happens only here.
        ChartScope->showScrollBar();
        break;
    case ScopeInteraction::ZoomAction::HideScrollBar:
        resetZoom();
        break;
    case ScopeInteraction::ZoomAction::None:
        break;
    }
    // New or removed markers are drawn by the next refresh tick with everything else.
}

} // namespace orvex
