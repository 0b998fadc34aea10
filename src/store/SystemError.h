#pragma once

#include <QString>

namespace orvex {

// The operator's words for a failed file operation (errno `code`), the system's own after them:
// a full disk, missing rights and a read-only disk are named as such.
QString systemErrorText(int code);
// Puts a file or a folder (its entries) on the disk with fsync; throws TableError naming it and
// why, so a rename that follows never outlives what it renames after a power cut.
void syncToDisk(const QString& path);

} // namespace orvex
