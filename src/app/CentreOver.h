#pragma once

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace orvex {

// Puts a window just shown in the middle of the main window (of the screen while the main
// window is hidden): placed once shown, when the frame around it is known.
inline void centreOver(QWidget& window, QWidget* mainWindow)
{
    QWidget* over = mainWindow ? mainWindow->window() : nullptr;
    const QRect area = over && over->isVisible()
        ? over->frameGeometry()
        : (window.screen() ? window.screen()->availableGeometry() : QRect());
    if (!area.isValid())
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

} // namespace orvex
