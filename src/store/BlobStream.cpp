/*
 * Gives byte-wise access to one BLOB field, in a direction fixed at construction. Reading works on
 * a copy of the field taken once by load(), so later changes to the field are not seen; writing
 * keeps no buffer and appends each piece to the row through the table. CopyFrom joins the two,
 * handing a reading stream's loaded bytes to Write.
 */
#include "store/BlobStream.h"

#include "store/Field.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <algorithm>
#include <cstring>

namespace orvex {

BlobStream::BlobStream(Field& field, Mode mode)
    : m_field(field)
    , m_mode(mode)
{
    if (!isBlobType(field.dataType()))
        throw TableError(
            QStringLiteral("Поле %1 не двоичное (not a BLOB field)").arg(field.fieldName()));
    // Write only appends, so without this the new bytes would follow the old ones.
    if (mode == Mode::Write)
        field.setAsBytes(QByteArray());
}

qint64 BlobStream::Size() const
{
    if (m_mode == Mode::Write)
        return m_field.asBytes().size();
    // Measured without loading, so a caller can refuse a field before its bytes are read.
    return m_loaded ? m_data.size() : m_field.table().blobSize(m_field.index());
}

void BlobStream::load()
{
    // A flag rather than a test of m_data, since an empty field also loads as no bytes.
    if (!m_loaded) {
        m_data = m_field.asBytes();
        m_loaded = true;
    }
}

qint64 BlobStream::Read(char* buffer, qint64 count)
{
    if (m_mode != Mode::Read)
        throw TableError(
            QStringLiteral("Поле %1 открыто для записи, не для чтения").arg(m_field.fieldName()));
    load();
    // With 10 bytes, position 8 and count 5 this gives 2; a negative count gives 0.
    const qint64 n = std::clamp<qint64>(m_data.size() - m_position, 0, std::max<qint64>(count, 0));
    if (n > 0)
        std::memcpy(buffer, m_data.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

void BlobStream::Write(const char* buffer, qint64 count)
{
    if (m_mode != Mode::Write)
        throw TableError(
            QStringLiteral("Поле %1 открыто для чтения, не для записи").arg(m_field.fieldName()));
    if (count <= 0)
        return;
    m_field.table().appendBytes(m_field.index(), buffer, count);
    m_position += count;
}

void BlobStream::CopyFrom(BlobStream& source, qint64 count)
{
    if (source.m_mode != Mode::Read)
        throw TableError(QStringLiteral("Ошибка чтения поля (stream read error)"));
    source.load();
    // Rewinds first, so a source already partly read is still copied from its start.
    if (count == 0) {
        source.m_position = 0;
        count = source.Size();
    }
    // Checked before Write, so a source that is too short leaves the target as it was.
    if (source.Size() - source.m_position < count)
        throw TableError(QStringLiteral("Ошибка чтения поля (stream read error)"));
    Write(source.m_data.constData() + source.m_position, count);
    source.m_position += count;
}

} // namespace orvex
