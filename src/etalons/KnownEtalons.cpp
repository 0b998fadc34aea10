#include "KnownEtalons.h"

#include "Field.h"
#include "Schema.h"
#include "Table.h"
#include "TableError.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

namespace orvex {

namespace {

const QString EtalonTable = QStringLiteral("ot_etalon");

// A stored value in one form whatever the engine gave it as: a number of an integer or a real
// column as the number (5 and 5.0 alike), anything else as its text or bytes. No text is the
// empty text and no curve the empty one, as the program shows and uses them; a number or a
// date that is not there is apart from every value.
void add(QCryptographicHash& hash, FieldType type, const QVariant& value)
{
    QByteArray bytes;
    char kind = 'n';
    if (value.isNull() && isBlobType(type))
        kind = 'b';
    else if (value.isNull() && (type == FieldType::Text || type == FieldType::Memo))
        kind = 's';
    if (!value.isNull()) {
        bool number = false;
        double d = 0;
        if (type == FieldType::Integer || type == FieldType::Float)
            d = value.toDouble(&number);
        if (number) {
            kind = 'f';
            bytes = QByteArray::number(d, 'g', 17);
        } else if (isBlobType(type)) {
            kind = 'b';
            bytes = value.typeId() == QMetaType::QString ? value.toString().toUtf8()
                                                         : value.toByteArray();
        } else {
            kind = 's';
            bytes = value.toString().toUtf8();
        }
    }
    const qint64 size = bytes.size();
    hash.addData(QByteArrayView(&kind, 1));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
    hash.addData(bytes);
}

[[noreturn]] void fail(const QSqlQuery& q, const Table& etalons)
{
    throw TableError(QStringLiteral("Эталоны базы %1 не прочитаны: %2")
                         .arg(etalons.filePath(), q.lastError().text()));
}

} // namespace

KnownEtalons::KnownEtalons(Table& etalons)
    : m_etalons(etalons)
{
}

void KnownEtalons::readAll()
{
    m_read = true;
    QStringList columns {m_etalons.idColumn()};
    for (int i = 0; i < m_etalons.FieldCount(); ++i) {
        const Field& f = m_etalons.fields(i);
        if (f.dataType() == FieldType::AutoInc)
            continue;
        if (isBlobType(f.dataType())) {
            m_blobIndexes.push_back(i);
        } else {
            m_fieldIndexes.push_back(i);
            columns << Schema::quoted(f.fieldName());
        }
    }
    QSqlQuery q(m_etalons.database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2")
                    .arg(columns.join(u','), m_etalons.sqlName(EtalonTable))))
        fail(q, m_etalons);
    while (q.next()) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (size_t c = 0; c < m_fieldIndexes.size(); ++c)
            add(hash, m_etalons.fields(m_fieldIndexes[c]).dataType(), q.value(int(c) + 1));
        m_byFields[hash.result()].push_back(q.value(0).toLongLong());
    }
    if (q.lastError().isValid())
        fail(q, m_etalons);
}

KnownEtalons::Print KnownEtalons::inserted() const
{
    QCryptographicHash fields(QCryptographicHash::Sha256);
    for (int i : m_fieldIndexes)
        add(fields, m_etalons.fields(i).dataType(), m_etalons.value(i));
    QCryptographicHash blobs(QCryptographicHash::Sha256);
    for (int i : m_blobIndexes)
        add(blobs, m_etalons.fields(i).dataType(), m_etalons.value(i));
    return {fields.result(), blobs.result()};
}

QByteArray KnownEtalons::storedBlobs(qint64 id) const
{
    if (const auto it = m_blobs.constFind(id); it != m_blobs.constEnd())
        return *it;
    QStringList columns;
    for (int i : m_blobIndexes)
        columns << Schema::quoted(m_etalons.fields(i).fieldName());
    QSqlQuery q(m_etalons.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                  .arg(columns.join(u','), m_etalons.sqlName(EtalonTable), m_etalons.idColumn()));
    q.addBindValue(id);
    if (!q.exec())
        fail(q, m_etalons);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!q.next())
        return {}; // gone meanwhile: no hash is empty, so it matches nothing
    for (size_t c = 0; c < m_blobIndexes.size(); ++c)
        add(hash, m_etalons.fields(m_blobIndexes[c]).dataType(), q.value(int(c)));
    return m_blobs[id] = hash.result();
}

bool KnownEtalons::holdsInserted()
{
    if (!m_read)
        readAll();
    m_last = inserted();
    const auto it = m_byFields.constFind(m_last.fields);
    if (it == m_byFields.constEnd())
        return false;
    for (qint64 id : *it)
        if (storedBlobs(id) == m_last.blobs)
            return true;
    return false;
}

void KnownEtalons::notePosted(qint64 id)
{
    if (!m_read || id <= 0)
        return;
    m_byFields[m_last.fields].push_back(id);
    m_blobs[id] = m_last.blobs;
}

} // namespace orvex
