#pragma once

#include <QFont>

namespace orvex {

// The face of the windows' own controls. The main window's top bar has fixed pixel geometry, so
// the size is in pixels, whatever the desktop's DPI: Liberation Sans (Arial's widths) at 11 px
// fits every caption there, where DejaVu Sans is too wide for the report choice at any size
// still easy to read.
inline QFont interfaceFont(int pixels = 11)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    return f;
}

// The tab captions: larger than the controls, as the tab row is the window's main navigation.
constexpr int TabCaptionPixels = 13;

} // namespace orvex
