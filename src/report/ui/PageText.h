#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextOption>

class QPainter;
class QTextLayout;

namespace orvex {

// Text on the report's pages, in the page's units (ReportPainter::UnitsPerMm): the same fitting
// for the first page's memos and the conclusion's blocks, so no text of any length runs out of
// its place.
namespace PageText {

// Lays the text out in lines of the given width from the top; the height it takes.
double layOut(QTextLayout& layout, const QFont& font, double width);
// Left-aligned, wrapped at words, or anywhere within a word longer than a line.
QTextOption wrapping(Qt::Alignment align = Qt::AlignLeft);
// Millimetres to the page's units.
QRectF units(const QRectF& mm);
// Zero-width break points in long runs of letters: Qt measures the rest of a word again for
// every line it breaks it into, so this keeps the layout's cost the same for any text.
QString breakLongRuns(const QString& text);

// A text drawn in `area` (page units), from `maxPoints` stepping down to `minPoints` until it
// fits; lines that still do not fit are left out, and a text left short (or `cut` before)
// ends with `cutMark` in `markColour`. Line breaks in the text are kept.
struct Fitted
{
    double points = 0; // the size drawn at
    bool dropped = false; // lines were left out
};
Fitted drawFitted(QPainter& p, const QRectF& area, const QString& text, bool cut, double maxPoints,
    double minPoints, const QString& cutMark, const QColor& markColour, bool bold = false,
    Qt::Alignment align = Qt::AlignLeft);
// The height (page units) the text takes at `points` in `width`.
double heightOf(const QString& text, double width, double points, bool bold = false);

} // namespace PageText

} // namespace orvex
