#include "store/Engine.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QDir>

#include <algorithm>

namespace orvex {

namespace {

Table::TextPrefix cutText(const QString& all, qsizetype maxChars)
{
    Table::TextPrefix p;
    p.cut = all.size() > maxChars;
    p.text = p.cut ? all.left(maxChars) : all;
    return p;
}

} // namespace

Table::TextPrefix Table::textPrefix(int fieldIndex, qsizetype maxChars)
{
    checkActive();
    if (fieldIndex < 0 || fieldIndex >= FieldCount())
        throw TableError(QStringLiteral("%1: нет поля номер %2").arg(m_fileName).arg(fieldIndex));
    if (m_state != State::Insert && m_ids.empty())
        return {};
    // An edited or new row, or a value read before: it is in memory already.
    if (m_state == State::Insert || m_loaded[std::size_t(fieldIndex)])
        return cutText(value(fieldIndex).toString(), maxChars);
    ensureVersion();
    TextPrefix p = storedTextHead(m_ids[m_pos], fieldIndex, maxChars);
    if (p.storedBytes < 0) // no text nor bytes (no value, a number): small, read as usual
        return cutText(value(fieldIndex).toString(), maxChars);
    // A whole text is what the views show of the row: what an edit is later weighed against
    // on a shared base.
    const FieldType type = m_fields[std::size_t(fieldIndex)]->dataType();
    if (!p.cut && (type == FieldType::Text || type == FieldType::Memo)) {
        m_values[std::size_t(fieldIndex)] = p.text;
        m_loaded[std::size_t(fieldIndex)] = 1;
    }
    return p;
}

Table::TextPrefix Table::storedTextHead(qint64 rowId, int fieldIndex, qsizetype maxChars) const
{
    Engine::Opened opened;
    opened.sqlTable = m_alias;
    opened.handle = m_handle;
    const Engine::Statements statements(*m_engine);
    return m_engine->textHead(opened, *m_def, m_fields[std::size_t(fieldIndex)]->fieldName(), rowId,
        maxChars, filePath());
}

} // namespace orvex
