/*
 * Turns moments into the program's text and back; parse tries the formats in turn and takes the
 * first that fits.
 */
#include "store/DateTimeText.h"

namespace orvex::DateTimeText {

QString text(const QDateTime& moment)
{
    if (!moment.isValid())
        return QStringLiteral("00:00:00");
    if (moment.time() == QTime(0, 0))
        return moment.date().toString(QLatin1String(DateFormat));
    return moment.toString(QLatin1String(Format));
}

QDateTime parse(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QLatin1String(Format));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    // A single-digit hour, as in "05.03.2024 7:15:00", fits here but not Format.
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy H:mm:ss"));
    if (!dt.isValid()) {
        const QDate day = QDate::fromString(t, QLatin1String(DateFormat));
        if (day.isValid())
            dt = QDateTime(day, QTime(0, 0));
    }
    return dt;
}

QDateTime stamp(const QDateTime& moment)
{
    return parse(text(moment));
}

QDateTime now()
{
    return stamp(QDateTime::currentDateTime());
}

QString dayText(const QDateTime& moment)
{
    // Two null moments compare equal, since both give the whole "00:00:00", which matches no day.
    return text(moment).left(10);
}

} // namespace orvex::DateTimeText
