#pragma once

#include <QString>

struct sqlite3;

namespace orvex {

// One SQLite connection of the backup's own, closed when this goes. Errors are TableError.
class SqliteFile
{
public:
    // `uri`: a file: URI (SQLITE_OPEN_URI); `create` makes the file when absent.
    SqliteFile(const QString& uri, bool create, const QString& shown);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    sqlite3* handle() const { return m_db; }
    QString errorText() const;
    // Runs statements with no parameters and no rows worth keeping.
    void exec(const QString& sql);
    // The first column of the first row, as text.
    QString scalar(const QString& sql);
    // PRAGMA integrity_check of the schema: empty when "ok", else its first findings.
    QString integrityProblem(const QString& schema = QStringLiteral("main"));

    // The file: URI of a path, read-only (immutable when it has no WAL records to read, so
    // nothing is created beside it) or read-write without creating.
    static QString uri(const QString& path, bool readOnly);

private:
    sqlite3* m_db = nullptr;
    QString m_shown;
};

} // namespace orvex
