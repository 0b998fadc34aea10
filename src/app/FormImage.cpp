#include "FormImage.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace orvex {

FormImage::FormImage(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormImage"));
    setWindowTitle(QStringLiteral("Фото"));
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->installEventFilter(this);
    resize(640, 480);
}

void FormImage::showPicture(const QImage& image, const QString& caption)
{
    setWindowTitle(caption);
    m_image->setPixmap(QPixmap::fromImage(image));
    // No layout: a layout would bound the window by the screen through its size hints.
    m_image->setGeometry(1, 1, image.width(), image.height());
    resize(image.width() + 2, image.height() + 2);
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
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        hide();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool FormImage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_image && event->type() == QEvent::MouseButtonDblClick) {
        hide();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvex
