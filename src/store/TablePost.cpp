// Storing and deleting the current row of Table's cursor, each in one transaction.
#include "store/Engine.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <exception>

namespace orvex {

namespace {

// Over this, a value goes to an engine that can take it so as its own parameter: a driver that
// writes values into the statement's text would cost several times its size.
constexpr qsizetype DirectValueBytes = 1 << 20;

bool largeValues(const QVariantList& values)
{
    return std::any_of(values.begin(), values.end(), [](const QVariant& v) {
        if (v.typeId() == QMetaType::QString)
            return v.toString().size() * 2 > DirectValueBytes;
        return v.typeId() == QMetaType::QByteArray && v.toByteArray().size() > DirectValueBytes;
    });
}

} // namespace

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
    if (const auto direct
        = largeValues(values) && m_engine->hasFeature(Engine::Feature::DirectValues)
            ? m_engine->executeDirect(sql, values)
            : std::nullopt) {
        if (!direct->ok) {
            db.rollback();
            throw failed(direct->error);
        }
        written.id = direct->firstValue; // RETURNING's id; none from an UPDATE
        written.rows = direct->rows;
    } else {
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
                                       placeholders(int(columns.size()))))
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

} // namespace orvex
