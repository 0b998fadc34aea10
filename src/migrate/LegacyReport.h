#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace orvex {

struct TableDef;

// The texts of a base conversion: the summary the tool prints and the start-up conversion
// shows, the note left beside the originals (migration.txt), and a refusal. Russian first,
// then English.
namespace LegacyReport {

struct TableFacts
{
    const TableDef* def = nullptr;
    QString legacyFile; // the old table's file name; empty when the old base lacks it
    int records = 0; // carried over
    int legacyRecords = 0;
    int codePage = 0; // its texts were read in
    int headerCodePage = 0;
    QStringList notCarried; // the old table's fields the terminal does not use
    QStringList absent; // the terminal's fields the old table lacks
};

struct Facts
{
    QString source; // shown paths
    QString target;
    bool inPlace = true;
    bool dryRun = false;
    std::vector<TableFacts> tables; // all of them, in their order
    QStringList findings;
    QString legacyFolder; // shown path; empty on a dry run
    QStringList files; // the originals' names in it
};

QString summary(const Facts& facts);
// The summary, the files kept and how to go back to the earlier version's base.
QString note(const Facts& facts);
// "Nothing was changed" with the reasons, one paragraph each.
QString refusal(const QString& folder, const QStringList& reasons);
QString cancelled(const QString& folder);
// Why a base on a server takes no conversion, and the way that works: the folder converted
// first, then copied with orvex-base-copy. The URI is shown without its password.
QString serverBase(const QString& location);

// "ot_klient: Nr, Extra" lines of the fields not carried over.
QStringList notCarried(const Facts& facts);

} // namespace LegacyReport

} // namespace orvex
