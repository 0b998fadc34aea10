#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace orvex {

// File operations of the base conversion that must be undone together: renames inside one file
// system, remembered so that a failure part-way moves everything back.
class FileMoves
{
public:
    FileMoves() = default;
    FileMoves(const FileMoves&) = delete;
    FileMoves& operator=(const FileMoves&) = delete;

    // Renames `from` to `to`, which must not exist; throws TableError saying why not.
    void move(const QString& from, const QString& to);
    // Moves back everything moved, last first; never throws (what cannot go back is left
    // where it is, and returned in the operator's words).
    QStringList rollback() noexcept;
    void forget() { m_done.clear(); }

private:
    std::vector<std::pair<QString, QString>> m_done;
};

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
