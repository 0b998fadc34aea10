#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace orvex {

// File operations of the base conversion (its renames are store's BaseSwap).
namespace FileOps {

// Flushes a file or a folder's entries to the disk; throws TableError.
void sync(const QString& path);
// Copies a file with its modification time, synced; `step` is called with the bytes copied
// since the last call and may throw to stop. Throws TableError; a copy that failed is removed.
void copy(const QString& from, const QString& to, const std::function<void(qint64)>& step);
// Creates a folder that does not exist yet; throws TableError saying why not.
void makeFolder(const QString& path);

} // namespace FileOps

} // namespace orvex
