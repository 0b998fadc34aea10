#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvex::EtalonImport {

// A private copy of an import source and of the companions that hold part of its state (an
// SQLite file's WAL and journal, a Paradox table's blob file), taken while none of them changed.
// The import reads the copy only: another installation writing its file meanwhile cannot mix two
// states into one record, and nothing is written or created beside the source, so a CD or a
// write-protected stick works.
class SourceSnapshot
{
public:
    // One file to copy: where it is, and its name in the copy. A companion that does not exist
    // is no error; a source that changed through every attempt, or that cannot be read, is.
    struct Part
    {
        QString source;
        QString name;
    };
    // `shown` names the source in the operator's messages. Throws TableError.
    static std::unique_ptr<SourceSnapshot> take(
        const std::vector<Part>& parts, const QString& shown);

    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool has(const QString& name) const;
    QByteArray contents(const QString& name) const;

    // Tries before the source counts as always changing.
    static constexpr int Attempts = 3;

private:
    SourceSnapshot() = default;
    QTemporaryDir m_dir;
};

// Why `path` cannot be an import source when it is no regular file, in the operator's words
// with the table layer's after them; empty when it is a file.
QString notAFile(const QString& path);

} // namespace orvex::EtalonImport
