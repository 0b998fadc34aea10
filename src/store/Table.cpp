#include "store/Table.h"

#include "store/BaseLocation.h"
#include "store/Engine.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/TableError.h"

#include <QCollator>
#include <QDir>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <exception>

namespace orvex {

namespace {

QString rowIdList(int count)
{
    QString s;
    s.reserve(count * 2);
    for (int i = 0; i < count; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

} // namespace

Table::Table(Session& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

Table::~Table()
{
    try {
        Close();
    } catch (const TableError&) {
        // The session may already be gone; nothing is left to release then.
    }
}

void Table::setDatabaseName(const QString& folder)
{
    if (isActive())
        throw TableError(QStringLiteral("Таблица %1 открыта: папку меняют только у закрытой "
                                        "(Cannot perform this operation on an open table)")
                             .arg(m_fileName));
    m_folder = folder;
}

void Table::setTableName(const QString& fileName)
{
    if (isActive())
        throw TableError(QStringLiteral("Таблица %1 открыта: файл меняют только у закрытой "
                                        "(Cannot perform this operation on an open table)")
                             .arg(m_fileName));
    m_fileName = fileName;
}

QString Table::filePath() const
{
    if (BaseLocation::isServer(m_folder)) {
        const TableDef* def = Schema::forFile(m_fileName);
        return QStringLiteral("%1, таблица %2")
            .arg(BaseLocation::shown(m_folder), def ? def->sqlName : m_fileName);
    }
    return QDir::cleanPath(m_folder + QLatin1Char('/') + m_fileName);
}

QSqlDatabase Table::database() const
{
    checkActive();
    return m_engine->database();
}

QString Table::sqlTable() const
{
    return m_alias;
}

QString Table::idColumn() const
{
    return m_engine->idColumn(*m_def);
}

QString Table::orderBy() const
{
    return m_def->order == RecordOrder::Key ? Schema::quoted(m_def->keyField) : idColumn();
}

QString Table::errorText(const QSqlError& error) const
{
    return m_engine ? m_engine->errorText(error, filePath()) : error.text();
}

void Table::fail(const QSqlQuery& q) const
{
    throw TableError(QStringLiteral("%1: %2").arg(
        QDir::toNativeSeparators(filePath()), errorText(q.lastError())));
}

void Table::Open()
{
    if (isActive())
        return;
    const TableDef* def = Schema::forFile(m_fileName);
    if (!def)
        throw TableError(QStringLiteral("Неизвестная таблица: %1").arg(m_fileName));
    m_refusal.clear();
    Engine& engine = m_session.engineFor(m_folder);
    const Engine::Statements statements(engine);
    const Engine::Opened opened = engine.open(*def, filePath(), m_openReadOnly, &m_refusal);
    try {
        std::vector<const FieldDef*> columns;
        for (const QString& name : opened.columns) {
            const FieldDef* f = def->field(name);
            if (!f)
                throw TableError(QStringLiteral("В таблице %2 неизвестное поле %1")
                                     .arg(name, QDir::toNativeSeparators(filePath())));
            columns.push_back(f);
        }
        m_def = def;
        m_engine = &engine;
        m_alias = opened.sqlTable;
        m_handle = opened.handle;
        m_readOnly = opened.readOnly;
        m_tokenColumn = opened.postToken;
        for (const FieldDef* f : columns)
            m_fields.push_back(std::make_unique<Field>(*this, int(m_fields.size()), *f));
        loadIds();
    } catch (...) {
        m_fields.clear();
        m_def = nullptr;
        m_engine = nullptr;
        m_alias.clear();
        engine.close(opened);
        throw;
    }
    m_state = State::Browse;
    m_pos = m_ids.empty() ? -1 : 0;
    m_eof = m_ids.empty();
    discardRow();
    // Other stations' posts and deletes, told by the engine; back from an outage, the rows are
    // read again: other stations went on meanwhile.
    if (engine.hasFeature(Engine::Feature::ChangeNotices)) {
        m_notification = connect(&engine, &Engine::othersChanged, this,
            [this, tag = engine.changeTag(*def)](const QString& changed) {
                if (changed == tag)
                    othersChanged();
            });
        m_restored = connect(&engine, &Engine::restored, this, [this] { othersChanged(); });
    }
    ++m_readStamp;
    emit afterOpen();
    emit afterScroll();
}

void Table::Close()
{
    if (!isActive())
        return;
    // Like closing any data set: changes not posted are dropped.
    disconnect(m_notification);
    disconnect(m_restored);
    m_refreshPending = false;
    m_viewEditing = false;
    m_kept.clear();
    m_keptFields.clear();
    m_state = State::Inactive;
    m_held = false;
    m_fields.clear();
    m_ids.clear();
    m_filter = {};
    m_values.clear();
    m_loaded.clear();
    m_changed.clear();
    m_pos = -1;
    m_eof = true;
    Engine::Opened opened;
    opened.sqlTable = std::exchange(m_alias, {});
    opened.handle = std::exchange(m_handle, {});
    Engine* engine = std::exchange(m_engine, nullptr);
    m_readOnly.clear();
    m_tokenColumn.clear();
    m_def = nullptr;
    // A session closed first has ended its server connections with it.
    if (m_session.holds(engine))
        engine->close(opened);
    emit afterClose();
}

void Table::setActive(bool active)
{
    active ? Open() : Close();
}

void Table::loadIds()
{
    const Engine::Statements statements(*m_engine);
    QSqlQuery q(m_engine->database());
    q.setForwardOnly(true);
    if (m_def->order != RecordOrder::Key) {
        if (!q.exec(QStringLiteral("SELECT %3 FROM %1 ORDER BY %2")
                        .arg(sqlTable(), orderBy(), idColumn())))
            fail(q);
        std::vector<qint64> ids;
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
        takeIds(std::move(ids));
        return;
    }
    // Lookup lists are read by people: Russian alphabetical order (Ё beside Е, not after Я,
    // upper and lower case together), which SQLite's byte order does not give. The lists are
    // small; sorting them here keeps the files readable by any SQLite.
    if (!q.exec(QStringLiteral("SELECT %3, %2 FROM %1").arg(sqlTable(), orderBy(), idColumn())))
        fail(q);
    std::vector<std::pair<QString, qint64>> keyed;
    while (q.next())
        keyed.emplace_back(q.value(1).toString(), q.value(0).toLongLong());
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : a.first < b.first;
    });
    std::vector<qint64> ids;
    ids.reserve(keyed.size());
    for (const auto& k : keyed)
        ids.push_back(k.second);
    takeIds(std::move(ids));
}

void Table::checkActive() const
{
    if (!isActive())
        throw TableError(QStringLiteral("Таблица %1 не открыта (Cannot perform this operation on a "
                                        "closed table)")
                             .arg(m_fileName));
}

bool Table::modified() const
{
    return std::any_of(m_changed.begin(), m_changed.end(), [](char c) { return c != 0; });
}

int Table::recordCount() const
{
    checkActive();
    return int(m_ids.size());
}

int Table::recNo() const
{
    checkActive();
    return m_state == State::Insert ? 0 : m_pos + 1;
}

void Table::discardRow()
{
    m_unanswered.reset();
    m_version = -1;
    const size_t n = m_fields.size();
    m_values.assign(n, QVariant());
    m_loaded.assign(n, 0);
    m_changed.assign(n, 0);
    m_base.assign(n, QVariant());
    m_baseKnown.assign(n, 0);
}

// Leaving a row stores it if it was changed, the way a data-aware form expects.
void Table::checkBrowseMode()
{
    if (m_held)
        dropHeld();
    if (m_state == State::Edit || m_state == State::Insert) {
        if (modified()) {
            Post();
        } else {
            const bool inserting = m_state == State::Insert;
            m_state = State::Browse;
            discardRow();
            // An untouched new row is dropped like a Cancel: grids lose that row.
            if (inserting)
                emit afterCancel();
        }
    }
}

void Table::moveTo(int pos)
{
    m_pos = pos;
    m_eof = false;
    discardRow();
    emit afterScroll();
}

void Table::setRecNo(int recNo)
{
    checkActive();
    if (recNo < 1 || recNo > int(m_ids.size()))
        return;
    if (recNo - 1 == m_pos && m_state != State::Insert)
        return;
    checkBrowseMode();
    if (recNo > int(m_ids.size()))
        return;
    moveTo(recNo - 1);
}

void Table::First()
{
    checkActive();
    checkBrowseMode();
    m_pos = m_ids.empty() ? -1 : 0;
    m_eof = m_ids.empty();
    discardRow();
    emit afterScroll();
}

void Table::Next()
{
    checkActive();
    checkBrowseMode();
    if (m_pos + 1 < int(m_ids.size()))
        moveTo(m_pos + 1);
    else
        m_eof = true;
}

bool Table::FindFirst()
{
    First();
    return !m_ids.empty();
}

bool Table::FindKey(const QString& value)
{
    checkActive();
    if (m_def->order != RecordOrder::Key)
        throw TableError(QStringLiteral("У таблицы %1 нет ключевого поля").arg(m_fileName));
    checkBrowseMode();
    const Engine::Statements statements(*m_engine);
    QSqlQuery q(m_engine->database());
    q.prepare(QStringLiteral("SELECT %3 FROM %1 WHERE %2 = ?")
                  .arg(sqlTable(), Schema::quoted(m_def->keyField), idColumn()));
    q.addBindValue(value);
    if (!q.exec())
        fail(q);
    if (!q.next())
        return false;
    const qint64 id = q.value(0).toLongLong();
    q.finish();
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it == m_ids.end())
        return false;
    moveTo(int(it - m_ids.begin()));
    return true;
}

bool Table::InsertKey(const QString& value)
{
    checkActive();
    if (m_def->order != RecordOrder::Key)
        throw TableError(QStringLiteral("У таблицы %1 нет ключевого поля").arg(m_fileName));
    checkWritable();
    checkBrowseMode();
    const bool stored
        = write(m_engine->insertKeyStatement(sqlTable(), Schema::quoted(m_def->keyField)), {value},
              QStringLiteral("Запись в таблицу %1 не сохранена").arg(m_fileName))
              .rows
        > 0;
    // The rows another writer added come into the cursor with this one.
    loadIds();
    FindKey(value);
    return stored;
}

void Table::checkWritable() const
{
    if (!m_readOnly.isEmpty())
        throw TableError(m_engine->readOnlyMessage(filePath(), m_readOnly));
}

void Table::Insert()
{
    checkActive();
    checkWritable();
    checkBrowseMode();
    m_state = State::Insert;
    discardRow();
    std::fill(m_loaded.begin(), m_loaded.end(), 1);
    emit afterInsert();
    emit afterScroll();
}

void Table::Edit()
{
    checkActive();
    if (m_held)
        dropHeld();
    if (m_state != State::Browse)
        return;
    checkWritable();
    if (m_ids.empty()) {
        Insert();
        return;
    }
    // The post is checked against the row as it was when the edit began, at the latest; the
    // record's name is read with it, for a refusal that finds the row deleted.
    try {
        ensureVersion();
        if (m_version >= 0)
            recordTitle();
    } catch (const TableError&) {
        // A server away: the edit goes on, and its post reads the version or says why not.
    }
    m_state = State::Edit;
    emit afterEdit();
}

void Table::markRow()
{
    checkActive();
    m_mark = {m_state, m_values, m_loaded, m_changed};
}

void Table::holdUnposted()
{
    checkActive();
    if (m_state == State::Edit || m_state == State::Insert)
        m_held = true;
}

void Table::dropHeld()
{
    m_held = false;
    if (m_mark.state == State::Browse) {
        Cancel();
        return;
    }
    m_state = m_mark.state;
    m_values = std::move(m_mark.values);
    m_loaded = std::move(m_mark.loaded);
    m_changed = std::move(m_mark.changed);
    m_mark = {};
}

void Table::Post()
{
    checkActive();
    // What was edited before the held command is the operator's own and is stored.
    if (m_held)
        dropHeld();
    if (m_state == State::Browse)
        return;
    resumeUnanswered();
    const bool inserting = m_state == State::Insert;
    const qint64 id = inserting ? postInsert() : m_ids[m_pos];
    if (!inserting)
        postUpdate();
    // The record is stored: whatever fails from here on must not leave the row in edit or
    // insert state, or posting again would store it a second time.
    const Field* key = m_def->order == RecordOrder::Key ? findField(m_def->keyField) : nullptr;
    const bool keyChanged = key && m_changed[key->index()];
    m_state = State::Browse;
    m_eof = false;
    discardRow();
    std::exception_ptr orderError;
    if (inserting && m_def->order == RecordOrder::Added) {
        const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id) - m_ids.begin();
        m_ids.insert(m_ids.begin() + at, id);
        m_pos = int(at);
        admitToFilter(id);
    } else if (inserting || keyChanged) {
        if (inserting)
            admitToFilter(id);
        try {
            loadIds();
        } catch (const TableError&) {
            // Out of order until the next open, but counted and current.
            if (inserting && std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end())
                m_ids.push_back(id);
            orderError = std::current_exception();
        }
        m_pos = int(std::find(m_ids.begin(), m_ids.end(), id) - m_ids.begin());
    }
    emit rowStored(id);
    emit afterPost();
    // Stored beside another station's post: every view shows the row as it is now.
    if (std::exchange(m_storedOverOthers, false))
        emit afterScroll();
    if (m_refreshPending && m_state == State::Browse)
        refreshRows();
    if (orderError)
        std::rethrow_exception(orderError);
}

Table::Written Table::write(const QString& sql, const QVariantList& values, const QString& what)
{
    PostAttempt attempt = std::exchange(m_attempt, {});
    const Engine::Statements statements(*m_engine);
    QSqlDatabase db = m_engine->database();
    const auto failed = [&](const QSqlError& error) {
        return TableError(QStringLiteral("%1: %2").arg(what, errorText(error)));
    };
    if (!db.transaction())
        throw failed(db.lastError());
    Written written;
    {
        QSqlQuery q(db);
        // A statement that cannot be prepared (a locked or damaged file) says why here;
        // executing it anyway would only say the parameters do not match.
        const bool prepared = q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!prepared || !q.exec()) {
            const QSqlError error = q.lastError();
            q.finish();
            db.rollback();
            throw failed(error);
        }
        // An INSERT on a server gives its new id back as a row.
        if (q.isSelect())
            written.id = q.next() ? q.value(0).toLongLong() : 0;
        else if (!m_engine->hasFeature(Engine::Feature::ReturnedIds))
            written.id = q.lastInsertId().toLongLong();
        written.rows = q.numRowsAffected();
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        failCommit(std::move(attempt), written.id, what, error);
    }
    return written;
}

qint64 Table::postInsert()
{
    QStringList columns;
    QVariantList values;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_changed[i]) {
            columns << Schema::quoted(m_fields[i]->fieldName());
            values << m_values[i];
        }
    }
    stampPost(columns, values, {});
    const QString sql
        = (columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(sqlTable())
                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(sqlTable(), columns.join(QLatin1Char(',')),
                                       rowIdList(int(columns.size()))))
        + m_engine->returningId(*m_def);
    return write(sql, values, QStringLiteral("Запись в таблицу %1 не сохранена").arg(m_fileName))
        .id;
}

void Table::postUpdate(int round)
{
    QStringList sets;
    QVariantList values;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_changed[i]) {
            sets << Schema::quoted(m_fields[i]->fieldName()) + QStringLiteral("=?");
            values << m_values[i];
        }
    }
    if (sets.isEmpty())
        return;
    stampPost(sets, values, QStringLiteral("=?"));
    const QString version = m_engine->versionColumn();
    QString where = idColumn() + QStringLiteral("=?");
    values << m_ids[m_pos];
    if (!version.isEmpty()) {
        sets << QStringLiteral("%1=%1+1").arg(version);
        // Another station's post since this row was read counted the version up (Edit read
        // it at the latest).
        ensureVersion();
        where += QStringLiteral(" AND %1=?").arg(version);
        values << m_version;
    }
    const Written written
        = write(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(sqlTable(), sets.join(u','), where),
            values, QStringLiteral("Запись в таблицу %1 не сохранена").arg(m_fileName));
    if (!version.isEmpty() && written.rows == 0) {
        // Only the fields changed here are written: over another station's post where it left
        // them alone (refused otherwise), against the version stored now.
        mergeWithStored(round);
        postUpdate(round + 1);
    }
}

void Table::Cancel()
{
    checkActive();
    m_held = false;
    if (m_state == State::Browse)
        return;
    const bool wasInsert = m_state == State::Insert;
    m_state = State::Browse;
    discardRow();
    emit afterCancel();
    // Dropping a new row brings the row it stood on back.
    if (wasInsert)
        emit afterScroll();
    if (m_refreshPending && m_state == State::Browse)
        refreshRows();
}

void Table::Delete()
{
    checkActive();
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    if (m_ids.empty())
        throw TableError(QStringLiteral("Таблица %1 пуста: удалять нечего").arg(m_fileName));
    checkWritable();
    m_state = State::Browse;
    const qint64 deleted = m_ids[m_pos];
    write(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(sqlTable(), idColumn()), {deleted},
        QStringLiteral("Запись из таблицы %1 не удалена").arg(m_fileName));
    if (m_filter.active)
        std::erase(m_filter.all, m_ids[m_pos]);
    m_ids.erase(m_ids.begin() + m_pos);
    if (m_pos >= int(m_ids.size()))
        m_pos = int(m_ids.size()) - 1;
    m_eof = m_ids.empty();
    discardRow();
    emit rowDeleted(deleted);
    emit afterDelete();
    emit afterScroll();
}

Field* Table::findField(const QString& name)
{
    for (const auto& f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& Table::FieldByName(const QString& name)
{
    checkActive();
    if (Field* f = findField(name))
        return *f;
    throw TableError(
        QStringLiteral("В таблице %1 нет поля %2 (Field '%2' not found)").arg(m_fileName, name));
}

Field& Table::fields(int index)
{
    checkActive();
    if (index < 0 || index >= FieldCount())
        throw TableError(QStringLiteral("В таблице %1 нет поля с номером %2 (List index out of "
                                        "bounds (%2))")
                             .arg(m_fileName)
                             .arg(index));
    return *m_fields[index];
}

void Table::loadValues(int fieldIndex)
{
    // Numbers and dates come together in one read; each text and BLOB only when asked for: a
    // damaged record may hold hundreds of megabytes in any of them.
    const auto alone = [this](size_t i) {
        const FieldType type = m_fields[i]->dataType();
        return isBlobType(type) || type == FieldType::Text || type == FieldType::Memo;
    };
    std::vector<int> wanted;
    if (alone(size_t(fieldIndex))) {
        wanted.push_back(fieldIndex);
    } else {
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (!m_loaded[i] && !alone(i))
                wanted.push_back(int(i));
    }
    QStringList columns;
    for (int i : wanted)
        columns << Schema::quoted(m_fields[i]->fieldName());
    // The row's version comes with the first of its values that is read.
    const bool withVersion = m_version < 0 && !m_engine->versionColumn().isEmpty();
    if (withVersion)
        columns << m_engine->versionColumn();
    const Engine::Statements statements(*m_engine);
    QSqlQuery q(m_engine->database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                  .arg(columns.join(QLatin1Char(',')), sqlTable(), idColumn()));
    q.addBindValue(m_ids[m_pos]);
    if (!q.exec())
        fail(q);
    const bool found = q.next();
    for (size_t k = 0; k < wanted.size(); ++k) {
        m_values[wanted[k]] = found ? q.value(int(k)) : QVariant();
        m_loaded[wanted[k]] = 1;
    }
    if (withVersion && found)
        m_version = q.value(int(wanted.size())).toLongLong();
}

QVariant Table::value(int fieldIndex)
{
    checkActive();
    if (m_state != State::Insert && m_ids.empty())
        return {};
    if (!m_loaded[fieldIndex])
        loadValues(fieldIndex);
    return m_values[fieldIndex];
}

qint64 Table::blobSize(int fieldIndex)
{
    checkActive();
    if (m_state != State::Insert && m_ids.empty())
        return 0;
    if (m_loaded[fieldIndex] || m_state == State::Insert)
        return value(fieldIndex).toByteArray().size();
    ensureVersion();
    const QString column = Schema::quoted(m_fields[fieldIndex]->fieldName());
    const Engine::Statements statements(*m_engine);
    QSqlQuery q(m_engine->database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                  .arg(m_engine->byteLength(column), sqlTable(), idColumn()));
    q.addBindValue(m_ids[m_pos]);
    if (!q.exec())
        fail(q);
    return q.next() ? q.value(0).toLongLong() : 0;
}

void Table::checkEditing(int fieldIndex) const
{
    checkActive();
    if (m_state != State::Edit && m_state != State::Insert)
        throw TableError(QStringLiteral("Запись таблицы %1 не открыта для правки (Dataset not in "
                                        "edit or insert mode)")
                             .arg(m_fileName));
    if (m_fields[fieldIndex]->dataType() == FieldType::AutoInc)
        throw TableError(QStringLiteral("Поле %1 таблицы %2 не изменяется: его номер ставит база")
                             .arg(m_fields[fieldIndex]->fieldName(), m_fileName));
}

void Table::setValue(int fieldIndex, const QVariant& stored)
{
    checkEditing(fieldIndex);
    if (!m_changed[fieldIndex])
        noteBase(fieldIndex);
    m_values[fieldIndex] = stored;
    m_loaded[fieldIndex] = 1;
    m_changed[fieldIndex] = 1;
}

void Table::appendBytes(int fieldIndex, const char* data, qint64 count)
{
    checkEditing(fieldIndex);
    if (!m_changed[fieldIndex])
        noteBase(fieldIndex);
    // Take the array out of the variant so that appending does not copy it each time.
    QByteArray bytes = m_values[fieldIndex].toByteArray();
    m_values[fieldIndex] = QVariant();
    bytes.append(data, count);
    m_values[fieldIndex] = QVariant(bytes);
    m_loaded[fieldIndex] = 1;
    m_changed[fieldIndex] = 1;
}

std::vector<std::vector<QVariant>> Table::readRows(
    int first, int count, const std::vector<int>& fieldIndexes) const
{
    checkActive();
    first = std::max(first, 0);
    count = std::min(count, int(m_ids.size()) - first);
    std::vector<std::vector<QVariant>> rows;
    if (count <= 0)
        return rows;
    QStringList columns(idColumn());
    for (int i : fieldIndexes) {
        if (i < 0 || i >= FieldCount() || isBlobType(m_fields[i]->dataType()))
            throw TableError(QStringLiteral("Поле с номером %2 таблицы %1 нельзя показать в списке")
                                 .arg(m_fileName)
                                 .arg(i));
        const QString column = Schema::quoted(m_fields[i]->fieldName());
        const FieldType type = m_fields[i]->dataType();
        // A grid cell shows one line: texts are read apart, their beginning only, so that a
        // damaged record's huge text is neither loaded nor carried into the grid.
        columns << (type == FieldType::Text || type == FieldType::Memo
                ? m_engine->gridTextColumns(column)
                : column);
    }
    const Engine::Statements statements(*m_engine);
    QSqlQuery q(m_engine->database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %4 IN (%3)")
                  .arg(columns.join(QLatin1Char(',')), sqlTable(), rowIdList(count), idColumn()));
    QHash<qint64, int> slot;
    for (int r = 0; r < count; ++r) {
        q.addBindValue(m_ids[first + r]);
        slot.insert(m_ids[first + r], r);
    }
    if (!q.exec())
        fail(q);
    rows.assign(count, std::vector<QVariant>(fieldIndexes.size()));
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const int r = slot.value(id, -1);
        if (r < 0)
            continue;
        int at = 1;
        for (size_t c = 0; c < fieldIndexes.size(); ++c) {
            const FieldType type = m_fields[fieldIndexes[c]]->dataType();
            if (type != FieldType::Text && type != FieldType::Memo)
                rows[r][c] = q.value(at++);
            else if (q.value(at++).toBool())
                rows[r][c] = storedTextHead(id, fieldIndexes[c], GridTextChars).text, ++at;
            else
                rows[r][c] = q.value(at++);
        }
    }
    return rows;
}

} // namespace orvex
