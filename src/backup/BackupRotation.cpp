/*
 * Names backup folders by date, reads such names back, and picks the dates whose copies should go;
 * it touches no files itself.
 */
#include "backup/BackupRotation.h"

#include <QRegularExpression>

#include <algorithm>

namespace orvex::BackupRotation {

QString folderName(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDate> dateOf(const QString& folderName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!pattern.match(folderName).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(folderName, QStringLiteral("yyyy-MM-dd"));
    // The pattern lets 2023-02-30 through; this check turns it away.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QList<QDate> toRemove(QList<QDate> dates)
{
    std::sort(dates.begin(), dates.end(), std::greater<>());
    // A date given twice would otherwise use up two daily places.
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    QList<QDate> removed;
    int weeks = 0;
    int lastWeek = 0;
    for (qsizetype i = DailyCopies; i < dates.size(); ++i) {
        int year = 0;
        const int week = dates[i].weekNumber(&year);
        // The year is the ISO week's own: 2024-12-30 gives 202501, so a week across New Year keeps
        // one key.
        const int key = year * 100 + week;
        // Newest first: the first copy met in a week is that week's newest.
        if (key != lastWeek) {
            lastWeek = key;
            if (weeks < WeeklyCopies) {
                ++weeks;
                continue;
            }
        }
        removed << dates[i];
    }
    return removed;
}

} // namespace orvex::BackupRotation
