#pragma once

#include "report/ConclusionContent.h"

#include <QRectF>

#include <array>
#include <vector>

class QPainter;

namespace orvex {

// The report's second page, «Заключение»: the verdict for the car owner on one A4 landscape
// page whatever the data. Every block has its fixed place; a text too long for it steps down in
// size and is then cut with a mark, so nothing spills onto the next block or off the page.
class ConclusionPage
{
public:
    enum Block { Title, Station, Head, Total, Table, Remarks, Norms, BlockCount };
    enum Column { Injector, Resistance, Timing, Flow, Grade, Reasons, ColumnCount };
    // Where each block may draw, in millimetres from the paper's corner, inside the margins.
    static QRectF area(Block block);
    static double columnWidthMm(Column column);
    static constexpr double HeaderRowMm = 9.0;
    static constexpr double MinRowMm = 8.0;
    static constexpr double RemarksGapMm = 4.0;

    void setContent(const ConclusionContent& content);
    // Draws the page in the page's units (ReportPainter::UnitsPerMm), the origin at the
    // paper's corner, on a white page already filled.
    void paint(QPainter& p) const;
    // The rows of the table as laid out for the content, in millimetres.
    const std::vector<QRectF>& rowAreas() const { return m_rows; }
    // The spread, the eye note and the verdict's notes: from just under the table's last row
    // (at the latest where area(Remarks) begins) down to the norms.
    QRectF remarksArea() const;

private:
    void paintTable(QPainter& p) const;
    void paintNorms(QPainter& p) const;

    ConclusionContent m_content;
    std::vector<QRectF> m_rows;
    double m_normPoints = 8;
};

} // namespace orvex
