#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace orvex::BackupRotation {

inline constexpr int DailyCopies = 7;
inline constexpr int WeeklyCopies = 4;

// The folder of the copy made on `date`: YYYY-MM-DD.
QString folderName(const QDate& date);
// The date of a copy's folder name; nothing for any other name (those are never removed).
std::optional<QDate> dateOf(const QString& folderName);

// The copies to remove among those made on `dates`. Kept: the 7 newest (the daily copies), and
// among the older ones the newest copy of each calendar week (Monday to Sunday), for the 4
// latest such weeks (the weekly copies). With a copy every day that is the last week day by
// day, then the copy that ended each of the four weeks before it.
QList<QDate> toRemove(QList<QDate> dates);

} // namespace orvex::BackupRotation
