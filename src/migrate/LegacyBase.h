#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace orvex {

// What a folder holds of an earlier version's base, judged by the files' headers (not by the
// case of their names or their extension). Never throws; reads headers only (fast: the terminal
// calls it at every start).
struct LegacySurvey
{
    QStringList tables; // paths of the legacy table files found (.db of each table)
    int clients = 0; // record count of the legacy client table, 0 when it has none
    int etalons = 0;
    bool any() const { return !tables.isEmpty(); }
};
LegacySurvey surveyLegacyBase(const QString& dir);

struct MigrationOptions
{
    QString sourceDir; // the folder with the legacy tables
    QString targetDir; // the terminal's base; == sourceDir for the in-place conversion
    int codePage = 0; // 0: each table's header; else forced (a header that lies)
    bool dryRun = false; // read and check everything, change nothing
    // Called on the converting thread every few MB / records; returning false cancels.
    std::function<bool(qint64 done, qint64 total)> progress;
};

struct MigrationReport
{
    enum class Outcome { Done = 0, DoneWithFindings = 1, Refused = 2, Cancelled = 3 };
    Outcome outcome = Outcome::Refused;
    QString summary; // Russian first, then English: what the tool prints, migration.txt holds
    QString refusal; // for Refused: the reason, per table, Russian first (empty otherwise)
    QString legacyFolder; // where the originals went / were copied (empty on dry run/refusal)
    QStringList findings; // one line per finding (unreadable field of record N, duplicate key...)
    int clients = 0, etalons = 0;
    // Fields of the old tables the terminal does not use, "table: field" each (not carried over).
    QStringList notCarried;
};

// Runs on the calling thread; must not use any QSqlDatabase connection of the caller's thread
// (it opens its own, uniquely named, and removes it). Never throws: every failure is a report.
//
// In place (sourceDir == targetDir) the new tables are built in a hidden folder inside the base
// and put in place only when all are whole; the files of the converted tables (with their
// indexes and the old table layer's control files) then move unchanged into
// DIR/legacy-YYYYMMDD-HHMMSS/ beside migration.txt. From another folder the target must hold
// no tables or an empty base of this terminal; the source is only read, its files are copied
// into the target's legacy folder. A failure or a cancel leaves the target as it was.
MigrationReport migrateLegacyBase(const MigrationOptions& options);

} // namespace orvex
