/*
 * Keeps a cursor as a list of row ids (m_ids), an index into it (m_pos) and the field values of
 * one row. Open gets the engine from the session, builds the fields and has loadIds fill the list.
 * Moves, FindKey and Insert go through checkBrowseMode first, which posts or drops what the row
 * holds, and discardRow then empties the per-field vectors for the row that follows. readRows
 * serves views with several rows at once and leaves the cursor where it is. Queries that fail here
 * end in fail(), which throws a TableError naming the table.
 */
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

// A count of 3 gives "?,?,?"; 0 gives an empty string, which readRows avoids by returning before
// it builds its list.
QString Table::placeholders(int count)
{
    QString s;
    s.reserve(count * 2);
    for (int i = 0; i < count; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

Table::Table(Session& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

Table::~Table()
{
    // A destructor is noexcept: a TableError from Close() that left it would end the program.
    try {
        Close();
    } catch (const TableError&) {
        // The session may already be gone; nothing is left to release then.
    }
}

void Table::setDatabaseName(const QString& location)
{
    if (isActive())
        throw TableError(QStringLiteral("Таблица %1 открыта: папку меняют только у закрытой "
                                        "(Cannot perform this operation on an open table)")
                             .arg(m_fileName));
    m_location = location;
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
    // On a server this is a description, not a path that can be opened; a name the schema does not
    // know is shown as it was given.
    if (BaseLocation::isServer(m_location)) {
        const TableDef* def = Schema::forFile(m_fileName);
        return QStringLiteral("%1, таблица %2")
            .arg(BaseLocation::shown(m_location), def ? def->sqlName : m_fileName);
    }
    return QDir::cleanPath(m_location + QLatin1Char('/') + m_fileName);
}

QSqlDatabase Table::database() const
{
    // m_engine is null while the table is closed, so the check comes before its use.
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
    // Key order gives the quoted key column, which loadIds also reads as its sorting text; other
    // tables go by row id. m_def must be set, so Open assigns it before it calls loadIds.
    return m_def->order == RecordOrder::Key ? Schema::quoted(m_def->keyField) : idColumn();
}

QString Table::errorText(const QSqlError& error) const
{
    // Without an engine there is nobody to translate the error, and the driver's own text is
    // given.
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
    // Emptied so that a reason left by an earlier Open is not taken for this one's.
    m_refusal.clear();
    Engine& engine = m_session.engineFor(m_location);
    const Engine::Statements statements(engine);
    const Engine::Opened opened = engine.open(*def, filePath(), m_openReadOnly, &m_refusal);
    // From here on the engine holds an opened table, so whatever fails below must close it again
    // before the exception goes on.
    try {
        std::vector<const FieldDef*> columns;
        for (const QString& name : opened.columns) {
            const FieldDef* f = def->field(name);
            if (!f)
                throw TableError(QStringLiteral("В таблице %2 неизвестное поле %1")
                                     .arg(name, QDir::toNativeSeparators(filePath())));
            columns.push_back(f);
        }
        // The fields in the description's order, whatever the file's order of columns.
        std::stable_sort(columns.begin(), columns.end(),
            [](const FieldDef* a, const FieldDef* b) { return a < b; }); // into def->fields
        // Set before loadIds, which builds its SQL from these members. m_state changes only after
        // the try block, so isActive() stays false if the reading fails.
        m_def = def;
        m_engine = &engine;
        m_alias = opened.sqlTable;
        m_handle = opened.handle;
        m_readOnly = opened.readOnly;
        m_tokenColumn = opened.postToken;
        // The size is read before push_back adds the field, so the indexes run 0, 1, 2 and match
        // the places in m_values.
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
    // Sizes the per-field vectors to the fields just built; reading or editing a row relies on it.
    discardRow();
    // Other stations' posts and deletes, told by the engine; back from an outage, the rows are
    // read again: other stations went on meanwhile.
    if (engine.hasFeature(Engine::Feature::ChangeNotices)) {
        // The engine reports changes for its other tables too; the tag picks out this one's.
        m_notification = connect(&engine, &Engine::othersChanged, this,
            [this, tag = engine.changeTag(*def)](
                const QString& changed, const std::vector<qint64>& rows) {
                if (changed == tag)
                    othersChanged(rows);
            });
        // The empty list means that any row may have changed.
        m_restored = connect(&engine, &Engine::restored, this, [this] { othersChanged({}); });
    }
    // Raised before the signals, so that their handlers already see the new stamp.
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
    // Both connections go before the rows and fields do, so that no notice reaches a half-closed
    // table.
    disconnect(m_restored);
    m_refreshPending = false;
    m_pendingRows.clear();
    m_pendingWhole = false;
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
    // The engine needs the alias and the handle back to close the table; exchange empties the
    // members in the same step.
    opened.sqlTable = std::exchange(m_alias, {});
    opened.handle = std::exchange(m_handle, {});
    Engine* engine = std::exchange(m_engine, nullptr);
    m_readOnly.clear();
    m_tokenColumn.clear();
    m_def = nullptr;
    // A session closed first has ended its server connections with it.
    if (m_session.holds(engine))
        engine->close(opened);
    // Sent last: a handler finds the table inactive.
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
    // Each result is walked once from start to end, so the driver need not keep the rows already
    // passed.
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
    // Built once and used by all tables. Numeric mode puts "2" before "10", which a comparison by
    // characters would not.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        // Keys the collator holds equal, such as "ВАЗ" and "Ваз", fall back to character codes:
        // "ВАЗ" comes first whatever order the rows were read in.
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
    // An empty list needs no case of its own: m_pos is -1 there, which gives 0.
    return m_state == State::Insert ? 0 : m_pos + 1;
}

// Forgets all that was read or typed of the current row, without storing it. Version -1 and the
// cleared flags mean "not read yet". State and position are left to the caller.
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
    // Comes first, so that only what was typed before the mark can be posted below, not the values
    // a command left behind.
    if (m_held)
        dropHeld();
    if (m_state == State::Edit || m_state == State::Insert) {
        if (modified()) {
            // An exception from Post goes through to the caller, whose move or insert is then not
            // made.
            Post();
        } else {
            const bool inserting = m_state == State::Insert;
            // Back to Browse before the signal, so that a handler does not find the dropped row
            // still in edit state.
            m_state = State::Browse;
            discardRow();
            // An untouched new row is dropped like a Cancel: grids lose that row.
            if (inserting)
                emit afterCancel();
        }
    }
}

// The caller has left the old row through checkBrowseMode and checked `pos` against m_ids; values
// not posted by then are lost here.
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
    // Insert leaves m_pos on the row it started from, so going to that row while inserting is a
    // real move.
    if (recNo - 1 == m_pos && m_state != State::Insert)
        return;
    checkBrowseMode();
    // Leaving the row may have posted it and run handlers that changed the list, so the range is
    // tested again.
    if (recNo > int(m_ids.size()))
        return;
    moveTo(recNo - 1);
}

void Table::First()
{
    checkActive();
    checkBrowseMode();
    // Unlike setRecNo, this reads the row anew and sends afterScroll even when the cursor is on
    // the first row already.
    m_pos = m_ids.empty() ? -1 : 0;
    m_eof = m_ids.empty();
    discardRow();
    emit afterScroll();
}

void Table::Next()
{
    checkActive();
    checkBrowseMode();
    // On the last row the cursor stays and only m_eof is set, without afterScroll: with 3 rows and
    // m_pos 2, 3 < 3 fails. An empty list ends here too, as 0 < 0 fails.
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
    // The row is left before the search, so an edit is posted even when the key is then not found.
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
    // Ends the read before moveTo sends afterScroll, whose handlers may run statements of their
    // own.
    q.finish();
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    // The table can hold a key the cursor's list lacks: a row outside the filter, or one stored
    // after the list was read.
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
    // No look-up goes before it: a key already there shows as 0 rows written, which gives false
    // and is no failure.
    const bool stored
        = write(m_engine->insertKeyStatement(sqlTable(), Schema::quoted(m_def->keyField)), {value},
              QStringLiteral("Запись в таблицу %1 не сохранена").arg(m_fileName))
              .rows
        > 0;
    // The rows another writer added come into the cursor with this one.
    loadIds();
    // Comes after loadIds because FindKey looks for the row id in m_ids, where a new row was
    // missing until then.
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
    // Checked before the row is left, so a refused insert does not disturb it.
    checkWritable();
    checkBrowseMode();
    m_state = State::Insert;
    discardRow();
    // A new row has no stored values to fetch: its nulls are marked as read, so that asking for a
    // field does not go to the database.
    std::fill(m_loaded.begin(), m_loaded.end(), 1);
    emit afterInsert();
    emit afterScroll();
}

void Table::Edit()
{
    checkActive();
    // Dropping comes before the state test: a row marked in Edit or Insert returns to that state
    // and the call ends below, while one marked in Browse is cancelled and starts a new edit.
    if (m_held)
        dropHeld();
    if (m_state != State::Browse)
        return;
    checkWritable();
    if (m_ids.empty()) {
        // With no row to edit, a new one is begun, and afterInsert is sent instead of afterEdit.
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
    // The state is saved with the values: dropHeld tells by it whether an edit was open before the
    // command.
    m_mark = {m_state, m_values, m_loaded, m_changed};
}

void Table::holdUnposted()
{
    checkActive();
    // A row that is only browsed has nothing to hold, so the call does nothing there.
    if (m_state == State::Edit || m_state == State::Insert)
        m_held = true;
}

void Table::dropHeld()
{
    m_held = false;
    // No edit was open at the mark, so the whole edit goes. Otherwise only later changes do: with
    // two fields typed and a third assigned by the command, the two stay and the third returns to
    // what it was.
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

std::vector<std::vector<QVariant>> Table::readRows(
    int first, int count, const std::vector<int>& fieldIndexes) const
{
    checkActive();
    first = std::max(first, 0);
    // Cut to the end of the list: first 8 and count 5 on 10 rows read 2. A `first` past the end
    // makes it negative, and the result is empty.
    count = std::min(count, int(m_ids.size()) - first);
    std::vector<std::vector<QVariant>> rows;
    if (count <= 0)
        return rows;
    // The id is always column 0, since the rows found must be matched to their positions below.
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
    q.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %4 IN (%3)")
            .arg(columns.join(QLatin1Char(',')), sqlTable(), placeholders(count), idColumn()));
    // IN returns rows in no promised order, so each id is mapped to its place: ids 7 and 3 go to
    // slots 0 and 1 even if 3 is read first.
    QHash<qint64, int> slot;
    for (int r = 0; r < count; ++r) {
        q.addBindValue(m_ids[first + r]);
        slot.insert(m_ids[first + r], r);
    }
    if (!q.exec())
        fail(q);
    // Filled with nulls beforehand: a row deleted since the list was read leaves an empty line,
    // and those after it keep their positions.
    rows.assign(count, std::vector<QVariant>(fieldIndexes.size()));
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const int r = slot.value(id, -1);
        if (r < 0)
            continue;
        // Counts result columns, not fields, as a text takes two: a flag and a value. For a
        // number, a text and a date, the number is column 1, the text 2 and 3, the date 4.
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
