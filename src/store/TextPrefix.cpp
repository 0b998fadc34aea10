#include "Field.h"
#include "Session.h"
#include "Table.h"
#include "TableError.h"

#include <QDir>
#include <QSqlDriver>

#include <algorithm>
#include <sqlite3.h>

namespace orvex {

namespace {

Table::TextPrefix cutText(const QString& all, qsizetype maxChars)
{
    Table::TextPrefix p;
    p.cut = all.size() > maxChars;
    p.text = p.cut ? all.left(maxChars) : all;
    return p;
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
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
    TextPrefix p = storedTextHead(m_ids[m_pos], fieldIndex, maxChars);
    if (p.storedBytes < 0) // no text nor bytes (no value, a number): small, read as usual
        return cutText(value(fieldIndex).toString(), maxChars);
    return p;
}

Table::TextPrefix Table::storedTextHead(qint64 rowId, int fieldIndex, qsizetype maxChars) const
{
    sqlite3* db = handleOf(m_session.database());
    sqlite3_blob* blob = nullptr;
    // Incremental reading: only the first pages of the value are touched, whatever its size.
    const int opened = db
        ? sqlite3_blob_open(db, m_alias.toUtf8().constData(), m_def->sqlName.toUtf8().constData(),
            m_fields[std::size_t(fieldIndex)]->fieldName().toUtf8().constData(), rowId, 0, &blob)
        : SQLITE_ERROR;
    if (opened != SQLITE_OK) {
        sqlite3_blob_close(blob);
        TextPrefix none;
        none.storedBytes = -1;
        return none;
    }
    const int bytes = sqlite3_blob_bytes(blob);
    // UTF-8 takes at most four bytes a character.
    const int wanted = int(std::min<qint64>(bytes, qint64(maxChars) * 4 + 4));
    QByteArray head(wanted, Qt::Uninitialized);
    const int read = sqlite3_blob_read(blob, head.data(), wanted, 0);
    sqlite3_blob_close(blob);
    if (read != SQLITE_OK)
        throw TableError(QStringLiteral("%1: поле %2 не читается (%3)")
                             .arg(QDir::toNativeSeparators(filePath()),
                                 m_fields[std::size_t(fieldIndex)]->fieldName(),
                                 QString::fromUtf8(sqlite3_errstr(read))));
    TextPrefix p;
    p.text = QString::fromUtf8(head);
    // A character cut in two at the end of what was read is no character.
    if (wanted < bytes && p.text.endsWith(QChar::ReplacementCharacter))
        p.text.chop(1);
    p.cut = wanted < bytes || p.text.size() > maxChars;
    p.text.truncate(maxChars);
    p.storedBytes = bytes;
    return p;
}

} // namespace orvex
