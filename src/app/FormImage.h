#pragma once

#include <QImage>
#include <QWidget>

class QAction;
class QLabel;
class QScrollArea;

namespace orvex {

// Picture viewer: an injector photo in a window of its own (not modal), never larger than the
// screen: a larger photo is scaled down to fit, a photo smaller than SmallFit is scaled up to
// fit it (an enlargement never smaller than the tab's thumbnail), and shown at its natural size
// with scroll bars on request (the picture's right-click menu). Created hidden at start-up and kept
// until the program ends; closing it only hides it.
class FormImage : public QWidget
{
    Q_OBJECT
public:
    // The box a small photo is enlarged to fit, its proportions kept: the window's usual size.
    static constexpr QSize SmallFit {640, 480};

    explicit FormImage(QWidget* parent = nullptr);

    // Caption := the injector, client area := the picture plus a 1-point frame on each side.
    // Centred on the desktop the first time; when already open, updated where it is and raised.
    void showPicture(const QImage& image, const QString& caption);
    // The photo at its own size (scrolled where it does not fit), or fitted to the screen.
    void setNaturalSize(bool natural);
    bool naturalSize() const { return m_natural; }
    QAction* naturalSizeAction() const { return m_naturalAction; }

protected:
    // Escape closes on its release: closing on the press would hand the release to the window
    // beneath.
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();
    // The room for the client area on the screen the window is on.
    QSize room() const;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_image = nullptr; // Image1
    QAction* m_naturalAction = nullptr;
    QImage m_picture;
    bool m_natural = false;
    bool m_placed = false;
};

} // namespace orvex
