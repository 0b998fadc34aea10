#pragma once

#include "backup/BaseCopy.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvex::DailyBackup {

// The folder of the daily copies: `backup` beside the base folder.
QString folderBeside(const QString& baseDir);

enum class State {
    Due, // today's copy is still to be made
    Made, // backup/YYYY-MM-DD of today is there
    NoBase, // no base folder, or no table in it (a server base: its copies are the server's)
    NotOurs, // table files that are not this program's: nothing to copy (foreign() names them)
};
State state(const QString& baseDir, const QDate& today);
// The table files of the base that are not this program's (an earlier version's Paradox
// tables, damaged files), with why, for the operator.
QStringList foreign(const QString& baseDir);
// state() == Due.
bool due(const QString& baseDir, const QDate& today);

struct Outcome
{
    QString copy; // the folder of today's copy
    QStringList removed; // the older copies removed by the rotation
    // The newest copy is dated after `today`: the clock is behind. The rotation then removes
    // nothing (it would go by wrong dates).
    std::optional<QDate> newerCopy;
};

// Today's copy into backup/YYYY-MM-DD, then the rotation of the dated copies there (folders of
// other names are left alone); a copy is renamed out of its dated name before it is removed,
// so a cut-off removal never leaves a dated copy half there. What cut-off runs left is cleared.
// Throws TableError when the copy is not made; a copy the rotation could not remove stays for
// the next time. The copy just made is never removed.
Outcome run(const QString& baseDir, const QDate& today, const CopySteps& steps = {});

// With today's copy made already: what cut-off runs left is cleared and the rotation made
// (a run cut off during it finishes here).
Outcome tidy(const QString& baseDir, const QDate& today);

// The line said once when the clock is behind the newest copy.
QString clockBehindText(const QDate& today, const QDate& newest);

} // namespace orvex::DailyBackup
