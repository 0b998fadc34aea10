/*
 * Composes the report's first page from four charts, three memos and the notes, and passes the
 * second page on to ConclusionPage. setContent() has to come before painting: it stores the texts,
 * measures the notes and fills the charts, and the const paint methods only read that state. The
 * measured height of the notes fixes both where they start and where the memo above them must end,
 * so the two keep apart.
 */
#include "report/ui/ReportPainter.h"

#include "report/ReportContent.h"
#include "report/ui/FirstPageCharts.h"
#include "report/ui/PageText.h"

#include <QTextLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace orvex {

using PageText::layOut;
using PageText::units;
using PageText::wrapping;

namespace {

constexpr double BandTopMm = ReportPainter::MarginMm;
constexpr double BandHeightMm = 26.8;
constexpr double PrintableRightMm = ReportPainter::PageWidthMm - ReportPainter::MarginMm;
constexpr double PrintableBottomMm = ReportPainter::PageHeightMm - ReportPainter::MarginMm;
// Shared by chartArea() and memoArea(): moving the curve chart also moves the foot of the memo
// above it, now 39.3 - 1.0 - 18.1 = 20.2 mm high.
constexpr double Chart1TopMm = 39.3;
constexpr double Memo1LeftMm = 184.5;
constexpr double GapMm = 1.0;
// Notes and cut marks in the dark red of the etalon's first look: seen, but not a curve colour.
const QColor NoteRed(179, 8, 14);
constexpr double NotePoints = 8;

QString join(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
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
    // Hinting fits glyphs to the device's pixels and can change their widths, and with them the
    // places where lines break.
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

// The three bar charts share one left edge and one size. Down the page they end at 88.0, 148.5 and
// 196.9 mm; the curve chart ends at 142.5 mm, above Memo2's top at 148.2.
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
        // Each plot has a Qt parent and a unique_ptr. Deleting it here takes it off the parent's
        // list, so the painter has to be destroyed before `owner` deletes its children.
        c = std::make_unique<QCustomPlot>(owner);
        c->setAttribute(Qt::WA_DontShowOnScreen);
        c->hide();
        c->setLocale(QLocale());
        c->setInteractions({});
    }
    FirstPageCharts::setUpBars(*m_charts[ChartRx], "Сопротивление обмотки", true);
    FirstPageCharts::setUpBars(*m_charts[Chart2], "Расход до чистки", false);
    FirstPageCharts::setUpBars(*m_charts[Chart3], "Расход после чистки", false);
    FirstPageCharts::setUpCurves(*m_charts[Chart1]);
}

// Defined here because unique_ptr needs the whole QCustomPlot type to delete it, and the header
// only declares its name.
ReportPainter::~ReportPainter() = default;

void ReportPainter::setContent(const ReportContent& content)
{
    // The order is that of the Memo enum, by which paintMemo() indexes both this array and
    // m_memoCut.
    m_memos = {PageText::breakLongRuns(join(content.memo3())),
        PageText::breakLongRuns(join(content.memo1())),
        PageText::breakLongRuns(join(content.memo2()))};
    m_memoCut = {content.memo3Cut(), content.memo1Cut(), content.memo2Cut()};
    m_notes = join(content.notes());
    // Reset first, so that content without notes keeps no height from the content before.
    m_notesHeightMm = 0;
    if (!m_notes.isEmpty()) {
        QString text = m_notes;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text);
        layout.setTextOption(wrapping());
        const QRectF memo = memoArea(Memo2);
        const double height
            = layOut(layout, pageFont(NotePoints), memo.width() * UnitsPerMm) / UnitsPerMm;
        // At most half of Memo2's 51.8 mm: notes that need 40 mm get 25.9, and paintNotes() leaves
        // out the lines below that.
        m_notesHeightMm = std::min(height, memo.height() / 2);
    }
    FirstPageCharts::showResistance(*m_charts[ChartRx], content);
    FirstPageCharts::showFlowBefore(*m_charts[Chart2], content);
    FirstPageCharts::showFlowAfter(*m_charts[Chart3], content);
    FirstPageCharts::showCurves(*m_charts[Chart1], content);
    m_hasConclusion = content.conclusion().isComposed();
    m_conclusion.setContent(content.conclusion());
}

int ReportPainter::pageCount(Pages pages) const
{
    return m_hasConclusion && pages == Pages::Both ? 2 : 1;
}

const QString& ReportPainter::CutMark()
{
    // Static, so the reference handed out stays valid.
    static const QString mark = QStringLiteral("…текст сокращён");
    return mark;
}

QRectF ReportPainter::noteArea() const
{
    if (m_notes.isEmpty())
        return {};
    const QRectF memo = memoArea(Memo2);
    // Measured up from the memo's foot at 200 mm: notes 6 mm high start at 194, and the memo above
    // them then ends at 193.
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
    // 10 pt as the page's base font; a text too long for its place steps down to 7 pt, and what
    // does not fit even then is left out rather than run into a chart. The text is at most
    // ReportContent::TextLimit characters, so this costs the same for any field.
    p.save();
    p.setPen(Qt::black);
    PageText::drawFitted(p, units(mm), text, cut, 10, 7, CutMark(), NoteRed);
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
    // Same font, wrapping and width as in setContent(), so the lines break where they did when the
    // height was measured.
    layOut(layout, pageFont(NotePoints), area.width());
    p.save();
    p.setPen(NoteRed);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Half a unit of slack, so that rounding on the way to millimetres and back does not lose
        // the last line.
        if (line.position().y() + line.height() > area.height() + 0.5)
            break;
        line.draw(&p, area.topLeft());
    }
    p.restore();
}

void ReportPainter::paintPage(QCPPainter& p, double deviceUnitsPerMm, int page) const
{
    p.save();
    p.setMode(QCPPainter::pmVectorized);
    // Zero-width pens become one unit wide, so hairlines scale with the page instead of staying
    // one device pixel.
    p.setMode(QCPPainter::pmNonCosmetic);
    // From page units to device units: at 600 dpi this is 600 / 144, about 4.17. Everything drawn
    // after it is in page units.
    const double s = deviceUnitsPerMm / UnitsPerMm;
    p.scale(s, s);
    p.fillRect(units(QRectF(0, 0, PageWidthMm, PageHeightMm)), Qt::white);
    // Without a conclusion, page 1 stays a white sheet.
    if (page == 1) {
        if (m_hasConclusion)
            m_conclusion.paint(p);
        p.restore();
        return;
    }
    // Counts through the Chart enum, so its values must stay consecutive and in the order of
    // m_charts.
    for (int c = ChartRx; c <= Chart3; ++c) {
        const QRectF r = units(chartArea(Chart(c)));
        p.save();
        p.translate(r.topLeft());
        // The plot draws from the painter's origin, hence the shift above, and takes whole units:
        // 76 mm is 430.9, passed as 431.
        m_charts[std::size_t(c)]->toPainter(
            &p, int(std::lround(r.width())), int(std::lround(r.height())));
        p.restore();
    }
    for (Memo m : {Memo3, Memo1, Memo2})
        paintMemo(p, m);
    paintNotes(p);
    p.restore();
}

} // namespace orvex
