// The fields' values of Table's current row: read when first asked for, set while editing.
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
    // Numbers and dates come together in one read; a BLOB (a curve, a picture) brings the other
    // BLOBs of the row up to BlobsTogether bytes each, and the numbers not read yet: every
    // statement that reaches a column stored after a long text walks that text's pages again
    // (SQLite follows a long value page by page), so a report's curves cost one walk, not
    // twelve. A text comes only when asked for, and so does a bigger BLOB: a damaged record may
    // hold hundreds of megabytes in any of them.
    const auto isText = [this](size_t i) {
        const FieldType type = m_fields[i]->dataType();
        return type == FieldType::Text || type == FieldType::Memo;
    };
    const auto isBlob = [this](size_t i) { return isBlobType(m_fields[i]->dataType()); };
    std::vector<int> wanted; // read as they are
    std::vector<int> ifSmall; // read when small enough, each with a flag telling
    wanted.push_back(fieldIndex);
    if (!isText(size_t(fieldIndex))) {
        const bool blobs = isBlob(size_t(fieldIndex));
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (m_loaded[i] || int(i) == fieldIndex || isText(i))
                continue;
            if (!isBlob(i))
                wanted.push_back(int(i));
            else if (blobs)
                ifSmall.push_back(int(i));
        }
    }
    QStringList columns;
    for (int i : wanted)
        columns << Schema::quoted(m_fields[i]->fieldName());
    for (int i : ifSmall) {
        const QString c = Schema::quoted(m_fields[i]->fieldName());
        const QString small = QStringLiteral("coalesce(%1<=%2,1=1)")
                                  .arg(m_engine->byteLength(c))
                                  .arg(BlobsTogether);
        columns << QStringLiteral("CASE WHEN %1 THEN %2 END").arg(small, c) << small;
    }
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
    int k = 0;
    for (int i : wanted) {
        m_values[i] = found ? q.value(k) : QVariant();
        m_loaded[i] = 1;
        ++k;
    }
    for (int i : ifSmall) {
        if (!found || q.value(k + 1).toBool()) {
            m_values[i] = found ? q.value(k) : QVariant();
            m_loaded[i] = 1;
        }
        k += 2;
    }
    if (withVersion && found)
        m_version = q.value(k).toLongLong();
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

} // namespace orvex
