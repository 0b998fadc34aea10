// What a table does when other stations share its base: the row version a post is checked
// against, a post refused and its values kept, other stations' changes read in.
#include "Engine.h"
#include "Field.h"
#include "Session.h"
#include "Table.h"
#include "TableError.h"

#include <QSqlQuery>

#include <algorithm>

namespace orvex {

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

QString Table::recordName() const
{
    // The field the operator knows a record by.
    const QString name = m_def->order == RecordOrder::Key ? m_def->keyField
        : m_def->sqlName == QLatin1String("ot_klient")    ? QStringLiteral("NrAvto")
        : m_def->sqlName == QLatin1String("ot_etalon")    ? QStringLiteral("Injector")
                                                          : QString();
    QString text;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!name.isEmpty() && m_fields[i]->fieldName() == name && m_loaded[i])
            text = m_values[i].toString().left(60);
    return text.isEmpty() ? QStringLiteral("№ %1").arg(m_pos + 1)
                          : QStringLiteral("«%1» (№ %2)").arg(text).arg(m_pos + 1);
}

void Table::refuseStale(bool deleted)
{
    const QString record = recordName();
    std::vector<std::pair<QString, QVariant>> kept;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_changed[i])
            kept.emplace_back(m_fields[i]->fieldName(), m_values[i]);
    m_kept = kept;
    m_keptDeleted = deleted;
    m_state = State::Browse;
    m_held = false;
    if (deleted) {
        m_ids.erase(m_ids.begin() + m_pos);
        m_pos = std::min(m_pos, int(m_ids.size()) - 1);
        m_eof = m_ids.empty();
    }
    discardRow();
    // The views show the row as it is stored now.
    emit afterCancel();
    emit afterScroll();
    emit postRefused();
    throw TableConflict(
        QStringLiteral("Запись %1 таблицы %2 %3 на другой станции, пока ее правили здесь: "
                       "изменения не сохранены, ничего не перезаписано.\n%4 Введенные значения "
                       "сохранены, их можно применить снова.")
            .arg(record, m_fileName,
                deleted ? QStringLiteral("удалена") : QStringLiteral("изменена"),
                deleted ? QStringLiteral("Записи больше нет.")
                        : QStringLiteral("Запись перечитана.")),
        std::move(kept), deleted);
}

void Table::reapplyKept()
{
    checkActive();
    if (m_kept.empty())
        return;
    const auto kept = std::exchange(m_kept, {});
    if (m_keptDeleted)
        Insert();
    else
        Edit();
    for (const auto& [name, value] : kept)
        if (Field* f = findField(name))
            setValue(f->index(), value);
}

void Table::othersChanged()
{
    if (!isActive())
        return;
    // An edit in progress is left alone; its rows are read again when it ends.
    if (m_state != State::Browse || m_held) {
        m_refreshPending = true;
        return;
    }
    refreshRows();
}

void Table::refreshRows()
{
    m_refreshPending = false;
    const qint64 current = m_pos >= 0 ? m_ids[m_pos] : -1;
    const qint64 version = m_version;
    bool moved = false;
    try {
        loadIds();
        const auto it = std::find(m_ids.begin(), m_ids.end(), current);
        moved = it == m_ids.end();
        m_pos = !moved ? int(it - m_ids.begin())
                       : std::clamp(m_pos, m_ids.empty() ? -1 : 0, int(m_ids.size()) - 1);
        m_eof = m_ids.empty();
        moved = moved || (version >= 0 && storedVersion(current) != version);
    } catch (const TableError& e) {
        m_session.reportError(e.message());
        return;
    }
    discardRow();
    ++m_readStamp;
    emit afterRefresh();
    if (moved)
        emit afterScroll();
}

} // namespace orvex
