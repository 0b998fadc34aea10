/*
 * Keeps one dated copy of the base per day in a backup folder beside it and thins out the older
 * ones. state() decides from the files on disk whether today's copy is still to be made; run()
 * makes it and then rotates, and tidy() rotates without copying. Both report through an Outcome:
 * today's path, the copies removed, and the newest copy dated after today, if there is one. No
 * state is held between calls, so the folder names are the only record.
 */
#include "backup/DailyBackup.h"

#include "backup/BackupRotation.h"
#include "base/BaseCapabilities.h"
#include "store/Schema.h"
#include "store/SqliteFileRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace orvex::DailyBackup {

namespace {

// A copy on its way out: renamed first, then removed, so no dated name holds half a copy.
constexpr char RemovingMark[] = ".removing-";

} // namespace

QString folderBeside(const QString& baseDir)
{
    // The path is made absolute and cleaned before its parent is taken: /data/base/ and
    // /data/x/../base both lead to /data/backup.
    const QFileInfo base(QDir::cleanPath(QDir(baseDir).absolutePath()));
    return QDir(base.absolutePath()).filePath(QStringLiteral("backup"));
}

QStringList foreign(const QString& baseDir)
{
    QStringList found;
    for (const TableDef& def : Schema::tables()) {
        const QString path = QDir(baseDir).filePath(def.fileName);
        // A table that is simply missing is not foreign; a link with a lost target is not skipped
        // and goes on to refusal().
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            continue;
        if (const QString why = SqliteFileRules::refusal(path, def); !why.isEmpty())
            found << QStringLiteral("%1 (%2)").arg(def.fileName, why);
    }
    return found;
}

State state(const QString& baseDir, const QDate& today)
{
    // A base without table files (a server's) is copied by the server's tools.
    if (const BaseCapabilities base(baseDir);
        !base.hasTableFolder() || !QFileInfo(base.tableFolder()).isDir())
        return State::NoBase;
    bool anyTable = false;
    // One table file is enough to count as a base here.
    for (const TableDef& def : Schema::tables())
        anyTable = anyTable || QFileInfo::exists(QDir(baseDir).filePath(def.fileName));
    if (!anyTable)
        return State::NoBase;
    // Tables of another program or an earlier version (a conversion not made yet) are not
    // ours to copy, and a copy of them would fail at every close.
    if (!foreign(baseDir).isEmpty())
        return State::NotOurs;
    // The name alone is tested, which suffices because copyBase() gives a folder its final name
    // only when the copy is whole.
    return QFileInfo::exists(
               QDir(folderBeside(baseDir)).filePath(BackupRotation::folderName(today)))
        ? State::Made
        : State::Due;
}

bool due(const QString& baseDir, const QDate& today)
{
    return state(baseDir, today) == State::Due;
}

QString clockBehindText(const QDate& today, const QDate& newest)
{
    return QStringLiteral("часы компьютера отстают: сегодня %1, а в backup/ есть копия от %2; "
                          "старые копии не удаляются, пока часы не будут верны (the clock is "
                          "behind the newest copy; no copy is removed)")
        .arg(today.toString(QStringLiteral("yyyy-MM-dd")),
            newest.toString(QStringLiteral("yyyy-MM-dd")));
}

namespace {

void clearRemoving(const QDir& folder)
{
    for (const QFileInfo& entry :
        folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // A link with this name is left alone, so the removal stays with real folders in here.
        if (entry.fileName().startsWith(QLatin1String(RemovingMark)) && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

bool removeCopy(const QDir& folder, const QString& name)
{
    // The unique ending keeps the rename from meeting a leftover of an earlier removal of the same
    // date.
    const QString aside = folder.filePath(
        QLatin1String(RemovingMark) + name + u'-' + QUuid::createUuid().toString(QUuid::Id128));
    // Both names are in one folder, so the rename stays on one file system and the dated name goes
    // in a single step. If it fails, the copy remains under its date and is not reported as
    // removed.
    if (std::rename(QFile::encodeName(folder.filePath(name)).constData(),
            QFile::encodeName(aside).constData())
        != 0)
        return false;
    QDir(aside).removeRecursively(); // a part left is cleared next time
    return true;
}

} // namespace

namespace {

// The rotation, once today's copy is there; never removes today's.
void rotate(const QDir& folder, const QDate& today, Outcome& outcome)
{
    // Leftovers are cleared before the dates are looked at, so this happens even when the clock
    // check below stops the rotation.
    BaseCopy::clearAbandoned(folder.path());
    clearRemoving(folder);
    QList<QDate> dates;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (const auto date = BackupRotation::dateOf(name))
            dates << *date;
    // Finds the latest date after today. With today the 10th and copies of the 12th and 15th,
    // newerCopy becomes the 15th and the return below keeps every dated copy.
    for (const QDate& date : dates)
        if (date > today && (!outcome.newerCopy || date > *outcome.newerCopy))
            outcome.newerCopy = date;
    if (outcome.newerCopy)
        return;
    for (const QDate& date : BackupRotation::toRemove(dates)) {
        // toRemove() sees today's date among the others and may pick it, so it is passed over
        // here.
        if (date == today)
            continue;
        const QString name = BackupRotation::folderName(date);
        if (removeCopy(folder, name))
            outcome.removed << folder.filePath(name);
    }
}

} // namespace

Outcome run(const QString& baseDir, const QDate& today, const CopySteps& steps)
{
    const QDir folder(folderBeside(baseDir));
    Outcome outcome;
    outcome.copy = folder.filePath(BackupRotation::folderName(today));
    // A throw from here skips the rotation: old copies are not removed on a day when no new one
    // could be made.
    BaseCopy::copyBase(baseDir, outcome.copy, steps);
    rotate(folder, today, outcome);
    return outcome;
}

Outcome tidy(const QString& baseDir, const QDate& today)
{
    const QDir folder(folderBeside(baseDir));
    Outcome outcome;
    // Filled in as a path only; tidy() does not check that today's copy exists.
    outcome.copy = folder.filePath(BackupRotation::folderName(today));
    if (folder.exists())
        rotate(folder, today, outcome);
    return outcome;
}

} // namespace orvex::DailyBackup
