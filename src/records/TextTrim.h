#pragma once

#include <QString>

namespace orvex {

// A text with the blanks, line breaks (a text control's selection holds them as U+2029) and
// control characters at both ends removed, as names and comments are compared and shown.
inline QString trimBlanksAndControls(const QString& text)
{
    const auto away = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && away(text.at(begin)))
        ++begin;
    while (end > begin && away(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace orvex
