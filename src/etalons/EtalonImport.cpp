#include "etalons/EtalonImport.h"

#include "base/Tables.h"
#include "etalons/KnownEtalons.h"
#include "etalons/SourceSnapshot.h"
#include "paradox/ParadoxTable.h"
#include "records/TextLimits.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/SqliteFileRules.h"
#include "store/TableError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <vector>

namespace orvex::EtalonImport {

namespace {

const QString EtalonFile = QStringLiteral("ot_etalon.db");

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A text over its field's limit, or an InjType that is not a number: the whole file is refused
// before anything is appended. `record` is 0-based.
void checkText(const QString& shown, int record, const QString& field, qsizetype length)
{
    const qsizetype limit = TextLimits::forField(field);
    if (limit > 0 && length > limit)
        throw TableError(QStringLiteral("Запись %1 файла %2: текст поля «%3» длиной %4 знаков, "
                                        "допустимо не больше %5. Ничего не добавлено: сократите "
                                        "текст в той программе и повторите импорт.\n"
                                        "(record %1: field '%3' has %4 characters, at most %5)")
                             .arg(record + 1)
                             .arg(shown, field)
                             .arg(length)
                             .arg(limit));
}

[[noreturn]] void refuseInjType(const QString& shown, int record, const QString& value)
{
    throw TableError(QStringLiteral("Запись %1 файла %2: тип форсунки (InjType) «%3» — не число. "
                                    "Ничего не добавлено.\n(record %1: InjType is not a number)")
                         .arg(record + 1)
                         .arg(shown, value.left(40)));
}

QString fieldMissing(const QString& shown, const QString& field)
{
    return QStringLiteral("В таблице %1 нет поля «%2»: это таблица другой структуры.\n"
                          "(%1: Field '%2' not found)")
        .arg(shown, field);
}

// A field the etalon table gained after the first version: an earlier source has none, and
// the record comes in with it empty.
bool addedLater(const QString& field)
{
    const FieldDef* def = Schema::forFile(EtalonFile)->field(field);
    return def && def->since > 1;
}

// Reads the lengths of the texts and the kind of InjType of every record of the SQLite copy
// in one pass, without loading comments or curves: a memo of a hundred million characters is
// refused by its length.
void checkSqliteRecords(const QString& copy, const QString& shown, Table& work)
{
    const TableDef* def = Schema::forFile(EtalonFile);
    QStringList columns;
    QStringList names;
    for (const FieldDef& field : def->fields) {
        if (TextLimits::forField(field.name) == 0 && field.name != QStringLiteral("InjType"))
            continue;
        if (!work.findField(field.name))
            continue; // its absence is reported at the first record
        names << field.name;
        const QString q = Schema::quoted(field.name);
        columns << (field.name == QStringLiteral("InjType")
                ? QStringLiteral("typeof(%1), %1").arg(q)
                : QStringLiteral("length(%1)").arg(q));
    }
    if (columns.isEmpty())
        return;
    const QString connection
        = QStringLiteral("orvex-import-check-") + QUuid::createUuid().toString();
    QString failure;
    int rows = 0;
    {
        QSqlDatabase db = SqliteFileRules::openReadOnly(connection, copy);
        if (!db.isOpen()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                            .arg(columns.join(QStringLiteral(", ")), def->sqlName))) {
                failure = q.lastError().text();
            } else {
                while (q.next()) {
                    int column = 0;
                    for (const QString& name : names) {
                        if (name == QStringLiteral("InjType")) {
                            const QString type = q.value(column++).toString();
                            const QVariant value = q.value(column++);
                            if (type == QStringLiteral("text") || type == QStringLiteral("blob")) {
                                bool ok = false;
                                value.toString().trimmed().toInt(&ok);
                                if (!ok || type == QStringLiteral("blob"))
                                    refuseInjType(shown, rows, value.toString());
                            }
                        } else {
                            checkText(shown, rows, name, q.value(column++).toLongLong());
                        }
                    }
                    ++rows;
                }
                if (q.lastError().isValid())
                    failure = q.lastError().text();
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        throw TableError(
            QStringLiteral("Файл %1 не читается целиком: %2\n(read error)").arg(shown, failure));
    if (rows != work.recordCount())
        throw TableError(QStringLiteral("Файл %1 прочитан не целиком: %2 записей из %3.\n"
                                        "(only %2 of %3 records could be read)")
                             .arg(shown)
                             .arg(rows)
                             .arg(work.recordCount()));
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
    // Not opened unless a regular file: opening a FIFO would wait for a writer.
    if (!notAFile(path).isEmpty())
        return Format::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Format::Unknown;
    const QByteArray head = file.read(0x80);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return Format::Sqlite;
    return ParadoxTable::looksLikeTable(head, file.size()) ? Format::Paradox : Format::Unknown;
}

struct ImportSource::Private
{
    std::optional<ParadoxTable> paradox;
    // For each field of the etalon table, the Paradox column of the same name (-1 for Nr).
    std::vector<int> columns;
    // The private copy the source is read from, named ot_etalon.db whatever the source's name:
    // TableWork finds its table definition by the file's name.
    std::unique_ptr<SourceSnapshot> snapshot;
    // The base's etalons, read at the first record.
    std::unique_ptr<KnownEtalons> known;
    QString shown;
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
    const QString shown = native(path);
    d->shown = shown;
    m_format = detect(path);
    // A link is followed to its target, and the companions are looked for beside the target.
    const QString real = QFileInfo(path).canonicalFilePath();
    switch (m_format) {
    case Format::Missing:
        throw TableError(notAFile(path));
    case Format::Unknown:
        throw TableError(QStringLiteral("Файл %1 не является таблицей эталонов: это не таблица "
                                        "Paradox и не база SQLite. Ничего не добавлено.\n"
                                        "(neither a Paradox nor an SQLite table)")
                             .arg(shown));
    case Format::Sqlite: {
        // The WAL holds the newest records and a journal the undoing of an unfinished write: the
        // copy keeps them, and SQLite settles both in the copy, never beside the source.
        std::vector<SourceSnapshot::Part> parts;
        for (const QString& suffix :
            {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")})
            parts.push_back({real + suffix, EtalonFile + suffix});
        d->snapshot = SourceSnapshot::take(parts, shown);
        Table& work = m_tables.TableWork;
        work.setDatabaseName(d->snapshot->folder());
        work.setTableName(EtalonFile);
        work.setOpenReadOnly(true);
        try {
            try {
                work.Open();
            } catch (const TableError& e) {
                throw TableError(QStringLiteral("Таблица эталонов %1 не открывается.\n(%2)")
                                     .arg(shown, e.message()));
            }
            checkSqliteRecords(d->snapshot->path(EtalonFile), shown, work);
        } catch (...) {
            close();
            throw;
        }
        return work.recordCount();
    }
    case Format::Paradox:
        break;
    }

    std::vector<SourceSnapshot::Part> parts = {{real, EtalonFile}};
    const QString blobFile = ParadoxTable::findBlobFile(real);
    if (!blobFile.isEmpty())
        parts.push_back({blobFile, QStringLiteral("ot_etalon.mb")});
    const auto snapshot = SourceSnapshot::take(parts, shown);
    const QByteArray db = snapshot->contents(EtalonFile);
    std::optional<QByteArray> mb;
    if (!blobFile.isEmpty())
        mb = snapshot->contents(QStringLiteral("ot_etalon.mb"));

    // A Russian installation's table may declare a Western code page while its text is
    // windows-1251; only the two Cyrillic code pages are taken at their word.
    ParadoxTable table = ParadoxTable::fromBytes(db, mb, shown);
    if (table.codePage() != 866 && table.codePage() != 1251)
        table = ParadoxTable::fromBytes(db, mb, shown, 1251);

    // The whole structure before the question: a table of another layout is refused with the
    // error the copy of its first record would raise, and nothing is appended.
    Table& et = m_tables.TableEt;
    const QString name = QFileInfo(path).fileName();
    const int sourceCount = int(table.fields().size());
    const int count = std::max(et.FieldCount(), sourceCount);
    std::vector<int> columns;
    for (int j = 0; j < count; ++j) {
        if (j >= et.FieldCount())
            throw TableError(QStringLiteral("В таблице %1 больше полей, чем в таблице эталонов: "
                                            "это таблица другой структуры.\n"
                                            "(%2: List index out of bounds (%3))")
                                 .arg(shown, name)
                                 .arg(j));
        const Field& target = et.fields(j);
        if (target.fieldName() == QStringLiteral("Nr")) {
            columns.push_back(-1);
            continue;
        }
        const auto& fields = table.fields();
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const ParadoxField& f) {
            return f.name.compare(target.fieldName(), Qt::CaseInsensitive) == 0;
        });
        if (it == fields.end() && addedLater(target.fieldName())) {
            columns.push_back(-1);
            continue;
        }
        if (it == fields.end())
            throw TableError(fieldMissing(shown, target.fieldName()));
        if (!fits(target.dataType(), it->type))
            throw TableError(QStringLiteral("В таблице %1 поле «%2» другого типа: это таблица "
                                            "другой структуры.\n"
                                            "(%3: Type mismatch for field '%2')")
                                 .arg(shown, target.fieldName(), name));
        columns.push_back(int(it - fields.begin()));
    }
    for (int r = 0; r < table.recordCount(); ++r) {
        for (std::size_t j = 0; j < columns.size(); ++j) {
            if (columns[j] < 0)
                continue;
            const QString field = et.fields(int(j)).fieldName();
            if (TextLimits::forField(field) > 0) {
                const QVariant value = table.value(r, columns[j]);
                checkText(shown, r, field,
                    value.typeId() == QMetaType::QByteArray ? value.toByteArray().size()
                                                            : value.toString().size());
            }
        }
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

bool ImportSource::appendRecord(int index)
{
    Table& et = m_tables.TableEt;
    Table& work = m_tables.TableWork;
    if (!d->paradox && !work.isActive())
        throw TableError(QStringLiteral("Файл импорта уже закрыт: начните импорт заново.\n"
                                        "(Cannot perform this operation on a closed dataset)"));
    if (index < 0 || index >= recordCount())
        throw TableError(QStringLiteral("Записи %1 нет в файле %2: в нём %3 записей.\n"
                                        "(no record %1)")
                             .arg(index + 1)
                             .arg(d->shown)
                             .arg(recordCount()));
    if (!d->paradox) {
        work.setRecNo(index + 1);
        // A record the cursor did not reach would be read as all empty fields.
        if (work.recNo() != index + 1)
            throw TableError(QStringLiteral("Запись %1 файла %2 не читается.\n"
                                            "(record %1 cannot be read)")
                                 .arg(index + 1)
                                 .arg(d->shown));
    }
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
            // Every field of either table by position: a field the source lacks (but one an
            // earlier version did not have), or one more in the source, ends the import here.
            const int count = std::max(et.FieldCount(), work.FieldCount());
            for (int j = 0; j < count; ++j) {
                if (j >= et.FieldCount())
                    throw TableError(QStringLiteral("В таблице %1 больше полей, чем в таблице "
                                                    "эталонов.\n(List index out of bounds (%2))")
                                         .arg(d->shown)
                                         .arg(j));
                const QString name = et.fields(j).fieldName();
                if (name == QStringLiteral("Nr"))
                    continue;
                const Field* from = work.findField(name);
                if (!from && addedLater(name))
                    continue;
                if (!from)
                    throw TableError(fieldMissing(d->shown, name));
                et.FieldByName(name).Assign(*from);
            }
        }
        if (!d->known)
            d->known = std::make_unique<KnownEtalons>(et);
        if (d->known->holdsInserted()) {
            et.Cancel();
            ++m_skipped;
            return false;
        }
    } catch (...) {
        et.holdUnposted();
        throw;
    }
    try {
        et.Post();
    } catch (...) {
        // Stored, and then an after-post step failed: it counts as appended.
        if (et.state() == Table::State::Browse) {
            ++m_posted;
            d->known->notePosted(et.rowId());
        }
        throw;
    }
    ++m_posted;
    d->known->notePosted(et.rowId());
    return true;
}

void ImportSource::close()
{
    m_posted = 0;
    m_skipped = 0;
    d->known.reset();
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
    d->snapshot.reset();
}

int importAll(
    Tables& tables, const QString& path, const Progress& progress, int* posted, int* skipped)
{
    ImportSource source(tables);
    const auto tell = [&] {
        if (posted)
            *posted = source.posted();
        if (skipped)
            *skipped = source.skipped();
    };
    tell();
    const int total = source.open(path);
    for (int i = 0; i < source.recordCount(); ++i) {
        try {
            source.appendRecord(i);
        } catch (...) {
            tell();
            throw;
        }
        tell();
        if (progress && !progress(source.posted() + source.skipped(), total))
            break;
    }
    const int done = source.posted();
    source.close();
    return done;
}

QString outcomeText(int appended, int skipped)
{
    return QStringLiteral("добавлено %1, уже были %2").arg(appended).arg(skipped);
}

} // namespace orvex::EtalonImport
