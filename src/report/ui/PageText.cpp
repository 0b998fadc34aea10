/*
 * Wraps text into lines and draws it at a size that suits its area, with distances in the page's
 * units. The layouts here go through layOut(), which stacks lines from zero, so a line's position
 * can be compared directly with the area's height. drawFitted() lays one text out again at smaller
 * sizes, then draws from the last of those layouts, adding a cut mark where text is missing.
 */
#include "report/ui/PageText.h"

#include "report/ui/ReportPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace orvex::PageText {

double layOut(QTextLayout& layout, const QFont& font, double width)
{
    layout.setFont(font);
    layout.beginLayout();
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it has to be set before the height is
        // read.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QTextOption wrapping(Qt::Alignment align)
{
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

QRectF units(const QRectF& mm)
{
    const double u = ReportPainter::UnitsPerMm;
    return {mm.x() * u, mm.y() * u, mm.width() * u, mm.height() * u};
}

// A run of 70 letters gets a break before its 33rd and its 65th: the letter after a break counts
// as the first of the next run.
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
            // A low surrogate or a combining mark never gets a break before it, which would part
            // it from its base; the count runs on and the break comes at the next character that
            // can start a line.
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

double heightOf(const QString& text, double width, double points, bool bold)
{
    QString lines = text;
    // QTextLayout breaks lines at LineSeparator, not at a newline. One character replaces one, so
    // positions in the text stay the same.
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines);
    layout.setTextOption(wrapping());
    return layOut(layout, ReportPainter::pageFont(points, bold), width);
}

Fitted drawFitted(QPainter& p, const QRectF& area, const QString& text, bool cut, double maxPoints,
    double minPoints, const QString& cutMark, const QColor& markColour, bool bold,
    Qt::Alignment align)
{
    Fitted result;
    // An empty text that was cut before still goes on, to draw the mark alone.
    if (text.isEmpty() && !cut)
        return result;
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines);
    layout.setTextOption(wrapping(align));
    double points = maxPoints;
    // From 10 down to 7 this tries 10, 9, 8 and 7. It stops on the last size instead of stepping
    // past it, so the layout still holds the lines of the size reported. `maxPoints` must not be
    // below `minPoints`, or nothing is laid out.
    for (; points >= minPoints; points -= 1)
        if (layOut(layout, ReportPainter::pageFont(points, bold), area.width()) <= area.height()
            || points - 1 < minPoints)
            break;
    result.points = points;
    // Counts the lines that fit whole: in 100 units, lines of 23 give four, as a fifth would end
    // at 115.
    int fit = 0;
    while (fit < layout.lineCount()
        && layout.lineAt(fit).position().y() + layout.lineAt(fit).height() <= area.height())
        ++fit;
    const bool dropped = fit < layout.lineCount();
    result.dropped = dropped;
    // A cut text says so where it stops: on the line after its last when there is room, or at
    // the end of the last line that fits, whose words then make room for the mark.
    p.save();
    const bool roomBelow = fit > 0
        && layout.lineAt(fit - 1).position().y() + 2 * layout.lineAt(fit - 1).height()
            <= area.height();
    const bool marked = cut || dropped;
    // A mark that has to share a line holds the last fitting one back from this loop, to be drawn
    // shortened below.
    const int whole = marked && !(roomBelow && !dropped) ? std::max(fit - 1, 0) : fit;
    for (int i = 0; i < whole; ++i)
        layout.lineAt(i).draw(&p, area.topLeft());
    if (marked) {
        const QFont font = ReportPainter::pageFont(points, bold);
        QFont italic = font;
        italic.setItalic(true);
        QString head;
        double top = 0;
        if (whole < fit) {
            const QTextLine last = layout.lineAt(whole);
            top = last.position().y();
            const QFontMetricsF metrics(font);
            const double room = area.width() - QFontMetricsF(italic).horizontalAdvance(cutMark)
                - metrics.horizontalAdvance(QLatin1Char(' '));
            head = metrics.elidedText(lines.mid(last.textStart(), last.textLength()).trimmed(),
                Qt::ElideRight, std::max(room, 0.0));
            // The ellipsis from elidedText() goes, since the cut mark follows in its place.
            if (head.endsWith(QChar(0x2026)))
                head.chop(1);
            if (!head.isEmpty())
                head += QLatin1Char(' ');
        } else if (fit > 0) {
            // The mark gets a line of its own under the last one; when no line fits it stays at
            // the top.
            top = layout.lineAt(fit - 1).position().y() + layout.lineAt(fit - 1).height();
        }
        double headWidth = 0;
        if (!head.isEmpty()) {
            QTextLayout headLayout(head);
            layOut(headLayout, font, area.width());
            headWidth = headLayout.lineAt(0).naturalTextWidth();
            headLayout.draw(&p, QPointF(area.left(), area.top() + top));
        }
        QTextLayout mark(cutMark, italic);
        layOut(mark, italic, area.width());
        p.setPen(markColour);
        mark.draw(&p, QPointF(area.left() + headWidth, area.top() + top));
    }
    p.restore();
    return result;
}

} // namespace orvex::PageText
