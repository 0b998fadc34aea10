// A post whose COMMIT the server took but never answered (the link broke in between): the
// server may have stored it. The next post asks before writing, so that the operator's second
// ✓ neither stores a new record twice nor finds its own stored change "changed on another
// station".
#include "store/Engine.h"
#include "store/Field.h"
#include "store/ServerSchema.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QSqlQuery>
#include <QUuid>

#include <algorithm>

namespace orvex {

void Table::stampPost(QStringList& columns, QVariantList& values, const QString& placeholder)
{
    m_attempt = {};
    if (!m_engine->hasFeature(Engine::Feature::UnansweredCommits))
        return;
    m_attempt.inserting = m_state == State::Insert;
    m_attempt.rowId = m_attempt.inserting ? 0 : m_ids[m_pos];
    m_attempt.values = m_values;
    m_attempt.sent = m_changed;
    if (m_tokenColumn.isEmpty())
        return;
    m_attempt.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    columns << m_tokenColumn + placeholder;
    values << m_attempt.token;
}

void Table::failCommit(
    PostAttempt attempt, qint64 insertedId, const QString& what, const QSqlError& error)
{
    const QString why = errorText(error);
    // Without an answer of the server's own (its error code) the commit may have been done; a
    // server that answered the COMMIT with an error rolled it back.
    const QString code = error.nativeErrorCode();
    const bool open = m_engine->hasFeature(Engine::Feature::UnansweredCommits)
        && (code.isEmpty() || code.startsWith(QLatin1String("08"))
            || code.startsWith(QLatin1String("57P")) || !m_engine->database().isOpen());
    if (!open)
        throw TableError(QStringLiteral("%1: %2").arg(what, why));
    // A new row is known by its id (ids are never given twice), a change by its token.
    if (attempt.inserting)
        attempt.rowId = insertedId;
    if (attempt.values.empty() || attempt.rowId == 0
        || (!attempt.inserting && attempt.token.isEmpty()))
        throw CommitUnanswered(QStringLiteral("Таблица %1: сервер не ответил на фиксацию: "
                                              "проверьте, сохранены ли записи (%2)")
                                   .arg(tableWords(), why),
            m_fileName);
    attempt.version = attempt.inserting ? ServerSchema::FirstVersion : m_version + 1;
    m_unanswered = std::move(attempt);
    throw CommitUnanswered(QStringLiteral("Сохранение записи в таблицу %1 не подтверждено: %2\n"
                                          "Сохранена ли она, неизвестно: сервер не ответил на "
                                          "фиксацию. Это будет проверено при следующем "
                                          "сохранении, когда связь вернется; повторное "
                                          "сохранение ее не задвоит.")
                               .arg(tableWords(), why),
        m_fileName);
}

void Table::resumeUnanswered()
{
    if (!m_unanswered)
        return;
    PostAttempt lost = std::move(*m_unanswered);
    m_unanswered.reset();
    const bool inserting = m_state == State::Insert;
    if (lost.inserting != inserting || (!inserting && (m_pos < 0 || m_ids[m_pos] != lost.rowId)))
        return;
    bool stored = false;
    {
        const Engine::Statements statements(*m_engine);
        QSqlQuery q(m_engine->database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2=?").arg(sqlTable(), idColumn())
            + (lost.token.isEmpty() ? QString() : QStringLiteral(" AND %1=?").arg(m_tokenColumn)));
        q.addBindValue(lost.rowId);
        if (!lost.token.isEmpty())
            q.addBindValue(lost.token);
        if (!q.exec()) {
            // Still unknown: asked again at the next post.
            m_unanswered = std::move(lost);
            fail(q);
        }
        stored = q.next();
    }
    if (!stored)
        return; // the server rolled it back: posted as usual
    // What was typed after the lost post is what is left to store; on the stored row, checked
    // against the version that post gave it.
    bool more = false;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_changed[i] && lost.sent[i] && lost.values[i] == m_values[i])
            m_changed[i] = 0;
        more = more || m_changed[i];
    }
    m_version = lost.version;
    if (inserting) {
        const qint64 id = lost.rowId;
        if (std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end()) {
            // In the cursor already.
        } else if (m_def->order == RecordOrder::Added) {
            const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id) - m_ids.begin();
            m_ids.insert(m_ids.begin() + at, id);
        } else {
            loadIds();
            if (std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end())
                m_ids.push_back(id);
        }
        m_pos = int(std::find(m_ids.begin(), m_ids.end(), id) - m_ids.begin());
        m_eof = false;
        admitToFilter(id);
        m_state = State::Edit;
    }
    m_session.reportNotice(
        QStringLiteral("Запись %1 в таблице %2 уже была сохранена на сервере до обрыва связи: "
                       "ответ сервера не дошел. Второй раз она не записана%3.")
            .arg(recordName(), tableWords(),
                more ? QStringLiteral("; изменения, внесенные после этого, сохраняются в ней")
                     : QString()));
}

} // namespace orvex
