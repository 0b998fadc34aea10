#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace orvex {

// Picture viewer: an injector photo at its natural size in a window of its own (not modal).
// Created hidden at start-up and kept until the program ends; closing it only hides it.
class FormImage : public QWidget
{
    Q_OBJECT
public:
    explicit FormImage(QWidget* parent = nullptr);

    // Caption := the injector, client area := the image plus a 1-point frame on each side, with
    // no limit (a photo larger than the screen gives a window larger than the screen). Centred
    // on the desktop the first time; when already open, updated where it is and raised.
    void showPicture(const QImage& image, const QString& caption);

protected:
    // Escape closes on its release: closing on the press would hand the release to the window
    // beneath.
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_image = nullptr; // Image1
    bool m_placed = false;
};

} // namespace orvex
