#include "GraphBlob.h"

#include "BlobStream.h"
#include "Field.h"
#include "Table.h"
#include "TableError.h"

#include <QtEndian>

#include <bit>
#include <cstring>

namespace orvex {

QByteArray GraphBlob::encode(std::span<const double> values)
{
    QByteArray bytes(qsizetype(values.size() * 8), Qt::Uninitialized);
    char* out = bytes.data();
    for (double v : values) {
        qToLittleEndian(std::bit_cast<quint64>(v), out);
        out += 8;
    }
    return bytes;
}

QVector<double> GraphBlob::decode(const QByteArray& bytes)
{
    QVector<double> values(bytes.size() / 8);
    const char* in = bytes.constData();
    for (double& v : values) {
        v = std::bit_cast<double>(qFromLittleEndian<quint64>(in));
        in += 8;
    }
    return values;
}

void GraphBlob::write(
    Table& table, const QString& name, std::span<const double> x, std::span<const double> y)
{
    if (y.size() < x.size())
        throw TableError(QStringLiteral("Curve '%1': %2 X values but only %3 Y values")
                             .arg(name)
                             .arg(x.size())
                             .arg(y.size()));
    Field& fx = table.FieldByName(name + QStringLiteral("_X"));
    Field& fy = table.FieldByName(name + QStringLiteral("_Y"));
    {
        BlobStream s(fx, BlobStream::Mode::Write);
        const QByteArray bytes = encode(x);
        s.Write(bytes.constData(), bytes.size());
    }
    {
        BlobStream s(fy, BlobStream::Mode::Write);
        const QByteArray bytes = encode(y.first(x.size()));
        s.Write(bytes.constData(), bytes.size());
    }
}

GraphCurve GraphBlob::read(Table& table, const QString& name)
{
    Field& fx = table.FieldByName(name + QStringLiteral("_X"));
    Field& fy = table.FieldByName(name + QStringLiteral("_Y"));
    GraphCurve curve;
    {
        BlobStream s(fx, BlobStream::Mode::Read);
        QByteArray bytes(s.Size() / 8 * 8, Qt::Uninitialized);
        bytes.truncate(s.Read(bytes.data(), bytes.size()));
        curve.x = decode(bytes);
    }
    {
        BlobStream s(fy, BlobStream::Mode::Read);
        QByteArray bytes(qsizetype(curve.x.size()) * 8, Qt::Uninitialized);
        bytes.truncate(s.Read(bytes.data(), bytes.size()));
        curve.y = decode(bytes);
    }
    curve.x.resize(curve.y.size());
    return curve;
}

} // namespace orvex
