#include "DailyBackup.h"

#include "BackupRotation.h"
#include "BaseLocation.h"
#include "Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvex::DailyBackup {

QString folderBeside(const QString& baseDir)
{
    const QFileInfo base(QDir::cleanPath(QDir(baseDir).absolutePath()));
    return QDir(base.absolutePath()).filePath(QStringLiteral("backup"));
}

namespace {

// Tables of this program, not the Paradox files of its earlier version waiting to be converted
// (they are not ours to copy, and a copy of them would fail at every close).
bool isOurTable(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

} // namespace

bool due(const QString& baseDir, const QDate& today)
{
    // A server base has no table files to copy; its copies are the server's tools' work.
    if (BaseLocation::isServer(baseDir))
        return false;
    bool anyTable = false;
    for (const TableDef& def : Schema::tables())
        anyTable = anyTable || isOurTable(QDir(baseDir).filePath(def.fileName));
    return anyTable
        && !QFileInfo::exists(
            QDir(folderBeside(baseDir)).filePath(BackupRotation::folderName(today)));
}

namespace {

// A copy cut off (the program killed, the power gone) leaves its hidden folder; one a day old
// is no other run's work in progress.
void clearAbandoned(const QDir& folder)
{
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo& entry :
        folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.fileName().startsWith(u'.')
            && entry.fileName().contains(QLatin1String(BaseCopy::WorkMark))
            && entry.lastModified() < dayAgo)
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

} // namespace

Outcome run(const QString& baseDir, const QDate& today, const CopySteps& steps)
{
    const QDir folder(folderBeside(baseDir));
    Outcome outcome;
    outcome.copy = folder.filePath(BackupRotation::folderName(today));
    BaseCopy::copyBase(baseDir, outcome.copy, steps);
    clearAbandoned(folder);
    QList<QDate> dates;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (const auto date = BackupRotation::dateOf(name))
            dates << *date;
    for (const QDate& date : BackupRotation::toRemove(dates)) {
        const QString path = folder.filePath(BackupRotation::folderName(date));
        if (QDir(path).removeRecursively())
            outcome.removed << path;
    }
    return outcome;
}

} // namespace orvex::DailyBackup
