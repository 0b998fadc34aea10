#pragma once

#include <QString>

#include <functional>

namespace orvex {

// Steps a test may run while a copy is being made; a throw aborts the copy, leaving nothing.
struct CopySteps
{
    // After the table with this index in Schema::tables() is copied, on the copying thread,
    // while the moment the copy shows is still held.
    std::function<void(int table)> afterTable;
};

// What a folder offered as a copy holds, found by reading it only.
struct CopyCheck
{
    QString problem; // the operator's words; empty when the copy can replace a base
    int clients = 0;
    int etalons = 0;
    // A copy made by an earlier version has no manifest: its tables pass every check but the
    // checksums, and the operator is told so.
    bool hasManifest = false;
};

namespace BaseCopy {

// Copies the tables of `baseDir` into the folder `target`, which must not exist yet or be
// empty. The tables are read as they stand at one moment, on a connection of this call's own
// (the terminal may go on writing; it is not held up). All or nothing: the copy is made in a
// hidden folder beside `target`, every table of it must pass SQLite's integrity check, and only
// then is the folder renamed into place; the manifest (Manifest.h) is the last file written in
// it. Copies that runs cut off left beside `target` are removed first. Throws TableError with
// the operator's text.
// `readOnlySource`: the source is a copy, never written to (nothing is created beside it).
void copyBase(const QString& baseDir, const QString& target, const CopySteps& steps = {},
    bool readOnlySource = false);

// Whether `dir` holds a whole, sound base of this program: each table file is
// there, is not a link out of the folder, is one of ours (every field, of its type, and no
// other), passes SQLite's integrity check, and matches the manifest when there is one.
CopyCheck checkCopy(const QString& dir);

// The hidden folders a copy is made in begin with this, after a dot and the target's name.
inline constexpr char WorkMark[] = ".copying-";

// Removes from `folder` the hidden folders of copies whose run is gone (killed, power lost);
// one still being made is locked by its run and stays.
void clearAbandoned(const QString& folder);

} // namespace BaseCopy

} // namespace orvex
