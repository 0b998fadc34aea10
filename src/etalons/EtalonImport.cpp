#include "EtalonImport.h"

#include "Field.h"
#include "ParadoxTable.h"
#include "TableError.h"
#include "Tables.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <vector>

namespace orvex::EtalonImport {

namespace {

const QString EtalonFile = QStringLiteral("ot_etalon.db");

bool isParadoxHeader(const QByteArray& head)
{
    if (head.size() < 0x58)
        return false;
    const auto byte = [&](int at) { return quint8(head[at]); };
    const quint8 version = byte(0x39);
    const quint8 blockKb = byte(5);
    return version >= 3 && version <= 12 && (byte(4) == 0 || byte(4) == 2)
        && (blockKb == 1 || blockKb == 2 || blockKb == 3 || blockKb == 4 || blockKb == 8
            || blockKb == 16 || blockKb == 32);
}

// Which Paradox types can stand for a field of the etalon table.
bool fits(FieldType type, char paradox)
{
    switch (type) {
    case FieldType::Text:
        return paradox == 'A' || paradox == 'M';
    case FieldType::Memo:
        return paradox == 'M' || paradox == 'A' || paradox == 'F';
    case FieldType::Integer:
        return paradox == 'S' || paradox == 'I' || paradox == '+';
    case FieldType::Float:
        return paradox == 'N' || paradox == '$' || paradox == '#' || paradox == 'S'
            || paradox == 'I';
    case FieldType::DateTime:
        return paradox == '@' || paradox == 'D';
    case FieldType::Graph:
    case FieldType::Blob:
        return paradox == 'B' || paradox == 'G' || paradox == 'O' || paradox == 'Y'
            || paradox == 'F' || paradox == 'M';
    case FieldType::AutoInc:
        return true; // never copied
    }
    return false;
}

void assign(Field& target, const QVariant& value)
{
    if (value.isNull()) {
        target.Clear();
        return;
    }
    switch (target.dataType()) {
    case FieldType::Text:
    case FieldType::Memo:
        target.setAsString(value.toString());
        return;
    case FieldType::Integer:
        target.setAsInteger(value.toInt());
        return;
    case FieldType::Float:
        target.setAsFloat(value.toDouble());
        return;
    case FieldType::DateTime:
        target.setAsDateTime(
            value.typeId() == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime());
        return;
    case FieldType::Graph:
    case FieldType::Blob:
        // A memo's bytes as an older installation stored them: its text in UTF-8 here.
        target.setAsBytes(
            value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray());
        return;
    case FieldType::AutoInc:
        return;
    }
}

} // namespace

Format detect(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return Format::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Format::Unknown;
    const QByteArray head = file.read(0x80);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return Format::Sqlite;
    return isParadoxHeader(head) ? Format::Paradox : Format::Unknown;
}

struct ImportSource::Private
{
    std::optional<ParadoxTable> paradox;
    // For each field of the etalon table, the Paradox column of the same name (-1 for Nr).
    std::vector<int> columns;
    // TableWork finds its table definition by the file's name: another name is read through a
    // link called ot_etalon.db.
    std::unique_ptr<QTemporaryDir> linkDir;
    QString folder;
    QString tableName;
};

ImportSource::ImportSource(Tables& tables)
    : m_tables(tables)
    , d(std::make_unique<Private>())
{
    d->folder = tables.TableWork.databaseName();
    d->tableName = tables.TableWork.tableName();
}

ImportSource::~ImportSource()
{
    try {
        close();
    } catch (...) {
        // Detaching a read-only source cannot lose anything.
    }
}

bool ImportSource::isOpen() const
{
    return d->paradox.has_value() || m_tables.TableWork.isActive();
}

int ImportSource::open(const QString& path)
{
    close();
    const QString shown = QDir::toNativeSeparators(path);
    m_format = detect(path);
    switch (m_format) {
    case Format::Missing:
        throw TableError(QStringLiteral("Table does not exist.\nFile: %1").arg(shown));
    case Format::Unknown:
        throw TableError(QStringLiteral("Файл %1 не является таблицей эталонов: это не база "
                                        "SQLite и не таблица Paradox.")
                             .arg(shown));
    case Format::Sqlite: {
        Table& work = m_tables.TableWork;
        const QFileInfo info(path);
        QString folder = info.absolutePath();
        if (info.fileName().compare(EtalonFile, Qt::CaseInsensitive) != 0) {
            d->linkDir = std::make_unique<QTemporaryDir>();
            folder = d->linkDir->path();
            for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
                if (QFileInfo::exists(info.absoluteFilePath() + suffix))
                    QFile::link(
                        info.absoluteFilePath() + suffix, folder + u'/' + EtalonFile + suffix);
            }
        }
        work.setDatabaseName(folder);
        work.setTableName(d->linkDir ? EtalonFile : info.fileName());
        work.setOpenReadOnly(true);
        try {
            work.Open();
        } catch (...) {
            close();
            throw;
        }
        return work.recordCount();
    }
    case Format::Paradox:
        break;
    }

    // A Russian installation's table may declare a Western code page while its text is
    // windows-1251; only the two Cyrillic code pages are taken at their word.
    ParadoxTable table = ParadoxTable::open(path);
    if (table.codePage() != 866 && table.codePage() != 1251)
        table = ParadoxTable::open(path, 1251);

    // The whole structure before the question: a table of another layout is refused with the
    // error the copy of its first record would raise, and nothing is appended.
    Table& et = m_tables.TableEt;
    const QString name = QFileInfo(path).fileName();
    const int sourceCount = int(table.fields().size());
    const int count = std::max(et.FieldCount(), sourceCount);
    std::vector<int> columns;
    for (int j = 0; j < count; ++j) {
        if (j >= et.FieldCount())
            throw TableError(QStringLiteral("%1: List index out of bounds (%2)").arg(name).arg(j));
        const Field& target = et.fields(j);
        if (target.fieldName() == QStringLiteral("Nr")) {
            columns.push_back(-1);
            continue;
        }
        const auto& fields = table.fields();
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const ParadoxField& f) {
            return f.name.compare(target.fieldName(), Qt::CaseInsensitive) == 0;
        });
        if (it == fields.end())
            throw TableError(
                QStringLiteral("%1: Field '%2' not found").arg(name, target.fieldName()));
        if (!fits(target.dataType(), it->type))
            throw TableError(
                QStringLiteral("%1: Type mismatch for field '%2'").arg(name, target.fieldName()));
        columns.push_back(int(it - fields.begin()));
    }
    d->columns = std::move(columns);
    d->paradox = std::move(table);
    return d->paradox->recordCount();
}

int ImportSource::recordCount() const
{
    if (d->paradox)
        return d->paradox->recordCount();
    return m_tables.TableWork.isActive() ? m_tables.TableWork.recordCount() : 0;
}

void ImportSource::appendRecord(int index)
{
    Table& et = m_tables.TableEt;
    Table& work = m_tables.TableWork;
    if (!d->paradox && !work.isActive())
        throw TableError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!d->paradox)
        work.setRecNo(index + 1);
    // A row held by an earlier failure keeps its own mark: Insert drops it by that mark.
    if (!et.isHeld())
        et.markRow();
    et.Insert();
    try {
        if (d->paradox) {
            for (std::size_t j = 0; j < d->columns.size(); ++j) {
                if (d->columns[j] >= 0)
                    assign(et.fields(int(j)), d->paradox->value(index, d->columns[j]));
            }
        } else {
            // Every field of either table by position: a field the source lacks, or one more
            // in the source, is the table layer's error.
            const int count = std::max(et.FieldCount(), work.FieldCount());
            for (int j = 0; j < count; ++j) {
                const QString name = et.fields(j).fieldName();
                if (name != QStringLiteral("Nr"))
                    et.FieldByName(name).Assign(work.FieldByName(name));
            }
        }
    } catch (...) {
        et.holdUnposted();
        throw;
    }
    et.Post();
}

void ImportSource::close()
{
    d->paradox.reset();
    d->columns.clear();
    Table& work = m_tables.TableWork;
    // Whatever failed before, TableWork ends closed and pointing at the base again.
    if (work.state() == Table::State::Edit || work.state() == Table::State::Insert)
        work.Cancel();
    work.Close();
    work.setOpenReadOnly(false);
    work.setDatabaseName(d->folder);
    work.setTableName(d->tableName);
    d->linkDir.reset();
}

int importAll(Tables& tables, const QString& path, const Progress& progress)
{
    ImportSource source(tables);
    const int total = source.open(path);
    int done = 0;
    for (int i = 0; i < source.recordCount(); ++i) {
        source.appendRecord(i);
        ++done;
        if (progress && !progress(done, total))
            break;
    }
    source.close();
    return done;
}

} // namespace orvex::EtalonImport
