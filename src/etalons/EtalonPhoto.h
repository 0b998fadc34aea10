#pragma once

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>

namespace orvex {

class Table;

// The injector photo of an etalon: the bytes of a file kept as read in the field Photo, shown
// only when they are a JPEG of a size the terminal can hold in memory.
namespace EtalonPhoto {

// A photo is refused above either limit before any pixel is allocated: 16384 points per side
// and 64 megapixels in all (256 MB once decoded at 4 bytes a point) cover the 48-50 megapixel
// cameras of today's phones while a damaged or hostile header cannot exhaust the memory.
inline constexpr int MaxSide = 16384;
inline constexpr qint64 MaxPixels = 64LL * 1000 * 1000;

struct PhotoDecode
{
    QImage image; // null when there is no photo or it is refused
    QString error; // the operator's text; empty when decoded or when there is no photo
};

// Empty bytes are no photo, not an error. Anything but a JPEG (a PNG or BMP too) is refused,
// as is a declared size above the limits; a truncated JPEG decodes partially or is refused.
PhotoDecode decodeJpeg(const QByteArray& bytes);

// The whole file; throws TableError with the operator's text when it cannot be read, so the
// caller has changed no field yet.
QByteArray readPhotoFile(const QString& path);

// Edit (which inserts on an empty table), Photo := bytes unchanged, Post.
void storePhoto(Table& etalons, const QByteArray& bytes);

// The photo of the last etalon shown that had one, written for other programs to open.
// On failure returns false and, when asked, why.
bool writeTempPhoto(const QByteArray& bytes, const QString& path = QStringLiteral("pic1.jpg"),
    QString* reason = nullptr);

// The existing folder called `name` in any case: `name` itself first, then the other usual
// spelling ("import" or "Import"), then the others by name; `name` when none exists. Folder
// names differ by case on Linux and not on Windows. The photo dialog starts in "import", the
// etalon import reads "Import".
QString importFolder(const QDir& workingDir, const QString& name = QStringLiteral("import"));

} // namespace EtalonPhoto

} // namespace orvex
