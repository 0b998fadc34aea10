/*
 * Makes a new base as a folder of SQLite files, one for each table of the schema, and hands a
 * server address over to createServerBase. For a folder, createBase first checks that no table
 * file is there, builds the files in a hidden work folder beside the target, lets the caller's
 * steps run on them, and then renames them into place. A lock on the work folder tells other runs
 * that it is in use. A failure while the files are built or moved ends in one catch block, which
 * takes back what was moved and rethrows.
 */
#include "base/CreateBase.h"

#include "store/BaseLocation.h"
#include "store/Schema.h"
#include "store/SqliteFileRules.h"
#include "store/SystemError.h"
#include "store/TableError.h"
#include "store/TableStatements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvex {

// Keeps the first error and throws it last, once the connection is closed and removed. A half-made
// file at `path` is not deleted here; createBase clears the whole work folder.
void createTableFile(const QString& path, const TableDef& def, const QString& shown)
{
    // Qt keeps connections by name for the whole process, and adding one under a name in use
    // replaces the old one, hence the UUID.
    const QString connection = QStringLiteral("createBase-") + QUuid::createUuid().toString();
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = SqliteFileRules::plainError(db.lastError(), path);
        } else {
            QSqlQuery q(db);
            // The journal mode goes first because SQLite cannot switch to WAL inside a
            // transaction. WAL is recorded in the file, while synchronous holds for this
            // connection only.
            const QStringList statements = QStringList {QStringLiteral("PRAGMA journal_mode=WAL"),
                                               QStringLiteral("PRAGMA synchronous=FULL")}
                + tableStatements(def, SqlDialect::File);
            for (const QString& sql : statements) {
                if (!q.exec(sql)) {
                    error = SqliteFileRules::plainError(q.lastError(), path);
                    break;
                }
                q.finish();
            }
        }
        // When the last connection closes, SQLite folds the WAL back into the main file, so
        // createBase can move that one file alone.
        db.close();
    }
    // Must follow the inner block: `db` and `q` have to be gone before Qt drops the connection
    // they use.
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        throw TableError(QStringLiteral("Таблица не создана.\nФайл: %1\n%2")
                             .arg(QDir::toNativeSeparators(shown), error));
}

namespace {

// The folder a base is made in is locked (flock on the folder) while its run lives; one nobody
// holds was left by a run that was killed or lost its power, and goes.
class WorkLock
{
public:
    explicit WorkLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // LOCK_NB makes a folder held by another run fail at once instead of waiting for it; -1
        // then stands for "not held".
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~WorkLock()
    {
        // Closing the descriptor releases the flock. The kernel does the same when a process dies,
        // which is how an abandoned folder is told from one in use.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WorkLock(const WorkLock&) = delete;
    WorkLock& operator=(const WorkLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

void clearAbandoned(const QFileInfo& target)
{
    // Must match the name createBase gives its work folder: for a target "base" both begin with
    // ".base.creating-".
    const QString mark = QStringLiteral(".%1.creating-").arg(target.fileName());
    for (const QFileInfo& entry :
        QDir(target.absolutePath())
            .entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!entry.fileName().startsWith(mark) || entry.isSymLink())
            continue;
        const WorkLock lock(entry.absoluteFilePath());
        if (lock.held())
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

} // namespace

void createBase(const QString& dir, const CreateBaseSteps& steps)
{
    if (BaseLocation::isServer(dir)) {
        createServerBase(dir);
        return;
    }
    for (const TableDef& def : Schema::tables()) {
        const QString path = QDir(dir).filePath(def.fileName);
        if (QFileInfo::exists(path))
            throw TableExists(QStringLiteral(
                "Таблица уже есть: база не создается поверх нее (Table already exists).\n"
                "Файл: %1")
                                  .arg(QDir::toNativeSeparators(path)));
    }
    // Cleaning drops a trailing slash, so "/data/base/" gives the name "base" and the parent
    // "/data"; the work folder is built from both.
    const QFileInfo target(QDir::cleanPath(QDir(dir).absolutePath()));
    const QString native = QDir::toNativeSeparators(target.absoluteFilePath());
    // Makes the parent only. The target itself stays missing if it was, so that the work folder
    // can take its name in one rename.
    if (!QDir().mkpath(target.absolutePath()) || (target.exists() && !target.isDir()))
        throw TableError(QStringLiteral("Папка для базы не создается: %1").arg(native));
    // Beside the target, on the same file system, so that moving it into place is one rename.
    const QString work
        = QDir(target.absolutePath())
              .filePath(QStringLiteral(".%1.creating-%2")
                            .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    clearAbandoned(target);
    if (!QDir().mkdir(work))
        throw TableError(
            QStringLiteral("Папка для базы не создается: %1").arg(QDir::toNativeSeparators(work)));
    const WorkLock held(work);
    QStringList moved;
    try {
        const auto& tables = Schema::tables();
        for (size_t i = 0; i < tables.size(); ++i) {
            createTableFile(QDir(work).filePath(tables[i].fileName), tables[i],
                QDir(target.absoluteFilePath()).filePath(tables[i].fileName));
            if (steps.afterTable)
                steps.afterTable(int(i));
        }
        if (steps.fill)
            steps.fill(work);
        if (!target.exists()) {
            if (::rename(QFile::encodeName(work).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
                != 0)
                throw TableError(QStringLiteral("Папка для базы не создается: %1\n%2")
                                     .arg(native, systemErrorText(errno)));
            return;
        }
        // An existing folder (without tables) stays: its new files go in one by one.
        for (const TableDef& def : tables) {
            const QString to = QDir(target.absoluteFilePath()).filePath(def.fileName);
            // QFile::rename does not overwrite, so a table file that has appeared since the first
            // check stops the move and is left alone.
            if (!QFile::rename(QDir(work).filePath(def.fileName), to))
                throw TableError(QStringLiteral("Таблица не создана.\nФайл: %1")
                                     .arg(QDir::toNativeSeparators(to)));
            // Noted only after a successful move, so the catch block removes no file that this run
            // did not put there.
            moved << to;
        }
        QDir(work).removeRecursively();
    } catch (...) {
        for (const QString& path : moved)
            QFile::remove(path);
        QDir(work).removeRecursively();
        throw;
    }
}

} // namespace orvex
