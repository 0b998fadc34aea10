#pragma once

#include "BaseCopy.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace orvex::DailyBackup {

// The folder of the daily copies: `backup` beside the base folder.
QString folderBeside(const QString& baseDir);
// Whether today's copy is still to be made (none in backup/ yet) and there is a base folder to
// copy; never for a server base.
bool due(const QString& baseDir, const QDate& today);

struct Outcome
{
    QString copy; // the folder of today's copy
    QStringList removed; // the older copies removed by the rotation
};

// Today's copy into backup/YYYY-MM-DD, then the rotation of the dated copies there (folders of
// other names are left alone), and the hidden folders of copies that were cut off a day ago or
// more are cleared. Throws TableError when the copy is not made; a copy the rotation could not
// remove stays for the next time.
Outcome run(const QString& baseDir, const QDate& today, const CopySteps& steps = {});

} // namespace orvex::DailyBackup
