#include "BaseCopy.h"

#include "Schema.h"
#include "SqliteFile.h"
#include "SystemError.h"
#include "TableError.h"
#include "TableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace orvex::BaseCopy {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

void attach(SqliteFile& db, const QString& uri, const QString& alias, const QString& path)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = (QStringLiteral("ATTACH DATABASE ? AS ") + alias).toUtf8();
    int rc = sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &stmt, nullptr);
    const QByteArray file = uri.toUtf8();
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 1, file.constData(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        throw TableError(
            QStringLiteral("Таблица не читается.\nФайл: %1\n%2").arg(shown(path), db.errorText()));
}

// One table of the source, as of the source's open read transaction, into a new file.
void backupOne(SqliteFile& source, const QString& alias, const QString& to, const QString& from)
{
    SqliteFile copy(QUrl::fromLocalFile(to).toString(QUrl::FullyEncoded), true, shown(to));
    sqlite3_backup* backup
        = sqlite3_backup_init(copy.handle(), "main", source.handle(), alias.toUtf8().constData());
    if (!backup)
        throw TableError(QStringLiteral("Таблица не копируется.\nФайл: %1\n%2")
                             .arg(shown(from), copy.errorText()));
    // All pages in one step: the source's read transaction keeps them as of its moment, and a
    // writer elsewhere is not held up (WAL).
    int rc;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED)
        sqlite3_sleep(10);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const QString text = (rc & 0xff) == SQLITE_FULL
            ? QStringLiteral("на диске нет места (disk is full)")
            : QString::fromUtf8(sqlite3_errstr(rc));
        throw TableError(
            QStringLiteral("Копия таблицы не записана.\nФайл: %1\n%2").arg(shown(to), text));
    }
}

void checkOne(const QString& path)
{
    SqliteFile copy(SqliteFile::uri(path, false), false, shown(path));
    const QString problem = copy.integrityProblem();
    if (!problem.isEmpty())
        throw TableError(QStringLiteral("Копия таблицы не прошла проверку.\nФайл: %1\n%2")
                             .arg(shown(path), problem));
}

bool isEmptyFolder(const QFileInfo& info)
{
    return info.isDir()
        && QDir(info.absoluteFilePath())
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
               .isEmpty();
}

} // namespace

void copyBase(
    const QString& baseDir, const QString& target, const CopySteps& steps, bool readOnlySource)
{
    const auto& tables = Schema::tables();
    if (!QFileInfo(baseDir).isDir())
        throw TableError(QStringLiteral("Нет папки с базой.\nПапка: %1").arg(shown(baseDir)));
    for (const TableDef& def : tables) {
        const QString path = QDir(baseDir).filePath(def.fileName);
        if (!QFileInfo(path).isFile())
            throw TableError(QStringLiteral("В базе нет таблицы %1: копировать нечего.\nФайл: %2")
                                 .arg(def.fileName, shown(path)));
    }
    const QFileInfo to(QDir::cleanPath(QDir(target).absolutePath()));
    if (to.exists() && !isEmptyFolder(to))
        throw TableError(
            QStringLiteral("Папка для копии уже есть и не пуста: копия не кладется поверх.\n"
                           "Папка: %1")
                .arg(shown(to.absoluteFilePath())));
    if (!QDir().mkpath(to.absolutePath()))
        throw TableError(QStringLiteral("Папка для копии не создается: %1\n%2")
                             .arg(shown(to.absolutePath()), systemErrorText(errno)));
    // Beside the target, on the same file system: moving it into place is one rename.
    const QString work
        = QDir(to.absolutePath())
              .filePath(QStringLiteral(".%1%2%3").arg(to.fileName(), QLatin1String(WorkMark),
                  QUuid::createUuid().toString(QUuid::Id128)));
    if (::mkdir(QFile::encodeName(work).constData(), 0777) != 0)
        throw TableError(QStringLiteral("Папка для копии не создается: %1\n%2")
                             .arg(shown(to.absolutePath()), systemErrorText(errno)));
    try {
        {
            SqliteFile source(QStringLiteral(":memory:"), true, shown(baseDir));
            QStringList aliases;
            for (std::size_t i = 0; i < tables.size(); ++i) {
                const QString path = QDir(baseDir).filePath(tables[i].fileName);
                const bool readOnly = readOnlySource || !TableFiles::whyReadOnly(path).isEmpty();
                aliases << QStringLiteral("s%1").arg(i);
                attach(source, SqliteFile::uri(path, readOnly), aliases.last(), path);
            }
            // One read transaction over the six: each table is read as of the moment its
            // first page is read here, all within a few microseconds, whatever is written next.
            source.exec(QStringLiteral("BEGIN"));
            for (const QString& alias : aliases)
                source.scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(alias));
            for (std::size_t i = 0; i < tables.size(); ++i) {
                backupOne(source, aliases[qsizetype(i)], QDir(work).filePath(tables[i].fileName),
                    QDir(baseDir).filePath(tables[i].fileName));
                if (steps.afterTable)
                    steps.afterTable(int(i));
            }
            source.exec(QStringLiteral("COMMIT"));
        }
        for (const TableDef& def : tables)
            checkOne(QDir(work).filePath(def.fileName));
        if (::rename(QFile::encodeName(work).constData(),
                QFile::encodeName(to.absoluteFilePath()).constData())
            != 0)
            throw TableError(QStringLiteral("Копия не кладется в папку %1\n%2")
                                 .arg(shown(to.absoluteFilePath()), systemErrorText(errno)));
    } catch (...) {
        QDir(work).removeRecursively();
        throw;
    }
}

CopyCheck checkCopy(const QString& dir)
{
    CopyCheck check;
    if (!QFileInfo(dir).isDir()) {
        check.problem = QStringLiteral("папки нет: %1").arg(shown(dir));
        return check;
    }
    for (const TableDef& def : Schema::tables()) {
        const QString path = QDir(dir).filePath(def.fileName);
        const QString refusal = TableFiles::refusal(path, def);
        if (!refusal.isEmpty()) {
            check.problem = QStringLiteral("таблица %1: %2").arg(def.fileName, refusal);
            return check;
        }
        try {
            SqliteFile table(SqliteFile::uri(path, true), false, shown(path));
            const QString problem = table.integrityProblem();
            if (!problem.isEmpty()) {
                check.problem
                    = QStringLiteral("таблица %1 повреждена: %2").arg(def.fileName, problem);
                return check;
            }
            const QString count
                = QStringLiteral("SELECT count(*) FROM %1").arg(Schema::quoted(def.sqlName));
            if (def.fileName == QLatin1String("ot_klient.DB"))
                check.clients = table.scalar(count).toInt();
            else if (def.fileName == QLatin1String("ot_etalon.db"))
                check.etalons = table.scalar(count).toInt();
        } catch (const TableError& e) {
            check.problem = QStringLiteral("таблица %1: %2")
                                .arg(def.fileName, QString(e.message()).replace(u'\n', u' '));
            return check;
        }
    }
    return check;
}

} // namespace orvex::BaseCopy
