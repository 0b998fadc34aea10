#pragma once

#include <QDateTime>
#include <QString>

namespace orvex {

// The program's one text for a date-time, fixed whatever the desktop's locale: whole seconds,
// and the date alone at exactly midnight. Every time the program stamps goes through it and
// back, and the day comparison of the record rules compares its first ten characters.
namespace DateTimeText {

inline constexpr const char* Format = "dd.MM.yyyy HH:mm:ss";
inline constexpr const char* DateFormat = "dd.MM.yyyy";

// The null date-time (a field without a value) gives the time alone: "00:00:00".
QString text(const QDateTime& moment);
// Reads text() and the ISO text the tables store; the null date-time when it cannot.
QDateTime parse(const QString& text);
// The moment as the program stamps it: through the text and back (fractions dropped).
QDateTime stamp(const QDateTime& moment);
QDateTime now();
// The first ten characters of text(): the day, for comparing two moments.
QString dayText(const QDateTime& moment);

} // namespace DateTimeText

} // namespace orvex
