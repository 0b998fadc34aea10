/*
 * Holds one raw SQLite handle from open to close and turns SQLite's result codes into the
 * program's errors. The constructor gives a usable connection or throws. exec() and scalar() throw
 * with the shown name and SQLite's text, while integrityProblem() returns even its own failure to
 * run as the problem found.
 */
#include "backup/SqliteFile.h"

#include "store/SqliteFileRules.h"
#include "store/TableError.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

namespace orvex {

SqliteFile::SqliteFile(const QString& uri, bool create, const QString& shown)
    : m_shown(shown)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(uri.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and must be
        // closed here, since the destructor does not run when the constructor throws. Without a
        // handle the text comes from the code alone.
        const QString text = m_db ? errorText() : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw TableError(QStringLiteral("Файл не открывается: %1\n%2").arg(shown, text));
    }
    // A checkpoint or the WAL's recovery by another connection holds a file for a moment.
    sqlite3_busy_timeout(m_db, 10000);
}

SqliteFile::~SqliteFile()
{
    sqlite3_close_v2(m_db);
}

QString SqliteFile::errorText() const
{
    // The low byte is the primary code: the extended 266 (SQLITE_IOERR_READ) becomes 10
    // (SQLITE_IOERR).
    const int code = sqlite3_errcode(m_db) & 0xff;
    if (code == SQLITE_FULL)
        return QStringLiteral("на диске нет места (disk is full)");
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

void SqliteFile::exec(const QString& sql)
{
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw TableError(QStringLiteral("%1\n%2").arg(m_shown, errorText()));
}

QString SqliteFile::scalar(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw TableError(QStringLiteral("%1\n%2").arg(m_shown, errorText()));
    QString value;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    // A query without rows is no error: it ends with SQLITE_DONE and the value stays a null
    // string.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw TableError(QStringLiteral("%1\n%2").arg(m_shown, errorText()));
    return value;
}

QString SqliteFile::integrityProblem(const QString& schema)
{
    sqlite3_stmt* stmt = nullptr;
    // Schema names here are our own aliases; the check stops after a few findings.
    const QByteArray sql = QStringLiteral("PRAGMA \"%1\".integrity_check(5)").arg(schema).toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return errorText();
    QStringList findings;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        findings << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    // Leaving the loop with anything but SQLITE_DONE means the check itself broke off, so its
    // findings are incomplete and the error is returned instead.
    if (rc != SQLITE_DONE)
        return errorText();
    if (findings == QStringList {QStringLiteral("ok")})
        return {};
    return findings.join(QStringLiteral("; "));
}

QString SqliteFile::uri(const QString& path, bool readOnly)
{
    return SqliteFileRules::fileUri(path, readOnly);
}

} // namespace orvex
