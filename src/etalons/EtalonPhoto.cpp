#include "etalons/EtalonPhoto.h"

#include "store/Field.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvex::EtalonPhoto {

namespace {

QString notJpeg(const QString& why)
{
    return QStringLiteral("Фотография не является картинкой JPEG: %1").arg(why);
}

QString tooLarge(const QSize& size)
{
    return QStringLiteral("Фотография слишком большая: %1 × %2 точек, допускается не больше "
                          "%3 точек по стороне и %4 миллионов точек всего")
        .arg(size.width())
        .arg(size.height())
        .arg(MaxSide)
        .arg(MaxPixels / 1000000);
}

} // namespace

PhotoDecode decodeJpeg(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QByteArray data = bytes; // shared, not copied: the buffer only reads
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The content must not choose the format (a PNG in the field would be shown), nor may the
    // reader fall back to another format when the JPEG one fails.
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    // Second guard behind the size check below, in MB of decoded pixels.
    reader.setAllocationLimit(int(MaxPixels * 4 / (1024 * 1024)) + 1);

    const QSize declared = reader.size();
    if (declared.isValid()
        && (declared.width() > MaxSide || declared.height() > MaxSide
            || qint64(declared.width()) * declared.height() > MaxPixels))
        return {{}, tooLarge(declared)};

    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        // The reader's own words are English ("Unable to read image data"): the operator reads
        // ours.
        switch (reader.error()) {
        case QImageReader::InvalidDataError:
            return {
                {}, notJpeg(QStringLiteral("данные картинки повреждены или это другой формат"))};
        case QImageReader::UnsupportedFormatError:
            return {{}, notJpeg(QStringLiteral("формат файла не распознан"))};
        case QImageReader::DeviceError:
            return {{}, notJpeg(QStringLiteral("данные не читаются"))};
        default:
            return {{}, notJpeg(QStringLiteral("неизвестная ошибка"))};
        }
    }
    return {image, {}};
}

QByteArray readPhotoFile(const QString& path)
{
    const auto fail = [&](const QString& why) {
        throw TableError(
            QStringLiteral("Не удалось прочитать файл фотографии \"%1\": %2").arg(path, why));
    };
    if (QFileInfo(path).isDir())
        fail(QStringLiteral("это папка, а не файл"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    return bytes;
}

void storePhoto(Table& etalons, const QByteArray& bytes)
{
    etalons.Edit();
    etalons.FieldByName(QStringLiteral("Photo")).setAsBytes(bytes);
    etalons.Post();
}

bool writeTempPhoto(const QByteArray& bytes, const QString& path, QString* reason)
{
    const auto fail = [&](const QString& why) {
        if (reason)
            *reason = QStringLiteral("Не удалось записать файл \"%1\": %2").arg(path, why);
        return false;
    };
    // Written whole or not at all (a viewer opening it must not see half a photo), but not
    // synced: it is a copy of what the base holds, and a sync on every move through the etalons
    // costs more than the rest of the view.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.close();
        QFile::remove(part);
        return fail(why);
    }
    file.close();
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData())
        != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        return fail(why);
    }
    return true;
}

QString importFolder(const QDir& workingDir, const QString& name)
{
    QStringList found;
    const auto dirs = workingDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& d : dirs) {
        if (d.compare(name, Qt::CaseInsensitive) == 0)
            found << d;
    }
    const auto rank = [&](const QString& d) {
        const bool usual = d == QStringLiteral("import") || d == QStringLiteral("Import");
        return d == name ? 0 : usual ? 1 : 2;
    };
    std::sort(found.begin(), found.end(), [&](const QString& a, const QString& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    return workingDir.filePath(found.isEmpty() ? name : found.first());
}

} // namespace orvex::EtalonPhoto
