/*
 * Puts a copy in the place of the current base in two phases. stage() makes its own copy inside
 * the base folder while the base files stay as they are; swapIn() then describes the whole
 * exchange as one BaseSwap plan and runs it. The caller carries the staged path from the first to
 * the second, or gives it to discard() instead. Paths in the plan's moves are relative to the base
 * folder.
 */
#include "backup/BaseRestore.h"

#include "backup/BaseCopy.h"
#include "base/BaseFormat.h"
#include "base/BaseSwap.h"
#include "store/Schema.h"
#include "store/SqliteFileRules.h"
#include "store/TableError.h"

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

} // namespace

QString replacedFolder(const QString& baseDir, const QDateTime& when)
{
    const QString stem
        = QStringLiteral("replaced-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QDir(baseDir).filePath(stem);
    // The plain name counts as the first, so a second call within the same second gets -2 once
    // that folder exists.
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

QString swapIn(const QString& stagedDir, const QString& baseDir, const QDateTime& when,
    const QString& copyDir, const BaseSwap::Steps& steps)
{
    const QDir base(QDir::cleanPath(QDir(baseDir).absolutePath()));
    const QString replaced = replacedFolder(base.path(), when);
    const QString staging = QDir::cleanPath(QDir(stagedDir).absolutePath());
    BaseSwap::Plan plan;
    plan.kind = QStringLiteral("restore");
    plan.source = shown(copyDir.isEmpty() ? staging : copyDir);
    plan.aside = base.relativeFilePath(replaced);
    // The old files' moves come before the staged ones, because they free the very names the
    // staged files take.
    for (const TableDef& def : Schema::tables()) {
        const QString table = base.filePath(def.fileName);
        for (const QString& file :
            {table, SqliteFileRules::walPath(table), SqliteFileRules::shmPath(table)}) {
            // exists() follows links, so a link whose target is gone is noticed only by
            // isSymLink().
            if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
                plan.moves.emplace_back(
                    base.relativeFilePath(file), plan.aside + u'/' + QFileInfo(file).fileName());
        }
    }
    // A copy of an earlier format lacks the later tables: the base gains them when opened.
    const int format = BaseFormat::read(staging).oldest;
    // A table missing from the staged folder is passed over only when its format did not have it
    // yet; otherwise its move stays in the plan.
    for (const TableDef& def : Schema::tables())
        if (QFileInfo::exists(QDir(staging).filePath(def.fileName))
            || !BaseFormat::absentIn(def, format))
            plan.moves.emplace_back(
                base.relativeFilePath(QDir(staging).filePath(def.fileName)), def.fileName);
    plan.drop << base.relativeFilePath(staging);
    BaseSwap::run(base.path(), plan, steps);
    return replaced;
}

void discard(const QString& stagedDir)
{
    if (!stagedDir.isEmpty())
        QDir(stagedDir).removeRecursively();
}

} // namespace orvex::BaseRestore
