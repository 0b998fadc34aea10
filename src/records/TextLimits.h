#pragma once

#include <QString>

namespace orvex::TextLimits {

// The longest text, in characters (QString units), that a field may take: typing, pasting and
// importing all stop here, so no stored record holds a text the screen and the report cannot
// draw. One-line fields are names and numbers; memo fields are a page or two of notes.
inline constexpr qsizetype OneLine = 255;
inline constexpr qsizetype Memo = 64 * 1024;

inline constexpr qsizetype NrAvto = OneLine;
inline constexpr qsizetype Car = OneLine;
inline constexpr qsizetype Injector = OneLine;
inline constexpr qsizetype Engine = OneLine;
inline constexpr qsizetype Odometr = OneLine;
inline constexpr qsizetype Lx = OneLine;
inline constexpr qsizetype Comment = Memo; // the client's and the etalon's comment
inline constexpr qsizetype Privat = Memo; // the station's details on the report
// A phrase of the comment list is picked into a comment, so it may be as long as one.
inline constexpr qsizetype CommentPhrase = Memo;

// The limit of a text field by its name; 0 for a field that holds no text.
inline qsizetype forField(const QString& name)
{
    if (name == QLatin1String("NrAvto") || name == QLatin1String("Car")
        || name == QLatin1String("Injector") || name == QLatin1String("Engine")
        || name == QLatin1String("Odometr") || name == QLatin1String("Lx"))
        return OneLine;
    if (name == QLatin1String("Comment") || name == QLatin1String("Privat"))
        return Memo;
    return 0;
}

} // namespace orvex::TextLimits
