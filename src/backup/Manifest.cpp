/*
 * Writes and verifies the list of SHA-256 sums that lies beside a copy's tables. Writing starts
 * only once the sums are complete, so a table that cannot be read leaves no manifest behind.
 * Checking parses the list, makes sure the required names are in it, then hashes the listed files
 * again and stops at the first problem. Failures are thrown while writing but returned as text
 * while checking.
 */
#include "backup/Manifest.h"

#include "backup/FileSum.h"
#include "store/SystemError.h"
#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvex::Manifest {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

Sums sums(const QString& dir, const QStringList& files)
{
    Sums result;
    for (const QString& name : files) {
        QString why;
        const QByteArray sum = fileSha256(QDir(dir).filePath(name), &why);
        if (sum.isEmpty())
            throw TableError(QStringLiteral("Копия таблицы не читается: %1\n%2")
                                 .arg(shown(QDir(dir).filePath(name)), why));
        result.push_back(sum);
    }
    return result;
}

void write(const QString& dir, const QStringList& files)
{
    write(dir, files, sums(dir, files));
}

void write(const QString& dir, const QStringList& files, const Sums& fileSums)
{
    QByteArray text;
    // Sums are matched to names by position alone, so fileSums must have an entry for each name,
    // in the same order.
    for (qsizetype i = 0; i < files.size(); ++i)
        text += fileSums[std::size_t(i)] + "  " + files[i].toUtf8() + '\n';
    const QString path = QDir(dir).filePath(QLatin1String(FileName));
    QFile file(path);
    // flush() only hands Qt's buffer to the kernel; fsync() waits until the bytes are on the disk,
    // before the folder itself is synced below.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(text) != text.size()
        || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString why = file.error() == QFileDevice::ResourceError || errno == ENOSPC
            ? systemErrorText(ENOSPC)
            : file.errorString();
        file.close();
        QFile::remove(path);
        throw TableError(QStringLiteral("Контрольные суммы копии не записаны.\nФайл: %1\n%2")
                             .arg(shown(path), why));
    }
    file.close();
    syncToDisk(dir);
}

Check check(const QString& dir, const QStringList& required)
{
    Check c;
    const QString path = QDir(dir).filePath(QLatin1String(FileName));
    QFile file(path);
    // exists() follows links, so a dangling symlink needs the second test: it counts as a manifest
    // that is there but unusable, not as a copy made without one.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return c;
    c.present = true;
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly)) {
        c.problem = QStringLiteral("файл контрольных сумм %1 не читается").arg(FileName);
        return c;
    }
    // A name may hold no slash or backslash, so it stays directly in the folder; ".." would still
    // match and is refused separately.
    static const QRegularExpression line(QStringLiteral("^([0-9a-f]{64})  ([^/\\\\]+)$"));
    QMap<QString, QByteArray> sums;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        if (raw.isEmpty())
            continue;
        const auto m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch() || m.captured(2) == QLatin1String("..")) {
            c.problem = QStringLiteral("файл контрольных сумм %1 поврежден").arg(FileName);
            return c;
        }
        // A name listed twice keeps its last sum.
        sums.insert(m.captured(2), m.captured(1).toLatin1());
    }
    // Names are compared before any hashing, so a table missing from the list is found without
    // reading the large files.
    for (const QString& name : required) {
        if (!sums.contains(name)) {
            c.problem = QStringLiteral("таблицы %1 нет в файле контрольных сумм").arg(name);
            return c;
        }
    }
    // QMap goes in key order: of several bad files the one reported is the first by name, not by
    // its place in the manifest.
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const QString file = QDir(dir).filePath(it.key());
        if (!QFileInfo::exists(file)) {
            c.problem = QStringLiteral("файла %1 нет").arg(it.key());
            return c;
        }
        QString why;
        const QByteArray sum = fileSha256(file, &why);
        if (sum.isEmpty()) {
            c.problem = QStringLiteral("файл %1 не читается (%2)").arg(it.key(), why);
            return c;
        }
        if (sum != it.value()) {
            c.problem = QStringLiteral("файл %1 изменен после того, как копия была сделана "
                                       "(контрольная сумма не совпадает)")
                            .arg(it.key());
            return c;
        }
    }
    return c;
}

} // namespace orvex::Manifest
