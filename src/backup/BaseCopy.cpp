#include "backup/BaseCopy.h"

#include "backup/BulkFileVfs.h"
#include "backup/Manifest.h"
#include "backup/SqliteFile.h"
#include "base/BaseFormat.h"
#include "store/Schema.h"
#include "store/SqliteFileRules.h"
#include "store/SystemError.h"
#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex::BaseCopy {

namespace {

// How much of each table is read through a mapping: SQLite's own upper limit, about 2 GB.
constexpr qint64 MapBytes = 0x7fff0000;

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
        throw TableError(QStringLiteral("Таблица не читается.\nФайл: %1\n%2")
                             .arg(shown(path),
                                 // Reading a WAL table makes its index beside it.
                                 SqliteFileRules::diskFull(path)
                                     ? QStringLiteral("на диске нет места (disk is full)")
                                     : db.errorText()));
}

// One table of the source, as of the source's open read transaction, into a new file.
void backupOne(SqliteFile& source, const QString& alias, const QString& to, const QString& from)
{
    // Written from start to end in large steps; a copy that does not finish is thrown away
    // with its folder, so it needs no journal. The commit still syncs it to the disk.
    SqliteFile copy(QUrl::fromLocalFile(to).toString(QUrl::FullyEncoded) + QStringLiteral("?vfs=")
            + QLatin1String(bulkFileVfs()),
        true, shown(to));
    copy.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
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
        const QString text = (rc & 0xff) == SQLITE_FULL || SqliteFileRules::diskFull(to)
            ? QStringLiteral("на диске нет места (disk is full)")
            : QString::fromUtf8(sqlite3_errstr(rc));
        throw TableError(
            QStringLiteral("Копия таблицы не записана.\nФайл: %1\n%2").arg(shown(to), text));
    }
}

void checkOne(const QString& path)
{
    // Read only: the check creates nothing beside the copy that the manifest would not name.
    SqliteFile copy(SqliteFile::uri(path, true), false, shown(path));
    copy.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(MapBytes));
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

// The folder a copy is made in is locked (flock on the folder itself) while its run lives; one
// that nobody holds was left by a run that was killed or lost its power.
int lockFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Only the tables: a WAL or an index left beside one would mean the table is not whole
// by itself (a checkpoint that did not finish on a full disk).
void onlyTables(const QString& work)
{
    QStringList expected;
    for (const TableDef& def : Schema::tables())
        expected << def.fileName;
    for (const QFileInfo& entry : QDir(work).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (expected.contains(entry.fileName()))
            continue;
        if (entry.fileName().endsWith(QLatin1String("-shm"))
            || (entry.fileName().endsWith(QLatin1String("-wal")) && entry.size() == 0)) {
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        throw TableError(QStringLiteral("Копия не записана целиком: рядом с таблицами остался "
                                        "файл %1\n(the copy is not whole)")
                             .arg(shown(entry.absoluteFilePath())));
    }
}

// A table file that is a link to something outside the copy's folder: restoring it would take in
// whatever that is now.
QString linkOut(const QString& dir, const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return {};
    const QString folder = QFileInfo(dir).canonicalFilePath();
    const QString target = info.canonicalFilePath();
    if (target.isEmpty() || folder.isEmpty() || !target.startsWith(folder + u'/')
        || target.mid(folder.size() + 1).contains(u'/'))
        return QStringLiteral("это ссылка на файл вне папки копии (%1)")
            .arg(QDir::toNativeSeparators(info.symLinkTarget()));
    return {};
}

// Every field of the table with the type this program gives it, and no other column.
QString fieldProblem(SqliteFile& table, const TableDef& def, int format)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(
            table.handle(), "SELECT name, type FROM pragma_table_info(?)", -1, &stmt, nullptr)
        != SQLITE_OK)
        return table.errorText();
    const QByteArray name = def.sqlName.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), -1, SQLITE_TRANSIENT);
    QHash<QString, QString> columns; // lower-case name: declared type
    while (sqlite3_step(stmt) == SQLITE_ROW)
        columns.insert(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                .toLower(),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))));
    sqlite3_finalize(stmt);
    QStringList problems;
    for (const FieldDef& f : def.fields) {
        const auto it = columns.constFind(f.name.toLower());
        if (it == columns.cend() && BaseFormat::absentIn(def, f.name, format))
            continue; // a field a later format added: upgraded when the base is opened
        if (it == columns.cend())
            problems << QStringLiteral("нет поля %1").arg(f.name);
        else if (it->compare(Schema::sqlType(f.type), Qt::CaseInsensitive) != 0)
            problems << QStringLiteral("поле %1 типа %2, а не %3")
                            .arg(f.name, it->isEmpty() ? QStringLiteral("без типа") : *it,
                                Schema::sqlType(f.type));
    }
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        if (!def.field(it.key()) && it.key().compare(def.hiddenId, Qt::CaseInsensitive) != 0)
            problems << QStringLiteral("чужое поле %1").arg(it.key());
    return problems.mid(0, 3).join(QStringLiteral(", "));
}

} // namespace

void clearAbandoned(const QString& folder)
{
    for (const QFileInfo& entry :
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!entry.fileName().startsWith(u'.') || entry.isSymLink()
            || !entry.fileName().contains(QLatin1String(WorkMark)))
            continue;
        const int fd = lockFolder(entry.absoluteFilePath());
        if (fd < 0)
            continue; // a copy still being made
        QDir(entry.absoluteFilePath()).removeRecursively();
        ::close(fd);
    }
}

void copyBase(
    const QString& baseDir, const QString& target, const CopySteps& steps, bool readOnlySource)
{
    if (!QFileInfo(baseDir).isDir())
        throw TableError(QStringLiteral("Нет папки с базой.\nПапка: %1").arg(shown(baseDir)));
    // A base of an earlier format lacks the tables a later one added: copied as it is.
    const int format = BaseFormat::read(baseDir).oldest;
    std::vector<TableDef> tables;
    for (const TableDef& def : Schema::tables()) {
        const QString path = QDir(baseDir).filePath(def.fileName);
        if (!QFileInfo(path).isFile() && format > 0 && BaseFormat::absentIn(def, format))
            continue;
        if (!QFileInfo(path).isFile())
            throw TableError(QStringLiteral("В базе нет таблицы %1: копировать нечего.\nФайл: %2")
                                 .arg(def.fileName, shown(path)));
        tables.push_back(def);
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
    // What an earlier run beside this one left when it was cut off goes first.
    clearAbandoned(to.absolutePath());
    if (::mkdir(QFile::encodeName(work).constData(), 0777) != 0)
        throw TableError(QStringLiteral("Папка для копии не создается: %1\n%2")
                             .arg(shown(to.absolutePath()), systemErrorText(errno)));
    const int held = lockFolder(work);
    try {
        {
            SqliteFile source(QStringLiteral(":memory:"), true, shown(baseDir));
            QStringList aliases;
            for (std::size_t i = 0; i < tables.size(); ++i) {
                const QString path = QDir(baseDir).filePath(tables[i].fileName);
                const bool readOnly
                    = readOnlySource || !SqliteFileRules::whyReadOnly(path).isEmpty();
                aliases << QStringLiteral("s%1").arg(i);
                attach(source, SqliteFile::uri(path, readOnly), aliases.last(), path);
                // Pages read through a mapping, not a read call each.
                source.exec(
                    QStringLiteral("PRAGMA %1.mmap_size=%2").arg(aliases.last()).arg(MapBytes));
            }
            // One read transaction over all of them: each table is read as of the moment its
            // first page is read here, all within a few microseconds, whatever is written next.
            source.exec(QStringLiteral("BEGIN"));
            for (const QString& alias : aliases)
                source.scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(alias));
            for (std::size_t i = 0; i < tables.size(); ++i) {
                backupOne(source, aliases[qsizetype(i)], QDir(work).filePath(tables[i].fileName),
                    QDir(baseDir).filePath(tables[i].fileName));
                if (steps.afterTable)
                    steps.afterTable(
                        int(Schema::forFile(tables[i].fileName) - Schema::tables().data()));
            }
            source.exec(QStringLiteral("COMMIT"));
        }
        QStringList names;
        for (const TableDef& def : tables)
            names << def.fileName;
        // The sums read the copies beside the integrity check, which walks their pages: the
        // two together take the time of the longer.
        auto sums = std::async(std::launch::async, [&] { return Manifest::sums(work, names); });
        for (const QString& name : names)
            checkOne(QDir(work).filePath(name));
        const Manifest::Sums fileSums = sums.get();
        onlyTables(work);
        Manifest::write(work, names, fileSums);
        // The target may be an empty folder: rename() takes its place.
        if (::rename(QFile::encodeName(work).constData(),
                QFile::encodeName(to.absoluteFilePath()).constData())
            != 0)
            throw TableError(QStringLiteral("Копия не кладется в папку %1\n%2")
                                 .arg(shown(to.absoluteFilePath()), systemErrorText(errno)));
        try {
            syncToDisk(to.absolutePath());
        } catch (...) {
            // Not known to be on the disk: not said to be made.
            QDir(to.absoluteFilePath()).removeRecursively();
            throw;
        }
    } catch (...) {
        QDir(work).removeRecursively();
        if (held >= 0)
            ::close(held);
        throw;
    }
    if (held >= 0)
        ::close(held);
}

CopyCheck checkCopy(const QString& dir)
{
    CopyCheck check;
    if (!QFileInfo(dir).isDir()) {
        check.problem = QStringLiteral("папки нет: %1").arg(shown(dir));
        return check;
    }
    const BaseFormat::Found format = BaseFormat::read(dir);
    if (format.later()) {
        check.problem = QStringLiteral("копия базы более новой версии программы (формат %1, эта "
                                       "версия читает форматы до %2)")
                            .arg(format.newest)
                            .arg(Schema::Format);
        return check;
    }
    QStringList names;
    for (const TableDef& def : Schema::tables()) {
        const QString path = QDir(dir).filePath(def.fileName);
        if (format.oldest > 0 && BaseFormat::absentIn(def, format.oldest)
            && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            continue; // a copy of an earlier format: the table is added when it is opened
        names << def.fileName;
        if (const QString link = linkOut(dir, path); !link.isEmpty()) {
            check.problem = QStringLiteral("таблица %1: %2").arg(def.fileName, link);
            return check;
        }
        const QString refusal = SqliteFileRules::refusal(path, def);
        if (!refusal.isEmpty()) {
            check.problem = QStringLiteral("таблица %1: %2").arg(def.fileName, refusal);
            return check;
        }
        try {
            SqliteFile table(SqliteFile::uri(path, true), false, shown(path));
            if (const QString fields = fieldProblem(table, def, BaseFormat::ofFile(path));
                !fields.isEmpty()) {
                check.problem
                    = QStringLiteral("таблица %1 не этой программы: %2").arg(def.fileName, fields);
                return check;
            }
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
    const Manifest::Check sums = Manifest::check(dir, names);
    check.hasManifest = sums.present;
    if (!sums.problem.isEmpty())
        check.problem = QStringLiteral("копия не та, что была сделана: %1").arg(sums.problem);
    return check;
}

} // namespace orvex::BaseCopy
