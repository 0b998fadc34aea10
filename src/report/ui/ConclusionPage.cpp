/*
 * Lays out and draws a one-page conclusion in millimetres, which are scaled to painter units at
 * each drawing call. setContent copies the content, computes one rectangle per table row and picks
 * the point size of the norms; paint only reads these, so setContent has to come first. Measuring
 * and drawing share cells(), the column widths and CellPoints. A change to one side alone gives
 * rows that no longer match their texts.
 */
#include "report/ui/ConclusionPage.h"

#include "report/ui/PageText.h"
#include "report/ui/ReportPainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvex {

using PageText::units;

namespace {

constexpr double Left = ReportPainter::MarginMm;
constexpr double Width = ReportPainter::PageWidthMm - 2 * ReportPainter::MarginMm;
constexpr double PadMm = 1.2;
constexpr double CellPoints = 9;
constexpr double CellMinPoints = 6;
constexpr int NormColumns = 3;
const QString Elide = QStringLiteral("…");
const QColor NoteRed(179, 8, 14);
const QColor Rule(150, 150, 150);
const QColor HeadFill(236, 236, 236);
// Widths in millimetres, indexed by Column, 277 in all. The vertical rules follow these sums while
// the horizontal ones follow the table's width, so the sum has to equal Width for them to meet at
// the right edge. A column added to the enum without a width here would get 0.
const std::array<double, ConclusionPage::ColumnCount> Columns = {20, 28, 38, 44, 24, 123};

QColor gradeFill(Grade grade)
{
    switch (grade) {
    case Grade::Normal:
        return {212, 238, 212};
    case Grade::Attention:
        return {255, 234, 170};
    case Grade::Replace:
        return {246, 196, 196};
    // Leaves the switch for the grey below, which a value outside the enum would get too.
    case Grade::NotChecked:
        break;
    }
    return {228, 228, 228};
}

QRectF padded(const QRectF& mm)
{
    // Takes 0.72 mm off the top and the bottom, 1.44 mm together. setContent adds the same amount
    // back as 1.2 * PadMm, so the two have to change together.
    return mm.adjusted(PadMm, PadMm * 0.6, -PadMm, -PadMm * 0.6);
}

// The cells of one row, in the columns' order.
std::array<QString, ConclusionPage::ColumnCount> cells(const ConclusionRow& r, const QString& unit)
{
    return {QString::number(r.injector), r.resistanceText(), r.timingText(), r.flowText(unit),
        gradeText(r.grade), PageText::breakLongRuns(r.reasonText())};
}

QStringList bounded(QStringList lines)
{
    for (QString& l : lines)
        l = PageText::breakLongRuns(l);
    return lines;
}

} // namespace

QRectF ConclusionPage::area(Block block)
{
    // The full-width bands follow each other without touching: Total 42 to 49, Table 50 to 151,
    // Remarks 153 to 170, Norms from 171. Head (21 to 41.5) runs beside the lower part of Station
    // (10 to 30), so Left + 168 must not pass 180.
    switch (block) {
    case Title:
        return {Left, 10, 150, 10};
    case Station:
        return {180, 10, ReportPainter::PageWidthMm - ReportPainter::MarginMm - 180, 20};
    case Head:
        return {Left, 21, 168, 20.5};
    case Total:
        return {Left, 42, Width, 7};
    case Table:
        return {Left, 50, Width, 101};
    case Remarks:
        return {Left, 153, Width, 17};
    case Norms:
        return {Left, 171, Width, ReportPainter::PageHeightMm - ReportPainter::MarginMm - 171};
    case BlockCount:
        break;
    }
    return {};
}

QRectF ConclusionPage::remarksArea() const
{
    // Just under the table's last row, down to the norms.
    QRectF r = area(Remarks);
    // Only the top edge moves and the bottom stays at 170, so a short table gives the remarks more
    // height. Six rows of 8 mm end at 50 + 9 + 48 = 107, and the remarks get 111 to 170. A full
    // table ends at 151; 155 would be too low, so the minimum keeps 153.
    if (!m_rows.empty())
        r.setTop(std::min(r.top(), m_rows.back().bottom() + RemarksGapMm));
    return r;
}

double ConclusionPage::columnWidthMm(Column column)
{
    return Columns[std::size_t(column)];
}

void ConclusionPage::setContent(const ConclusionContent& content)
{
    m_content = content;
    m_rows.clear();
    const QRectF table = area(Table);
    const double bodyTop = table.top() + HeaderRowMm;
    const double body = table.height() - HeaderRowMm;
    std::vector<double> heights;
    for (const ConclusionRow& r : content.rows()) {
        const auto texts = cells(r, content.flowUnit());
        double need = MinRowMm;
        for (int c = 0; c < ColumnCount; ++c) {
            // Text is measured in painter units at the width left between the side paddings, and
            // the height is turned back into millimetres. The tallest cell sets the row, never
            // below MinRowMm.
            const double width = (Columns[std::size_t(c)] - 2 * PadMm) * ReportPainter::UnitsPerMm;
            const double h
                = PageText::heightOf(texts[std::size_t(c)], width, CellPoints, c == Grade)
                    / ReportPainter::UnitsPerMm
                + 1.2 * PadMm + 0.5; // a little slack: the fit compares rounded heights
            need = std::max(need, h);
        }
        heights.push_back(need);
    }
    // Rows as tall as their texts while the table holds them all; beyond, an equal share each,
    // and the cells shrink their texts to it.
    const double total = std::accumulate(heights.begin(), heights.end(), 0.0);
    // The body holds 101 - 9 = 92 mm. Rows needing 8, 8, 8, 8, 40 and 40 mm come to 112, so each
    // gets 92 / 6, about 15.3 mm, including those that needed less. Without rows the total is 0
    // and this is skipped.
    if (total > body)
        std::fill(heights.begin(), heights.end(),
            body / double(std::max<std::size_t>(heights.size(), 1)));
    double y = bodyTop;
    for (double h : heights) {
        m_rows.push_back({table.left(), y, table.width(), h});
        y += h;
    }

    // The norms in columns, all at the one size that lets every column fit.
    const QStringList& norms = content.norms();
    // Rounded up, so the last columns may be short or empty: 7 norms split 3, 3, 1 and 4 norms
    // split 2, 2, 0. paintNorms repeats this division and has to agree with it.
    const int perColumn = int((norms.size() + NormColumns - 1) / NormColumns);
    const QRectF normArea = area(Norms);
    // The 2 mm between columns and the 4.5 mm heading strip are the same figures paintNorms places
    // its cells by.
    const double columnWidth = (normArea.width() / NormColumns - 2) * ReportPainter::UnitsPerMm;
    const double room = (normArea.height() - 4.5) * ReportPainter::UnitsPerMm;
    // Tries 8, 7.5 and so on down to 5.5 and stops at the first size that fits all columns. If
    // none does, the loop ends at 5 without measuring it, and the drawing has to cut what is too
    // long.
    for (m_normPoints = 8; m_normPoints > 5; m_normPoints -= 0.5) {
        bool fits = true;
        for (int col = 0; col < NormColumns && fits; ++col)
            fits = PageText::heightOf(norms.mid(col * perColumn, perColumn).join(QLatin1Char('\n')),
                       columnWidth, m_normPoints)
                <= room;
        if (fits)
            break;
    }
}

void ConclusionPage::paint(QPainter& p) const
{
    p.save();
    p.setPen(Qt::black);
    PageText::drawFitted(
        p, units(area(Title)), ConclusionContent::title(), false, 16, 16, Elide, NoteRed, true);
    PageText::drawFitted(p, units(area(Station)),
        bounded(m_content.station()).join(QLatin1Char('\n')), false, 9, 6, Elide, NoteRed, false,
        Qt::AlignRight);
    PageText::drawFitted(p, units(area(Head)), bounded(m_content.head()).join(QLatin1Char('\n')),
        false, 10, 7, Elide, NoteRed);
    PageText::drawFitted(
        p, units(area(Total)), m_content.total(), false, 11, 8, Elide, NoteRed, true);
    paintTable(p);
    QStringList remarks;
    if (!m_content.spread().isEmpty())
        remarks << m_content.spread();
    remarks << m_content.eyeNote();
    if (!m_content.notes().isEmpty())
        remarks << QStringLiteral("Замечания: ") + m_content.notes().join(QStringLiteral("; "));
    // Uses the computed area rather than area(Remarks), so the text moves up with the end of the
    // table.
    PageText::drawFitted(p, units(remarksArea()), bounded(remarks).join(QLatin1Char('\n')), false,
        10, 7, Elide, NoteRed);
    paintNorms(p);
    p.restore();
}

void ConclusionPage::paintTable(QPainter& p) const
{
    const QRectF table = area(Table);
    // Returning here also protects the m_rows.back() call further down, which needs at least one
    // row.
    if (m_rows.empty()) {
        PageText::drawFitted(p, units(padded(table)),
            QStringLiteral("В записи нет измерений: заключение по форсункам не составлено."), false,
            10, 10, Elide, NoteRed);
        return;
    }
    p.save();
    QPen rule(Rule);
    rule.setWidthF(0.2 * ReportPainter::UnitsPerMm);
    // Sum of the widths before column c: column 2 starts 20 + 28 = 48 mm from the table's left.
    // Passing ColumnCount gives the right edge, which the last vertical rule uses.
    auto columnLeft = [&](int c) {
        return table.left() + std::accumulate(Columns.begin(), Columns.begin() + c, 0.0);
    };
    const QRectF head(table.left(), table.top(), table.width(), HeaderRowMm);
    p.fillRect(units(head), HeadFill);
    for (int c = 0; c < ColumnCount; ++c) {
        const QRectF cell(columnLeft(c), head.top(), Columns[std::size_t(c)], head.height());
        PageText::drawFitted(p, units(padded(cell)), ConclusionContent::columns()[c], false, 8, 6,
            Elide, NoteRed, true);
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // The same index serves both lists because setContent adds exactly one rectangle per
        // content row.
        const ConclusionRow& r = m_content.rows()[i];
        const QRectF& row = m_rows[i];
        const auto texts = cells(r, m_content.flowUnit());
        // The fill goes down before the texts of the row, or it would cover the grade.
        p.fillRect(units(QRectF(columnLeft(Grade), row.top(), Columns[Grade], row.height())),
            gradeFill(r.grade));
        for (int c = 0; c < ColumnCount; ++c) {
            const QRectF cell(columnLeft(c), row.top(), Columns[std::size_t(c)], row.height());
            PageText::drawFitted(p, units(padded(cell)), texts[std::size_t(c)], false, CellPoints,
                CellMinPoints, Elide, NoteRed, c == Grade);
        }
    }
    // The rule pen is set only now, so the cell texts above are drawn with the black pen from
    // paint, and the lines lie over the fills instead of under them.
    p.setPen(rule);
    const double bottom = m_rows.back().bottom();
    p.drawLine(QPointF(table.left(), head.top()) * ReportPainter::UnitsPerMm,
        QPointF(table.right(), head.top()) * ReportPainter::UnitsPerMm);
    // Each pass draws the top edge of a row, starting at the header's bottom, and then moves y to
    // that row's bottom. The bottom edge of the last row is therefore drawn separately after the
    // loop.
    for (double y = head.bottom(); const QRectF& row : m_rows) {
        p.drawLine(QPointF(table.left(), y) * ReportPainter::UnitsPerMm,
            QPointF(table.right(), y) * ReportPainter::UnitsPerMm);
        y = row.bottom();
    }
    p.drawLine(QPointF(table.left(), bottom) * ReportPainter::UnitsPerMm,
        QPointF(table.right(), bottom) * ReportPainter::UnitsPerMm);
    for (int c = 0; c <= ColumnCount; ++c) {
        const double x = columnLeft(c);
        p.drawLine(QPointF(x, head.top()) * ReportPainter::UnitsPerMm,
            QPointF(x, bottom) * ReportPainter::UnitsPerMm);
    }
    p.restore();
}

void ConclusionPage::paintNorms(QPainter& p) const
{
    const QStringList& norms = m_content.norms();
    if (norms.isEmpty())
        return;
    const QRectF all = area(Norms);
    PageText::drawFitted(p, units(QRectF(all.left(), all.top(), all.width(), 4.5)),
        QStringLiteral("Нормы, по которым вынесено заключение:"), false, 8, 8, Elide, NoteRed,
        true);
    const int perColumn = int((norms.size() + NormColumns - 1) / NormColumns);
    const double width = all.width() / NormColumns;
    for (int col = 0; col < NormColumns; ++col) {
        const QRectF cell(all.left() + col * width, all.top() + 4.5, width - 2, all.height() - 4.5);
        // The smallest and largest size are both m_normPoints, so one column cannot shrink on its
        // own and all three keep the same size.
        PageText::drawFitted(p, units(cell),
            bounded(norms.mid(col * perColumn, perColumn)).join(QLatin1Char('\n')), false,
            m_normPoints, m_normPoints, Elide, NoteRed);
    }
}

} // namespace orvex
