#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QSettings;

namespace orvex {

// The main window's place on this station's screen: its outer rect (frame included) and inner
// size while neither maximised nor minimised, and whether it was maximised. The two sizes
// give the frame, which is not known before a window is shown.
struct WindowPlace
{
    QRect frame; // invalid: never stored
    QSize inner; // empty: not stored
    bool maximized = false;
    // The frame's width and height as last seen; none when not stored.
    QSize frameExtra() const
    {
        return frame.isValid() && !inner.isEmpty() ? (frame.size() - inner).expandedTo({0, 0})
                                                   : QSize(0, 0);
    }
};

// A stored outer rect fitted to the screens: on the screen it overlaps most (the first, the
// primary, when it overlaps none), no larger than that screen's free area and no smaller than
// `minimum`, moved inside it. With nothing stored, `minimum` in the middle of the first screen.
// `screens` are the screens' available areas, the primary first.
QRect fitWindow(const QRect& stored, const QList<QRect>& screens, QSize minimum);

// What belongs to one station rather than to the base, which several stations may share: an
// INI file in the working folder beside base/. A file that cannot be read gives the defaults.
class StationSettings
{
public:
    static constexpr const char* FileName = "orvex-station.ini";

    explicit StationSettings(QString path);
    const QString& path() const { return m_path; }

    WindowPlace readWindow() const;
    // False with `error` set when the file could not be written.
    bool writeWindow(const WindowPlace& place, QString* error = nullptr) const;
    // Whether the report compares with the car's previous visit; off when never stored.
    bool readReportCompare() const;
    bool writeReportCompare(bool on, QString* error = nullptr) const;

private:
    bool written(const QSettings& file, QString* error) const;
    QString m_path;
};

} // namespace orvex
