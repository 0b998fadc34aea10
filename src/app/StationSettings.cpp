/*
 * Keeps the main window's place and the report's compare switch in an INI file, and fits a stored
 * window rect to the present screens. Each read or write opens its own QSettings, so the object
 * itself holds nothing but the path. Reads replace missing or unusable values with defaults;
 * writes sync at once and let written() turn the file's status into a result and an error text.
 * fitWindow does not touch the file: it picks a screen, then fits each axis by itself.
 */
#include "app/StationSettings.h"

#include <QSettings>

#include <algorithm>

namespace orvex {

namespace {

const QString GeometryKey = QStringLiteral("MainWindow/geometry");
const QString InnerKey = QStringLiteral("MainWindow/inner");
const QString MaximizedKey = QStringLiteral("MainWindow/maximized");
const QString CompareKey = QStringLiteral("Report/comparePrevious");

// Along one axis: the length bounded by the screen (never below the minimum), the start moved
// so that as much as fits lies on the screen, the start first.
void fitAxis(int& start, int& length, int screenStart, int screenLength, int minimum)
{
    // On a screen 1920 long with a minimum of 800, a length of 2500 becomes 1920 and one of 300
    // becomes 800. The minimum wins even over a smaller screen.
    length = std::max(minimum, std::min(length, screenLength));
    // On the same screen starting at 0, length 800 and start 1500 give 1120, and start -50 gives
    // 0. When the length exceeds the screen, the outer max keeps the start at the screen's edge.
    start = std::max(screenStart, std::min(start, screenStart + screenLength - length));
}

} // namespace

QRect fitWindow(const QRect& stored, const QList<QRect>& screens, QSize minimum)
{
    if (screens.isEmpty())
        return stored.isValid() ? stored : QRect(QPoint(0, 0), minimum);
    if (!stored.isValid()) {
        QRect r(QPoint(0, 0), minimum);
        r.moveCenter(screens.first().center());
        // A screen smaller than the window shows its top-left corner, where the title bar is.
        r.moveTopLeft(
            {std::max(r.left(), screens.first().left()), std::max(r.top(), screens.first().top())});
        return r;
    }
    QRect screen = screens.first();
    // Starting from zero with a strict comparison keeps the first screen when nothing overlaps,
    // and the earlier one on a tie.
    qint64 most = 0;
    for (const QRect& s : screens) {
        const QRect common = s.intersected(stored);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            screen = s;
        }
    }
    int x = stored.x(), y = stored.y(), w = stored.width(), h = stored.height();
    fitAxis(x, w, screen.x(), screen.width(), minimum.width());
    fitAxis(y, h, screen.y(), screen.height(), minimum.height());
    return {x, y, w, h};
}

StationSettings::StationSettings(QString path)
    : m_path(std::move(path))
{
}

WindowPlace StationSettings::readWindow() const
{
    const QSettings file(m_path, QSettings::IniFormat);
    WindowPlace place;
    // Whatever was typed into the file by hand, only what reads back as written counts.
    const QVariant geometry = file.value(GeometryKey);
    // QSettings marks a rect in its own text form; plain text typed by hand comes back as a string
    // and fails the type test.
    if (geometry.typeId() == QMetaType::QRect && !geometry.toRect().isEmpty())
        place.frame = geometry.toRect();
    const QVariant inner = file.value(InnerKey);
    if (inner.typeId() == QMetaType::QSize && !inner.toSize().isEmpty())
        place.inner = inner.toSize();
    place.maximized = file.value(MaximizedKey).toString() == QLatin1String("true");
    return place;
}

bool StationSettings::writeWindow(const WindowPlace& place, QString* error) const
{
    QSettings file(m_path, QSettings::IniFormat);
    // A place without a valid frame leaves the stored rect and inner size alone and updates only
    // the maximised flag.
    if (place.frame.isValid()) {
        file.setValue(GeometryKey, place.frame);
        file.setValue(InnerKey, place.inner);
    }
    file.setValue(MaximizedKey, place.maximized);
    // Without sync() the write could be put off until after the status is read, and its failure
    // would go unreported.
    file.sync();
    return written(file, error);
}

bool StationSettings::readReportCompare() const
{
    const QSettings file(m_path, QSettings::IniFormat);
    return file.value(CompareKey).toString() == QLatin1String("true");
}

bool StationSettings::writeReportCompare(bool on, QString* error) const
{
    QSettings file(m_path, QSettings::IniFormat);
    file.setValue(CompareKey, on);
    file.sync();
    return written(file, error);
}

bool StationSettings::written(const QSettings& file, QString* error) const
{
    if (file.status() == QSettings::NoError)
        return true;
    if (error)
        *error = file.status() == QSettings::AccessError
            ? QStringLiteral("%1: нет доступа (cannot write)").arg(m_path)
            : QStringLiteral("%1: не записан (format error)").arg(m_path);
    return false;
}

} // namespace orvex
