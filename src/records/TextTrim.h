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

// A text for one line of a message or a caption, as stored but cut to `max` characters with
// "…" (a damaged field may hold millions), its line breaks and control characters made blanks.
inline QString oneLine(const QString& text, qsizetype max = 60)
{
    QString t = text.left(max + 1);
    for (QChar& c : t)
        if (c.category() == QChar::Other_Control || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator)
            c = u' ';
    return t.size() > max ? t.left(max) + QChar(0x2026) : t;
}

// The same, its blanks at both ends removed first.
inline QString shortText(const QString& text, qsizetype max = 60)
{
    return oneLine(trimBlanksAndControls(text.left(max + 64)), max);
}

} // namespace orvex
