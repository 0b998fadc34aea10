/*
 * Shows one picture in a window of its own, fitted to the screen or in natural size. showPicture
 * takes a new image, returns to the fitted mode and has layOut size the label, the scroll area and
 * the window in turn, within the limit that room gives. The context menu's action switches the
 * mode through setNaturalSize, which lays the same picture out again. A double click or Escape
 * hides the window, and its place is kept for the next picture.
 */
#include "app/FormImage.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>

namespace orvex {

FormImage::FormImage(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormImage"));
    setWindowTitle(QStringLiteral("Фото"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAlignment(Qt::AlignCenter);
    // Created without a parent; setWidget below hands the label over to the scroll area.
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->installEventFilter(this);
    // With this policy the context menu is made of the label's own actions, so adding the action
    // below is all the menu needs.
    m_image->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_scroll->setWidget(m_image);
    m_naturalAction = new QAction(QStringLiteral("Натуральный размер"), this);
    m_naturalAction->setCheckable(true);
    connect(m_naturalAction, &QAction::toggled, this, &FormImage::setNaturalSize);
    m_image->addAction(m_naturalAction);
    resize(640, 480);
}

QSize FormImage::room() const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen to measure, the limit is 1048576 points each way, so in practice nothing is
    // scaled down.
    if (!screen)
        return {1 << 20, 1 << 20};
    // The frame is known once the window has been shown; before, a usual one is assumed.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(16, 40);
    // The largest client area that still leaves the frame on the screen: 1920 × 1040 available
    // with a 16 × 40 frame gives 1904 × 1000.
    return screen->availableGeometry().size() - frame;
}

void FormImage::layOut()
{
    const QSize inner = room() - QSize(2, 2);
    QSize shown = m_picture.size();
    if (m_natural) {
        m_image->setPixmap(QPixmap::fromImage(m_picture));
    } else {
        // One side too long is enough to shrink the picture, but it is enlarged only when both
        // sides are below SmallFit. With inner at 1902 × 998, a 4000 × 3000 picture becomes 1330 ×
        // 998.
        if (shown.width() > inner.width() || shown.height() > inner.height())
            shown.scale(inner, Qt::KeepAspectRatio);
        else if (shown.width() < SmallFit.width() && shown.height() < SmallFit.height())
            shown.scale(SmallFit.boundedTo(inner), Qt::KeepAspectRatio);
        // A picture that already fits is shown as it is, without a pass through the smoothing
        // filter.
        m_image->setPixmap(shown == m_picture.size()
                ? QPixmap::fromImage(m_picture)
                : QPixmap::fromImage(
                    m_picture.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // Scaling with the aspect ratio kept may round a side differently, so the size is taken
        // from the pixmap really made.
        shown = m_image->pixmap().size();
    }
    // The scroll area does not resize its widget by default, so the label must be given its size.
    // In natural size it may exceed the area set below, and the rest is reached by scrolling.
    m_image->resize(shown);
    // No layout: the window frames the picture with one point on each side, up to the screen.
    const QSize area = shown.boundedTo(inner);
    m_scroll->setGeometry(1, 1, area.width(), area.height());
    resize(area + QSize(2, 2));
    // Grown where it stands, it is moved back onto the screen.
    if (const QScreen* screen = this->screen(); screen && m_placed) {
        const QRect avail = screen->availableGeometry();
        const QSize outer
            = size() + (isVisible() ? frameGeometry().size() - geometry().size() : QSize(16, 40));
        QPoint at = frameGeometry().topLeft();
        // QRect::right() is the last point inside, hence the + 1: on a screen from 0 to 1919 an
        // 800-wide window may start at 1120 at most. The inner max keeps the upper bound from
        // falling below the lower one, which std::clamp requires, when the window is wider than
        // the screen.
        at.setX(std::clamp(
            at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - outer.width())));
        at.setY(std::clamp(
            at.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - outer.height())));
        move(at);
    }
}

void FormImage::setNaturalSize(bool natural)
{
    // This test also ends the loop through the action: setChecked emits toggled, which calls this
    // method again with the same value.
    if (m_natural == natural)
        return;
    m_natural = natural;
    m_naturalAction->setChecked(natural);
    if (!m_picture.isNull())
        layOut();
}

void FormImage::showPicture(const QImage& image, const QString& caption)
{
    setWindowTitle(caption);
    m_picture = image;
    // Cleared before the action is unchecked, so the toggled signal finds the mode already set and
    // the picture is laid out once.
    m_natural = false;
    m_naturalAction->setChecked(false);
    layOut();
    // Only the first picture is centred. Later ones keep the window's place, and layOut moves it
    // just as far as the screen's edges demand.
    if (!m_placed) {
        // The platform window first, so that the frame is counted where the platform knows it.
        winId();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        m_placed = true;
    }
    show();
    raise();
    activateWindow();
}

void FormImage::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat releases of a held key are passed on to QWidget; the real release hides the
    // window.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        hide();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// The label is watched because a double click on the picture is delivered to it and not to this
// window.
bool FormImage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_image && event->type() == QEvent::MouseButtonDblClick) {
        hide();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvex
