#pragma once

#include "measure/Series.h"

#include <QColor>
#include <QFont>

namespace orvex {

// A colour number of the settings row (red + 256 * green + 65536 * blue) as a QColor.
inline QColor colourOf(ColourNumber c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The charts' face, sized in pixels: the window has a fixed pixel size.
inline QFont chartFont(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace orvex
