#include "BaseRestore.h"

#include "BaseCopy.h"
#include "Schema.h"
#include "TableError.h"
#include "TableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace orvex::BaseRestore {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool move(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString replacedFolder(const QString& baseDir, const QDateTime& when)
{
    const QString stem
        = QStringLiteral("replaced-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QDir(baseDir).filePath(stem);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(baseDir).filePath(stem + QStringLiteral("-%1").arg(n));
    return path;
}

QString stage(const QString& copyDir, const QString& baseDir)
{
    if (!QDir().mkpath(baseDir))
        throw TableError(QStringLiteral("Папка базы не создается: %1").arg(shown(baseDir)));
    const QString staged = QDir(baseDir).filePath(
        QStringLiteral(".restoring-") + QUuid::createUuid().toString(QUuid::Id128));
    BaseCopy::copyBase(copyDir, staged, {}, true);
    return staged;
}

QString swapIn(const QString& stagedDir, const QString& baseDir, const QDateTime& when)
{
    const QString replaced = replacedFolder(baseDir, when);
    if (!QDir().mkdir(replaced))
        throw TableError(
            QStringLiteral("Папка для прежней базы не создается: %1").arg(shown(replaced)));
    std::vector<std::pair<QString, QString>> done; // renames made, to undo on a failure
    auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            move(it->second, it->first);
        QDir().rmdir(replaced);
    };
    try {
        for (const TableDef& def : Schema::tables()) {
            const QString table = QDir(baseDir).filePath(def.fileName);
            for (const QString& file :
                {table, TableFiles::walPath(table), TableFiles::shmPath(table)}) {
                if (!QFileInfo::exists(file))
                    continue;
                const QString to = QDir(replaced).filePath(QFileInfo(file).fileName());
                if (!move(file, to))
                    throw TableError(
                        QStringLiteral("Файл прежней базы не переносится: %1\n%2")
                            .arg(shown(file), QString::fromLocal8Bit(std::strerror(errno))));
                done.emplace_back(file, to);
            }
        }
        for (const TableDef& def : Schema::tables()) {
            const QString from = QDir(stagedDir).filePath(def.fileName);
            const QString to = QDir(baseDir).filePath(def.fileName);
            if (!move(from, to))
                throw TableError(QStringLiteral("Таблица копии не переносится в базу: %1\n%2")
                                     .arg(shown(to), QString::fromLocal8Bit(std::strerror(errno))));
            done.emplace_back(from, to);
        }
    } catch (...) {
        undo();
        throw;
    }
    QDir(stagedDir).removeRecursively();
    return replaced;
}

void discard(const QString& stagedDir)
{
    if (!stagedDir.isEmpty())
        QDir(stagedDir).removeRecursively();
}

} // namespace orvex::BaseRestore
