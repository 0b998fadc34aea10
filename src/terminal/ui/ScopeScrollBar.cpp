/*
 * Paints a horizontal scroll bar by hand, in the order track, two end buttons with arrows, handle,
 * frame. Each part's rectangle and pressed state come from the widget's style, so what is painted
 * stays in line with the areas that react to the mouse.
 */
#include "terminal/ui/ScopeScrollBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

namespace orvex {

namespace {

const QColor Track(228, 232, 238);
const QColor Frame(120, 130, 145);
const QColor Button(206, 213, 224);
const QColor ButtonDown(170, 182, 200);
const QColor Arrow(35, 45, 60);
const QColor Handle(66, 110, 170);
const QColor HandleDown(42, 80, 135);

void drawArrow(QPainter& p, const QRect& r, bool left)
{
    const QPointF c = QRectF(r).center();
    // Scales with the shorter side: a 16 by 16 button gives w = 3.52, an arrow about 7 pixels wide
    // and 11 high.
    const qreal w = std::min(r.width(), r.height()) * 0.22;
    QPainterPath path;
    if (left) {
        path.moveTo(c.x() - w, c.y());
        path.lineTo(c.x() + w, c.y() - 1.6 * w);
        path.lineTo(c.x() + w, c.y() + 1.6 * w);
    } else {
        path.moveTo(c.x() + w, c.y());
        path.lineTo(c.x() - w, c.y() - 1.6 * w);
        path.lineTo(c.x() - w, c.y() + 1.6 * w);
    }
    path.closeSubpath();
    p.fillPath(path, Arrow);
}

} // namespace

ScopeScrollBar::ScopeScrollBar(QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent)
{
    setCursor(Qt::ArrowCursor);
}

void ScopeScrollBar::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    auto part = [&](QStyle::SubControl sc) {
        return style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, this);
    };
    auto down = [&](QStyle::SubControl sc) {
        // A part is also active while merely hovered, so the sunken state is needed to tell a
        // press.
        return (opt.activeSubControls & sc) && (opt.state & QStyle::State_Sunken);
    };

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Track);
    for (QStyle::SubControl sc : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        const QRect r = part(sc);
        if (r.isEmpty())
            continue;
        p.fillRect(r, down(sc) ? ButtonDown : Button);
        drawArrow(p, r, sc == QStyle::SC_ScrollBarSubLine);
    }
    const QRect handle = part(QStyle::SC_ScrollBarSlider).adjusted(1, 2, -1, -2);
    // With nothing to scroll (maximum equal to minimum) the track stays empty.
    if (isEnabled() && maximum() > minimum() && !handle.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(down(QStyle::SC_ScrollBarSlider) ? HandleDown : Handle);
        p.drawRoundedRect(QRectF(handle), 3, 3);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Frame);
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past its rectangle's width and height; without the
    // shrink its right and bottom edges would be clipped.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace orvex
