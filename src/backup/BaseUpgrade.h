#pragma once

#include <QDateTime>
#include <QString>

namespace orvex::BaseUpgrade {

// Where the copy of a folder base is kept before its upgrade: backup/before-format-N-… beside
// the base, apart from the dated daily copies (their rotation leaves it alone).
QString copyFolder(const QString& baseDir, const QDateTime& when);

// The terminal's upgrade of a base of an earlier format (Tables::setUpgradeStep): a folder base
// is copied first as it is (BaseCopy: checked, all or nothing), and only then are its tables
// upgraded (BaseFormat::upgrade); a server base is upgraded in one transaction, which leaves it
// as it was when it fails. Returns what the operator is told; throws TableError (the copy not
// made: nothing was changed).
QString upgradeWithCopy(
    const QString& location, const QDateTime& when = QDateTime::currentDateTime());

} // namespace orvex::BaseUpgrade
