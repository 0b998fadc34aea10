/*
 * Tells whether the etalon now being filled in the table repeats one the base already stores. The
 * first question reads the stored etalons once and indexes their ids by a SHA-256 of the fields
 * other than the record number and the blobs. Later questions hash the current record the same way
 * and fetch blobs only for ids under an equal hash. A record posted afterwards is added to the
 * index, so a repeat within the same run is found too.
 */
#include "etalons/KnownEtalons.h"

#include "store/Field.h"
#include "store/Schema.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "store/TableSql.h"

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
struct Canonical
{
    // The kind goes into the comparison, so a missing number, 'n' with no bytes, differs from an
    // empty text, 's' with no bytes.
    char kind = 'n';
    QByteArray bytes;
    bool operator==(const Canonical&) const = default;
};

Canonical canonical(FieldType type, const QVariant& value)
{
    Canonical c;
    if (value.isNull()) {
        if (isBlobType(type))
            c.kind = 'b';
        else if (type == FieldType::Text || type == FieldType::Memo)
            c.kind = 's';
        return c;
    }
    bool number = false;
    double d = 0;
    if (type == FieldType::Integer || type == FieldType::Float)
        d = value.toDouble(&number);
    // Text that parses as a number in a numeric column ends up here too; text that does not parse
    // is compared as text. Seventeen significant digits keep different doubles different.
    if (number) {
        c.kind = 'f';
        c.bytes = QByteArray::number(d, 'g', 17);
    } else if (isBlobType(type)) {
        c.kind = 'b';
        c.bytes = value.typeId() == QMetaType::QString ? value.toString().toUtf8()
                                                       : value.toByteArray();
    } else {
        c.kind = 's';
        c.bytes = value.toString().toUtf8();
    }
    return c;
}

void add(QCryptographicHash& hash, FieldType type, const QVariant& value)
{
    const Canonical c = canonical(type, value);
    // The kind and length go ahead of the bytes so that neighbouring fields cannot run together:
    // "ab" then "c" hashes differently from "a" then "bc".
    const qint64 size = c.bytes.size();
    hash.addData(QByteArrayView(&c.kind, 1));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
    hash.addData(c.bytes);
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
    // The id is column 0, so the field at position c of m_fieldIndexes is read from result column
    // c + 1. Blobs stay out of this query, which spares loading every curve and photo.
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
    QSqlQuery q(TableSql(m_etalons).database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2")
                    .arg(columns.join(u','), TableSql(m_etalons).name(EtalonTable))))
        fail(q, m_etalons);
    while (q.next()) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (size_t c = 0; c < m_fieldIndexes.size(); ++c)
            add(hash, m_etalons.fields(m_fieldIndexes[c]).dataType(), q.value(int(c) + 1));
        // One hash can hold several ids, since etalons may differ only in their curves or photo.
        m_byFields[hash.result()].push_back(q.value(0).toLongLong());
    }
    // next() returns false both at the end and on an error; without this check a broken read would
    // pass for a complete index.
    if (q.lastError().isValid())
        fail(q, m_etalons);
}

QByteArray KnownEtalons::insertedFields() const
{
    QCryptographicHash fields(QCryptographicHash::Sha256);
    // Fields must be added in the same order as in readAll(), or equal records would get different
    // hashes.
    for (int i : m_fieldIndexes)
        add(fields, m_etalons.fields(i).dataType(), m_etalons.value(i));
    return fields.result();
}

bool KnownEtalons::sameBlobs(qint64 id) const
{
    // With no blob fields, the equal hash already settles the match.
    if (m_blobIndexes.empty())
        return true;
    QStringList columns;
    for (int i : m_blobIndexes)
        columns << Schema::quoted(m_etalons.fields(i).fieldName());
    QSqlQuery q(TableSql(m_etalons).database());
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
            .arg(columns.join(u','), TableSql(m_etalons).name(EtalonTable), m_etalons.idColumn()));
    q.addBindValue(id);
    if (!q.exec())
        fail(q, m_etalons);
    if (!q.next())
        return false; // gone meanwhile
    // Byte for byte: a curve or a photo is compared only when all else is the same.
    for (size_t c = 0; c < m_blobIndexes.size(); ++c) {
        const FieldType type = m_etalons.fields(m_blobIndexes[c]).dataType();
        if (canonical(type, q.value(int(c))) != canonical(type, m_etalons.value(m_blobIndexes[c])))
            return false;
    }
    return true;
}

bool KnownEtalons::holdsInserted()
{
    if (!m_read)
        readAll();
    // Kept for notePosted(), which files the new id under this hash; so this has to run for a
    // record before its id is noted.
    m_lastFields = insertedFields();
    const auto it = m_byFields.constFind(m_lastFields);
    if (it == m_byFields.constEnd())
        return false;
    for (qint64 id : *it)
        if (sameBlobs(id))
            return true;
    return false;
}

void KnownEtalons::notePosted(qint64 id)
{
    // Before the index is built there is nothing to update: readAll() will find the stored record
    // itself.
    if (!m_read || id <= 0)
        return;
    m_byFields[m_lastFields].push_back(id);
}

} // namespace orvex
