// What a table does when other stations share its base: the row version a post is checked
// against, a post stored beside another station's or refused with its values kept, other
// stations' changes read in.
#include "store/Engine.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QCryptographicHash>
#include <QSqlQuery>

#include <algorithm>

namespace orvex {

namespace {

QString digest(const QVariant& bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes.toByteArray(), QCryptographicHash::Md5).toHex());
}

// Two stored values of a field alike as the operator sees them (no value and an empty text,
// an integer read as text and as a number).
bool sameValue(FieldType type, const QVariant& a, const QVariant& b)
{
    if (isBlobType(type))
        return a.toByteArray() == b.toByteArray();
    return Field::displayText(type, a) == Field::displayText(type, b);
}

} // namespace

qint64 Table::storedVersion(qint64 id) const
{
    const Engine::Statements statements(*m_engine);
    QSqlQuery q(m_engine->database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                  .arg(m_engine->versionColumn(), sqlTable(), idColumn()));
    q.addBindValue(id);
    if (!q.exec())
        fail(q);
    return q.next() ? q.value(0).toLongLong() : -1;
}

void Table::ensureVersion()
{
    if (m_version >= 0 || m_state == State::Insert || m_pos < 0 || m_ids.empty()
        || m_engine->versionColumn().isEmpty())
        return;
    m_version = storedVersion(m_ids[m_pos]);
}

void Table::noteBase(int fieldIndex)
{
    const auto i = std::size_t(fieldIndex);
    m_baseKnown[i] = 0;
    if (m_state != State::Edit || m_pos < 0 || m_engine->versionColumn().isEmpty())
        return;
    const bool blob = isBlobType(m_fields[i]->dataType());
    if (m_loaded[i]) {
        m_base[i] = blob ? QVariant(digest(m_values[i])) : m_values[i];
        m_baseKnown[i] = 1;
        return;
    }
    // Only a value of the version the post is checked against tells what the other station
    // changed; a BLOB is known by its digest (a photo is not read for that). A server away
    // leaves it unknown: what is typed is never refused for that.
    try {
        ensureVersion();
        const QString column = Schema::quoted(m_fields[i]->fieldName());
        const Engine::Statements statements(*m_engine);
        QSqlQuery q(m_engine->database());
        q.setForwardOnly(true);
        q.prepare(
            QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4=?")
                .arg(m_engine->versionColumn(),
                    blob ? QStringLiteral("md5(coalesce(%1, ''::bytea))").arg(column) : column,
                    sqlTable(), idColumn()));
        q.addBindValue(m_ids[m_pos]);
        if (!q.exec())
            fail(q);
        if (m_version >= 0 && q.next() && q.value(0).toLongLong() == m_version) {
            m_base[i] = q.value(1);
            m_baseKnown[i] = 1;
        }
    } catch (const TableError&) {
    }
}

void Table::noteShown(int fieldIndex, const QVariant& stored)
{
    checkActive();
    const auto i = std::size_t(fieldIndex);
    if (fieldIndex < 0 || i >= m_fields.size() || m_state != State::Edit || m_changed[i]
        || m_loaded[i] || isBlobType(m_fields[i]->dataType()))
        return;
    m_values[i] = stored;
    m_loaded[i] = 1;
}

QString Table::tableWords() const
{
    static const std::pair<const char*, const char*> words[] = {{"ot_klient", "клиентов"},
        {"ot_etalon", "эталонов"}, {"ot_car", "автомобилей"}, {"ot_inj", "форсунок"},
        {"ot_comment", "комментариев"}, {"ot_orvex", "настроек программы"}, {"ot_norms", "норм"}};
    if (m_def)
        for (auto [table, text] : words)
            if (m_def->sqlName == QLatin1String(table))
                return QString::fromUtf8(text);
    return m_fileName;
}

QString Table::recordName() const
{
    QStringList parts;
    for (const QString& name : {QStringLiteral("NrAvto"), QStringLiteral("Injector"),
             QStringLiteral("Car"), QStringLiteral("Date"), m_def ? m_def->keyField : QString()}) {
        if (name.isEmpty()
            || (name == QLatin1String("Injector") && m_def->sqlName != QLatin1String("ot_etalon")))
            continue;
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (m_fields[i]->fieldName() == name && m_loaded[i])
                if (const QString text = Field::displayText(m_fields[i]->dataType(), m_values[i])
                                             .simplified()
                                             .left(60);
                    !text.isEmpty() && !parts.contains(text))
                    parts << text;
    }
    if (!parts.isEmpty())
        return QStringLiteral("«%1»").arg(parts.join(QStringLiteral(", ")));
    return m_pos >= 0 && m_pos < int(m_ids.size()) ? QStringLiteral("№ %1").arg(m_ids[m_pos])
                                                   : QString();
}

QString Table::recordTitle()
{
    if (!isActive() || (m_state != State::Insert && m_ids.empty()))
        return {};
    QStringList names;
    if (m_def->order == RecordOrder::Key)
        names << m_def->keyField;
    else if (m_def->sqlName == QLatin1String("ot_klient"))
        names << QStringLiteral("NrAvto") << QStringLiteral("Car") << QStringLiteral("Date");
    else if (m_def->sqlName == QLatin1String("ot_etalon"))
        names << QStringLiteral("Injector") << QStringLiteral("Car") << QStringLiteral("Date");
    QStringList parts;
    for (const QString& name : names)
        if (Field* f = findField(name))
            if (const QString text
                = Field::displayText(f->dataType(), value(f->index())).simplified().left(60);
                !text.isEmpty())
                parts << text;
    return parts.join(QStringLiteral(", "));
}

void Table::mergeWithStored(int attempt)
{
    const qint64 id = m_ids[m_pos];
    std::vector<int> changed;
    QStringList columns(m_engine->versionColumn());
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_changed[i]) {
            changed.push_back(int(i));
            columns << Schema::quoted(m_fields[i]->fieldName());
        }
    std::vector<KeptField> fields;
    bool found = false;
    bool clash = false;
    qint64 now = -1;
    {
        const Engine::Statements statements(*m_engine);
        QSqlQuery q(m_engine->database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                      .arg(columns.join(u','), sqlTable(), idColumn()));
        q.addBindValue(id);
        if (!q.exec())
            fail(q);
        found = q.next();
        if (found)
            now = q.value(0).toLongLong();
        for (size_t k = 0; k < changed.size(); ++k) {
            const auto i = std::size_t(changed[k]);
            const FieldType type = m_fields[i]->dataType();
            KeptField f {
                m_fields[i]->fieldName(), m_values[i], found ? q.value(int(k) + 1) : QVariant()};
            // Changed here only, or to the same value there: nothing to choose.
            const bool leftAlone = m_baseKnown[i]
                && (isBlobType(type) ? m_base[i].toString() == digest(f.theirs)
                                     : sameValue(type, m_base[i], f.theirs));
            f.clash = found && !sameValue(type, f.mine, f.theirs) && !leftAlone;
            if (m_baseKnown[i] && !isBlobType(type)) {
                f.base = m_base[i];
                f.baseKnown = true;
            }
            clash = clash || f.clash;
            fields.push_back(std::move(f));
        }
    }
    if (!found)
        refuseStale(true, std::move(fields), -1);
    // Every round means another station posted in between; a row that busy is left to the
    // operator.
    if (clash || attempt >= 4)
        refuseStale(false, std::move(fields), now);
    m_version = now;
    m_storedOverOthers = true;
}

void Table::refuseStale(bool deleted, std::vector<KeptField> fields, qint64 version)
{
    const QString record = recordTitle();
    const qint64 id = m_ids[m_pos];
    std::vector<std::pair<QString, QVariant>> kept;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_changed[i])
            kept.emplace_back(m_fields[i]->fieldName(), m_values[i]);
    m_kept = kept;
    m_keptFields = std::move(fields);
    m_keptDeleted = deleted;
    m_keptRow = id;
    m_storedOverOthers = false;
    m_keptVersion = version;
    m_state = State::Browse;
    m_held = false;
    if (deleted) {
        if (m_filter.active)
            std::erase(m_filter.all, id);
        m_ids.erase(m_ids.begin() + m_pos);
        m_pos = std::min(m_pos, int(m_ids.size()) - 1);
        m_eof = m_ids.empty();
    }
    discardRow();
    const bool settings = m_def->sqlName == QLatin1String("ot_orvex");
    const QString what = settings
        ? QStringLiteral("Настройки программы %1 на другой станции, пока "
                         "их правили здесь")
              .arg(deleted ? QStringLiteral("удалены") : QStringLiteral("изменены"))
        : QStringLiteral("Запись %1в таблице %2 %3 на другой станции, "
                         "пока ее правили здесь")
              .arg(record.isEmpty() ? QString() : QStringLiteral("«%1» ").arg(record), tableWords(),
                  deleted ? QStringLiteral("удалена") : QStringLiteral("изменена"));
    m_conflictText = what
        + (deleted ? QStringLiteral(": ничего не сохранено. Записи больше нет.")
                   : QStringLiteral(": ничего не сохранено, ничего не перезаписано. Запись "
                                    "перечитана."));
    // The views show the row as it is stored now.
    emit afterCancel();
    emit afterScroll();
    emit postRefused();
    throw TableConflict(m_conflictText, std::move(kept), deleted, m_conflictsAsked);
}

void Table::reapplyKept(const std::vector<std::pair<QString, QVariant>>& chosen)
{
    checkActive();
    if (m_kept.empty())
        return;
    const auto kept = std::exchange(m_kept, {});
    const auto fields = std::exchange(m_keptFields, {});
    bool deleted = m_keptDeleted;
    // Another station's change may have moved the rows meanwhile.
    if (!deleted && rowId() != m_keptRow && !locate(m_keptRow)) {
        deleted = storedVersion(m_keptRow) < 0;
        if (!deleted) {
            clearRowFilter(FilterExit::KeepRow);
            deleted = !locate(m_keptRow);
        }
    }
    if (deleted)
        Insert();
    else
        Edit();
    if (!deleted && m_keptVersion >= 0)
        m_version = m_keptVersion;
    for (const auto& [name, typed] : kept) {
        Field* f = findField(name);
        if (!f)
            continue;
        const auto i = std::size_t(f->index());
        QVariant value = typed;
        for (const auto& [field, choice] : chosen)
            if (field == name)
                value = choice;
        const auto there = std::find_if(
            fields.begin(), fields.end(), [&](const KeptField& k) { return k.field == name; });
        if (!deleted && there != fields.end()) {
            // Left as the other station stored it: not written at all.
            if (sameValue(f->dataType(), value, there->theirs))
                continue;
            setValue(int(i), value);
            // What the operator saw there when he chose is what a later post is checked by.
            m_base[i] = isBlobType(f->dataType()) ? QVariant(digest(there->theirs)) : there->theirs;
            m_baseKnown[i] = 1;
            continue;
        }
        setValue(int(i), value);
    }
    // The views show what the next post stores.
    emit afterScroll();
}

void Table::dropKept()
{
    m_kept.clear();
    m_keptFields.clear();
}

void Table::othersChanged(const std::vector<qint64>& rows)
{
    if (!isActive())
        return;
    if (rows.empty())
        m_pendingWhole = true;
    else
        m_pendingRows.insert(m_pendingRows.end(), rows.begin(), rows.end());
    // An edit in progress is left alone; its rows are read again when it ends.
    if (m_state != State::Browse || m_held || m_viewEditing) {
        m_refreshPending = true;
        return;
    }
    refreshRows();
}

void Table::setViewEditing(bool editing)
{
    m_viewEditing = editing;
    if (!editing && m_refreshPending && isActive() && m_state == State::Browse && !m_held)
        refreshRows();
}

bool Table::refreshNamedRows(const std::vector<qint64>& rows)
{
    // Lists in key order are short and sorted here: read whole. So are changes of many rows.
    constexpr size_t MostNamed = 1000;
    std::vector<qint64>& all = m_filter.active ? m_filter.all : m_ids;
    if (m_def->order == RecordOrder::Key || rows.size() > MostNamed
        || !std::is_sorted(all.begin(), all.end()))
        return false;
    const Engine::Statements statements(*m_engine);
    QSqlQuery q(m_engine->database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3)")
                  .arg(idColumn(), sqlTable(), placeholders(int(rows.size()))));
    for (qint64 id : rows)
        q.addBindValue(id);
    if (!q.exec())
        fail(q);
    std::vector<qint64> stored;
    while (q.next())
        stored.push_back(q.value(0).toLongLong());
    std::sort(stored.begin(), stored.end());
    const auto erase = [](std::vector<qint64>& list, qint64 id) {
        const auto at = std::lower_bound(list.begin(), list.end(), id);
        if (at != list.end() && *at == id)
            list.erase(at);
    };
    for (qint64 id : rows) {
        const auto at = std::lower_bound(all.begin(), all.end(), id);
        const bool listed = at != all.end() && *at == id;
        if (std::binary_search(stored.begin(), stored.end(), id)) {
            // A new row joins the whole list; a filtered list takes what its search finds.
            if (!listed)
                all.insert(at, id);
        } else if (listed) {
            all.erase(at);
            if (m_filter.active)
                erase(m_ids, id);
        }
    }
    return true;
}

void Table::refreshRows()
{
    // Held back during an edit, the current row may have changed there meanwhile: a row the
    // edit's end left unread is read anew by every view.
    const bool held = std::exchange(m_refreshPending, false);
    const bool whole = std::exchange(m_pendingWhole, false);
    std::vector<qint64> rows = std::exchange(m_pendingRows, {});
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const qint64 current = m_pos >= 0 ? m_ids[m_pos] : -1;
    bool moved = false;
    bool changed = false;
    bool named = false;
    try {
        named = !whole && !rows.empty() && refreshNamedRows(rows);
        if (!named)
            loadIds();
        const auto it = std::find(m_ids.begin(), m_ids.end(), current);
        moved = it == m_ids.end();
        m_pos = !moved ? int(it - m_ids.begin())
                       : std::clamp(m_pos, m_ids.empty() ? -1 : 0, int(m_ids.size()) - 1);
        m_eof = m_ids.empty();
        // The row as read is kept, with its version, while nobody changed it: a post is
        // checked against what the views show. Nothing of a row without a version was read.
        // Notices that name their rows tell whether it was among them.
        const bool told = !named || std::binary_search(rows.begin(), rows.end(), current);
        changed = !moved && told
            && (m_version >= 0 ? storedVersion(current) != m_version : held && current >= 0);
    } catch (const TableError& e) {
        m_session.reportError(e.message());
        return;
    }
    if (moved || changed)
        discardRow();
    if (named)
        emit othersChangedRows(rows);
    else
        ++m_readStamp;
    emit afterRefresh();
    // Every view of the current record follows it.
    if (moved || changed)
        emit afterScroll();
}

} // namespace orvex
