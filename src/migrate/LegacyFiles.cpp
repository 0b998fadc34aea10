/*
 * Sorts the files of a folder by which table they belong to and what they hold. Names are matched
 * to the schema first, then the scan reads the start of each regular file and files it as SQLite,
 * Paradox or damaged. The table pointers handed out point into Schema::tables(), and both the
 * scan's indexing and the companion search rely on that identity.
 */
#include "migrate/LegacyFiles.h"

#include "paradox/ParadoxTable.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace orvex::LegacyFiles {

namespace {

// Only regular files are read: opening a FIFO in the folder would wait for a writer.
bool isRegular(const QString& path)
{
    std::error_code error;
    // With the error code passed, a path that cannot be examined gives false instead of throwing.
    return std::filesystem::is_regular_file(
        std::filesystem::path(QFile::encodeName(path).data()), error);
}

QString stem(const QString& fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}

QStringList entries(const QString& dir)
{
    // QDir::System also lists FIFOs and broken links, so scan() checks isRegular() before it opens
    // anything.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

const TableDef* tableOfName(const QString& fileName)
{
    const QString name = stem(fileName);
    for (const TableDef& def : Schema::tables())
        if (name.compare(stem(def.fileName), Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}

bool isControlFile(const QString& fileName)
{
    for (const char* name : {"PDOXUSRS.NET", "PDOXUSRS.LCK", "PARADOX.LCK", "PARADOX.NET"})
        if (fileName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Scan scan(const QString& dir)
{
    Scan result;
    std::vector<std::vector<Found>> byTable(Schema::tables().size());
    for (const QString& name : entries(dir)) {
        const TableDef* def = tableOfName(name);
        const QString path = QDir(dir).filePath(name);
        if (!def || !isRegular(path))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(0x80);
        // The explicit length 16 keeps the terminating zero byte, which is part of the SQLite
        // signature.
        if (head.startsWith(QByteArray("SQLite format 3\0", 16))) {
            result.current << path;
            continue;
        }
        if (!ParadoxTable::looksLikeTable(head, file.size())) {
            // Everything after the first dot is compared: "ot_car.DB" counts as damaged, while
            // "ot_car.old.db" gives "old.db" and is passed over, as an index is.
            if (name.section(QLatin1Char('.'), 1).compare(QLatin1String("db"), Qt::CaseInsensitive)
                == 0)
                result.damaged << path;
            continue;
        }
        // The pointer's offset in the schema array is the table's slot, so the results come out in
        // schema order, not file order.
        const auto index = std::size_t(def - Schema::tables().data());
        byTable[index].push_back({def, path, ParadoxTable::headerRecordCount(head)});
    }
    for (std::size_t i = 0; i < byTable.size(); ++i) {
        const auto& found = byTable[i];
        if (found.empty())
            continue;
        // The first file by name is listed even when there are several, so a caller must check
        // ambiguous too.
        result.legacy.push_back(found.front());
        if (found.size() > 1) {
            QStringList names;
            for (const Found& f : found)
                names << QFileInfo(f.path).fileName();
            result.ambiguous << QStringLiteral("%1: в папке несколько таблиц Paradox с этим "
                                               "именем (%2); оставьте одну.\n(%1: several "
                                               "Paradox tables of this name: %2)")
                                    .arg(Schema::tables()[i].fileName,
                                        names.join(QStringLiteral(", ")));
        }
    }
    return result;
}

QStringList companions(const QString& dir, const std::vector<const TableDef*>& tables)
{
    QStringList out;
    for (const QString& name : entries(dir)) {
        const TableDef* def = tableOfName(name);
        // Control files belong to no single table and are listed even when tables is empty.
        if (isControlFile(name)
            || (def && std::find(tables.begin(), tables.end(), def) != tables.end()))
            out << name;
    }
    return out;
}

} // namespace orvex::LegacyFiles
