/*
 * Copies a source file and its companions into a temporary folder and hands the copy out only if
 * no original changed meanwhile. take() stamps the sources, copies those that exist, then stamps
 * them again; a difference starts the round over, while a file that exists but cannot be read ends
 * it with TableError. Afterwards has() and contents() look only at the copies, by the names given
 * in the parts. notAFile() stands apart: it words why a path is not a regular file.
 */
#include "etalons/SourceSnapshot.h"

#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace orvex::EtalonImport {

namespace {

// What tells a changed file from the same file: a write moves the change time even when the
// size and the modification time stay.
struct Stamp
{
    // The default stamp means "no such file". Two of them compare equal, so a companion missing
    // both before and after the copying counts as unchanged.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};

    // Device and inode reveal a file replaced by another under the same name, even when size and
    // times agree.
    bool operator==(const Stamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
            && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
            && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// Follows symbolic links, so the stamp is the target's. A failed stat gives the default stamp: a
// path that cannot be looked up counts as absent.
Stamp stampOf(const QString& path)
{
    struct stat st
    {
    };
    Stamp s;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
    return s;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Copies `from` to `to` in pieces (a source with photos may be hundreds of megabytes). Returns
// false when `from` is gone: SQLite removes a WAL it has checkpointed, and that is a change.
bool copyFile(const QString& from, const QString& to, const QString& shown)
{
    QFile in(from);
    // Only a failed open of a file that no longer exists is a change to retry; a failed open of
    // one still there is an error, thrown below.
    if (!in.open(QIODevice::ReadOnly) && !QFileInfo::exists(from))
        return false;
    if (!in.isOpen())
        throw TableError(QStringLiteral("Файл %1 не открывается для чтения: %2\n(cannot open %1)")
                             .arg(native(from), in.errorString()));
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TableError(QStringLiteral("Не удалось сделать временную копию %1: %2\n"
                                        "(cannot write the temporary copy %3)")
                             .arg(shown, out.errorString(), native(to)));
    // Left uninitialised because read() fills it and only the `got` bytes are written on. A file
    // of 2.5 MiB goes as pieces of 1, 1 and 0.5 MiB, and the next read gives 0 and ends the loop.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            throw TableError(QStringLiteral("Файл %1 не читается: %2\n(read error)")
                                 .arg(native(from), in.errorString()));
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got)
            throw TableError(QStringLiteral("Не удалось сделать временную копию %1: %2\n"
                                            "(cannot write the temporary copy %3)")
                                 .arg(shown, out.errorString(), native(to)));
    }
    // QFile buffers what it writes, so a full disk may show only here; the destructor would flush
    // too but could not report it.
    if (!out.flush())
        throw TableError(QStringLiteral("Не удалось сделать временную копию %1: %2\n"
                                        "(cannot write the temporary copy %3)")
                             .arg(shown, out.errorString(), native(to)));
    return true;
}

} // namespace

std::unique_ptr<SourceSnapshot> SourceSnapshot::take(
    const std::vector<Part>& parts, const QString& shown)
{
    // The constructor is private, so std::make_unique cannot be used. If anything below throws,
    // the pointer deletes the snapshot and QTemporaryDir removes the folder with it.
    std::unique_ptr<SourceSnapshot> snapshot(new SourceSnapshot);
    if (!snapshot->m_dir.isValid())
        throw TableError(QStringLiteral("Не удалось создать временную папку для копии %1: %2\n"
                                        "(cannot create a temporary folder)")
                             .arg(shown, snapshot->m_dir.errorString()));
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::vector<Stamp> before;
        // All stamps are taken before the first copy, so the copies together belong to one state,
        // not each file to its own.
        for (const Part& part : parts)
            before.push_back(stampOf(part.source));
        bool still = true;
        for (std::size_t i = 0; i < parts.size() && still; ++i) {
            const QString copy = snapshot->path(parts[i].name);
            // Clears the copy of an earlier attempt: a companion that has vanished since must not
            // be found by has().
            QFile::remove(copy);
            if (before[i].exists)
                still = copyFile(parts[i].source, copy, shown);
        }
        // Checked again only after the last copy. A part that appeared meanwhile also differs, as
        // its first stamp says it did not exist.
        for (std::size_t i = 0; i < parts.size(); ++i)
            still = still && stampOf(parts[i].source) == before[i];
        if (still)
            return snapshot;
    }
    throw TableError(QStringLiteral("Файл %1 менялся, пока его читали: закройте программу, "
                                    "которая его пишет, и повторите импорт. Ничего не добавлено.\n"
                                    "(the source kept changing while it was read)")
                         .arg(shown));
}

bool SourceSnapshot::has(const QString& name) const
{
    return QFileInfo::exists(path(name));
}

QByteArray SourceSnapshot::contents(const QString& name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        throw TableError(QStringLiteral("Временная копия %1 не читается: %2\n(read error)")
                             .arg(native(path(name)), file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when a read fails, so a short result is the sign of an
    // error.
    if (bytes.size() != file.size())
        throw TableError(QStringLiteral("Временная копия %1 не читается: %2\n(read error)")
                             .arg(native(path(name)), file.errorString()));
    return bytes;
}

QString notAFile(const QString& path)
{
    const QString shown = native(path);
    const QString english = QStringLiteral("\n(Table does not exist.\nFile: %1)").arg(shown);
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // stat() follows the link and fails when the target is missing; isSymLink() looks at the
        // link itself, which tells a dangling link from no file at all.
        if (QFileInfo(path).isSymLink())
            return QStringLiteral("Нет файла %1: ссылка ведёт в никуда.").arg(shown) + english;
        return QStringLiteral("Нет файла %1.").arg(shown) + english;
    }
    QString what;
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        what = QStringLiteral("это папка, а не файл таблицы");
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        what = QStringLiteral("это устройство, а не файл таблицы");
    else if (S_ISFIFO(st.st_mode))
        what = QStringLiteral("это канал (FIFO), а не файл таблицы");
    else if (S_ISSOCK(st.st_mode))
        what = QStringLiteral("это сокет, а не файл таблицы");
    else
        what = QStringLiteral("это не обычный файл");
    return QStringLiteral("Нельзя импортировать %1: %2.").arg(shown, what) + english;
}

} // namespace orvex::EtalonImport
