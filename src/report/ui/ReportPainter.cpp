#include "report/ui/ReportPainter.h"

#include "report/ReportContent.h"
#include "widgets/ChartStyle.h"
#include "widgets/FormattedTicker.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvex {

namespace {

constexpr double BandTopMm = ReportPainter::MarginMm;
constexpr double BandHeightMm = 26.8;
constexpr double PrintableRightMm = ReportPainter::PageWidthMm - ReportPainter::MarginMm;
constexpr double PrintableBottomMm = ReportPainter::PageHeightMm - ReportPainter::MarginMm;
constexpr double Chart1TopMm = 39.3;
constexpr double Memo1LeftMm = 184.5;
constexpr double GapMm = 1.0;
// Head room over the highest bar for its mark.
constexpr double BarHeadRoom = 1.2;
constexpr double ComparedHeadRoom = 1.55;
constexpr double BarWidth = 0.6;
// Two bars of a compared pair share one injector's place.
constexpr double PairWidth = 0.36;
constexpr double PairOffset = 0.19;
const QString ValueFormat = QStringLiteral("#,##0.00;(#,##0.00)");
const QColor BarGrey(160, 160, 160);
const QColor PreviousGrey(218, 218, 218);
// Notes and cut marks in the dark red of the etalon's first look: seen, but not a curve colour.
const QColor NoteRed(179, 8, 14);
constexpr double NotePoints = 8;

// A range QCustomPlot can draw, else the fallback (it ignores the others and would keep the
// range of the record before).
QCPRange drawable(const QCPRange& r, const QCPRange& fallback)
{
    return QCPRange::validRange(r) ? r : fallback;
}

// Lays the text out in lines of the given width from the top; the height it takes.
double layOut(QTextLayout& layout, const QFont& font, double width)
{
    layout.setFont(font);
    layout.beginLayout();
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QTextOption wrapping()
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

QRectF units(const QRectF& mm)
{
    const double u = ReportPainter::UnitsPerMm;
    return {mm.x() * u, mm.y() * u, mm.width() * u, mm.height() * u};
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
    plot.plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(&plot, QString(), ReportPainter::pageFont(points, true));
    plot.plotLayout()->addElement(0, 0, title);
    plot.plotLayout()->setRowStretchFactor(0, 0.001);
    return title;
}

void setupBarChart(QCustomPlot& plot, const QString& title)
{
    addTitle(plot, 9)->setText(title);
    flatAxes(plot);
    plot.xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    plot.xAxis->grid()->setVisible(false);
    plot.xAxis->setSubTicks(false);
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
    plot.clearItems();
    auto* bars = static_cast<QCPBars*>(plot.plottable(0));
    auto* before = static_cast<QCPBars*>(plot.plottable(1));
    auto* labels = static_cast<QCPAxisTickerText*>(plot.xAxis->ticker().data());
    labels->clear();
    QVector<double> keys, values, beforeKeys, beforeValues;
    double top = 0;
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
        const std::vector<int> groups = ReportContent::barGroups(series, *previous);
        places = int(groups.size());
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
            if (then) {
                beforeKeys << key - PairOffset;
                beforeValues << then->second;
                pairTop = then->second;
            }
            if (now) {
                keys << key + PairOffset;
                values << now->second;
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
    bars->setData(keys, values, true);
    before->setData(beforeKeys, beforeValues, true);
    plot.xAxis->setRange(0.4, std::max(places, ReportContent::Injectors) + 0.6);
    // A compared chart leaves room above the bars for its legend as well.
    const double headRoom = previous ? ComparedHeadRoom : BarHeadRoom;
    plot.yAxis->setRange(drawable(QCPRange(0, top > 0 ? top * headRoom : 1), QCPRange(0, 1)));
}

QString join(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

// A word longer than a line is broken anywhere; Qt then measures the rest of the word again for
// every line it makes. Zero-width spaces in long runs give it break points, so a memo costs the
// same whatever its words.
QString breakLongRuns(const QString& text)
{
    constexpr qsizetype Run = 32;
    QString out;
    out.reserve(text.size() + text.size() / Run);
    qsizetype run = 0;
    for (const QChar c : text) {
        if (c.isSpace() || c == QChar(0x200B)) {
            run = 0;
        } else if (++run > Run && !c.isLowSurrogate() && !c.isMark()) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

} // namespace

QFont ReportPainter::pageFont(double points, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
        QStringLiteral("DejaVu Sans")});
    // Pixel sizes are in the page's units, so the text scales with the page on every device.
    f.setPixelSize(int(std::lround(points * UnitsPerInch / 72.0)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QRectF ReportPainter::memoArea(Memo memo)
{
    switch (memo) {
    case Memo3: // inside the band, up to the station's details
        return {13.0, 19.1, Memo1LeftMm - GapMm - 13.0, BandTopMm + BandHeightMm - 19.1};
    case Memo1: // to the right margin, above the curve chart
        return {Memo1LeftMm, 18.1, PrintableRightMm - Memo1LeftMm, Chart1TopMm - GapMm - 18.1};
    case Memo2: // under the curve chart, right of the bar charts, to the margins
        return {99.8, 148.2, PrintableRightMm - 99.8, PrintableBottomMm - 148.2};
    }
    return {};
}

QRectF ReportPainter::chartArea(Chart chart)
{
    switch (chart) {
    case ChartRx:
        return {9.1, 42.3, 76.0, 45.7};
    case Chart1:
        return {84.7, Chart1TopMm, 203.0, 103.2};
    case Chart2:
        return {9.1, 102.8, 76.0, 45.7};
    case Chart3:
        return {9.1, 151.2, 76.0, 45.7};
    }
    return {};
}

ReportPainter::ReportPainter(QWidget* owner)
{
    for (auto& c : m_charts) {
        c = std::make_unique<QCustomPlot>(owner);
        c->setAttribute(Qt::WA_DontShowOnScreen);
        c->hide();
        c->setLocale(QLocale());
        c->setInteractions({});
    }
    setupBarChart(*m_charts[ChartRx], QStringLiteral("Сопротивление обмотки"));
    m_charts[ChartRx]->yAxis->setTicker(formattedTicker(ValueFormat));
    setupBarChart(*m_charts[Chart2], QStringLiteral("Расход до чистки"));
    m_charts[Chart2]->yAxis->setTicker(formattedTicker(FormattedTicker::DefaultFormat));
    setupBarChart(*m_charts[Chart3], QStringLiteral("Расход после чистки"));
    m_charts[Chart3]->yAxis->setTicker(formattedTicker(FormattedTicker::DefaultFormat));

    QCustomPlot& plot = *m_charts[Chart1];
    addTitle(plot, 10);
    flatAxes(plot);
    plot.yAxis->setTicker(formattedTicker(FormattedTicker::DefaultFormat));
    plot.xAxis->setTicker(formattedTicker(ValueFormat));
    // The legend in a row of its own above the axes, its texts in the series' colours.
    plot.legend->setVisible(true);
    plot.axisRect()->insetLayout()->take(plot.legend);
    plot.plotLayout()->insertRow(1);
    plot.plotLayout()->addElement(1, 0, plot.legend);
    plot.plotLayout()->setRowStretchFactor(1, 0.001);
    plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot.legend->setIconSize(0, 0);
    plot.legend->setIconTextPadding(0);
    plot.legend->setBorderPen(Qt::NoPen);
    plot.legend->setFont(pageFont(9));
    plot.legend->setMargins(QMargins(0, 0, 0, 0));
    plot.legend->setRowSpacing(0);
    plot.legend->setColumnSpacing(14);
    for (int i = 0; i < ReportContent::Injectors + 1; ++i)
        plot.addGraph();
}

ReportPainter::~ReportPainter() = default;

void ReportPainter::setContent(const ReportContent& content)
{
    m_memos = {breakLongRuns(join(content.memo3())), breakLongRuns(join(content.memo1())),
        breakLongRuns(join(content.memo2()))};
    m_memoCut = {content.memo3Cut(), content.memo1Cut(), content.memo2Cut()};
    m_notes = join(content.notes());
    m_notesHeightMm = 0;
    if (!m_notes.isEmpty()) {
        QString text = m_notes;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text);
        layout.setTextOption(wrapping());
        const QRectF memo = memoArea(Memo2);
        const double height
            = layOut(layout, pageFont(NotePoints), memo.width() * UnitsPerMm) / UnitsPerMm;
        m_notesHeightMm = std::min(height, memo.height() / 2);
    }
    showBars(*m_charts[ChartRx], content.rx(),
        [&](int i) { return ReportContent::valueMark(content.rx().yValue(i)); });
    const bool compared = content.compared();
    showBars(
        *m_charts[Chart2], content.flowBefore(),
        [&](int i) { return ReportContent::percentMark(content.flowBefore(), i); },
        compared ? &content.previousBefore() : nullptr, content.previousLegend());
    showBars(
        *m_charts[Chart3], content.flowAfter(),
        [&](int i) { return ReportContent::percentMark(content.flowAfter(), i); },
        compared ? &content.previousAfter() : nullptr, content.previousLegend());

    QCustomPlot& plot = *m_charts[Chart1];
    const ReportChartSetup& setup = content.setup();
    static_cast<QCPTextElement*>(plot.plotLayout()->element(0, 0))->setText(setup.title);
    plot.yAxis->setLabel(setup.leftTitle);
    plot.xAxis->setLabel(setup.bottomTitle);
    plot.xAxis->setVisible(setup.bottomVisible);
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
                all = any ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper))
                          : r;
                any = true;
            }
        }
        found = any;
        return all;
    }();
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
        plot.xAxis->setRange(drawable(
            ok && keys.size() > 0 ? keys : QCPRange(keys.lower, keys.lower + 1), QCPRange(0, 1)));
    }
}

const QString& ReportPainter::CutMark()
{
    static const QString mark = QStringLiteral("…текст сокращён");
    return mark;
}

QRectF ReportPainter::noteArea() const
{
    if (m_notes.isEmpty())
        return {};
    const QRectF memo = memoArea(Memo2);
    return {memo.left(), memo.bottom() - m_notesHeightMm, memo.width(), m_notesHeightMm};
}

void ReportPainter::paintMemo(QCPPainter& p, Memo memo) const
{
    const QString& text = m_memos[std::size_t(memo)];
    const bool cut = m_memoCut[std::size_t(memo)];
    if (text.isEmpty() && !cut)
        return;
    QRectF mm = memoArea(memo);
    if (memo == Memo2 && !m_notes.isEmpty())
        mm.setBottom(noteArea().top() - GapMm);
    const QRectF area = units(mm);
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // 10 pt as the page's base font; a text too long for its place steps down to 7 pt, and what
    // does not fit even then is left out rather than run into a chart. The text is at most
    // ReportContent::TextLimit characters, so this costs the same for any field.
    QTextLayout layout(lines);
    layout.setTextOption(wrapping());
    double points = 10;
    for (; points >= 7; points -= 1)
        if (layOut(layout, pageFont(points), area.width()) <= area.height() || points == 7)
            break;
    int fit = 0;
    while (fit < layout.lineCount()
        && layout.lineAt(fit).position().y() + layout.lineAt(fit).height() <= area.height())
        ++fit;
    const bool dropped = fit < layout.lineCount();
    // A cut text says so where it stops: on the line after its last when there is room, or at
    // the end of the last line that fits, whose words then make room for the mark.
    p.save();
    p.setPen(Qt::black);
    const bool roomBelow = fit > 0
        && layout.lineAt(fit - 1).position().y() + 2 * layout.lineAt(fit - 1).height()
            <= area.height();
    const bool marked = cut || dropped;
    const int whole = marked && !(roomBelow && !dropped) ? std::max(fit - 1, 0) : fit;
    for (int i = 0; i < whole; ++i)
        layout.lineAt(i).draw(&p, area.topLeft());
    if (marked) {
        QFont italic = pageFont(points);
        italic.setItalic(true);
        QString head;
        double top = 0;
        if (whole < fit) {
            const QTextLine last = layout.lineAt(whole);
            top = last.position().y();
            const QFontMetricsF metrics(pageFont(points));
            const double room = area.width() - QFontMetricsF(italic).horizontalAdvance(CutMark())
                - metrics.horizontalAdvance(QLatin1Char(' '));
            head = metrics.elidedText(lines.mid(last.textStart(), last.textLength()).trimmed(),
                Qt::ElideRight, std::max(room, 0.0));
            if (head.endsWith(QChar(0x2026)))
                head.chop(1);
            if (!head.isEmpty())
                head += QLatin1Char(' ');
        } else if (fit > 0) {
            top = layout.lineAt(fit - 1).position().y() + layout.lineAt(fit - 1).height();
        }
        double headWidth = 0;
        if (!head.isEmpty()) {
            QTextLayout headLayout(head);
            layOut(headLayout, pageFont(points), area.width());
            headWidth = headLayout.lineAt(0).naturalTextWidth();
            headLayout.draw(&p, QPointF(area.left(), area.top() + top));
        }
        QTextLayout mark(CutMark(), italic);
        layOut(mark, italic, area.width());
        p.setPen(NoteRed);
        mark.draw(&p, QPointF(area.left() + headWidth, area.top() + top));
    }
    p.restore();
}

void ReportPainter::paintNotes(QCPPainter& p) const
{
    if (m_notes.isEmpty())
        return;
    const QRectF area = units(noteArea());
    QString text = m_notes;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text);
    layout.setTextOption(wrapping());
    layOut(layout, pageFont(NotePoints), area.width());
    p.save();
    p.setPen(NoteRed);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (line.position().y() + line.height() > area.height() + 0.5)
            break;
        line.draw(&p, area.topLeft());
    }
    p.restore();
}

void ReportPainter::paint(QCPPainter& p, double deviceUnitsPerMm) const
{
    p.save();
    p.setMode(QCPPainter::pmVectorized);
    p.setMode(QCPPainter::pmNonCosmetic);
    const double s = deviceUnitsPerMm / UnitsPerMm;
    p.scale(s, s);
    p.fillRect(units(QRectF(0, 0, PageWidthMm, PageHeightMm)), Qt::white);
    for (int c = ChartRx; c <= Chart3; ++c) {
        const QRectF r = units(chartArea(Chart(c)));
        p.save();
        p.translate(r.topLeft());
        m_charts[std::size_t(c)]->toPainter(
            &p, int(std::lround(r.width())), int(std::lround(r.height())));
        p.restore();
    }
    for (Memo m : {Memo3, Memo1, Memo2})
        paintMemo(p, m);
    paintNotes(p);
    p.restore();
}

bool ReportPainter::writePdf(const QString& path, QString* error) const
{
    // Written whole or not at all: a failed save keeps the PDF that was there.
    // The page is made in memory (well under a megabyte) and then written whole or not at all.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(600);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
            QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        pdf.setCreator(QStringLiteral("Orvex terminal"));
        pdf.setTitle(QStringLiteral("Отчет"));
        QCPPainter p;
        if (!p.begin(&pdf)) {
            if (error)
                *error = QStringLiteral("PDF не создан");
            return false;
        }
        paint(p, pdf.resolution() / 25.4);
        p.end();
    }
    return writeWhole(path, buffer.data(), error);
}

bool ReportPainter::writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // QSaveFile would rename its temporary file over the device.
        QFile device(path);
        if (device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
            && device.write(bytes) == bytes.size() && device.flush()
            && device.error() == QFileDevice::NoError) {
            device.close();
            return true;
        }
        if (error)
            *error = device.errorString();
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool ReportPainter::print(QPrinter& printer) const
{
    printer.setFullPage(true);
    printer.setCopyCount(1);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QCPPainter p;
    if (!p.begin(&printer))
        return false;
    paint(p, printer.resolution() / 25.4);
    return p.end();
}

} // namespace orvex
