/*
 * Turns curves into pairs of BLOB fields and back. write() encodes X and Y as eight-byte doubles
 * and puts each through its own BlobStream, and load() checks the two lengths against each other
 * before it reads and decodes the values. Bad stored data comes back from load() as a Damaged
 * result with a reason; read() is a thin layer over load() that throws that reason instead.
 */
#include "store/GraphBlob.h"

#include "store/BlobStream.h"
#include "store/Field.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace orvex {

QByteArray GraphBlob::encode(std::span<const double> values)
{
    QByteArray bytes(qsizetype(values.size() * 8), Qt::Uninitialized);
    char* out = bytes.data();
    // Each value goes through its bit pattern, so the stored byte order does not depend on the
    // machine: 1.0 becomes 00 00 00 00 00 00 F0 3F.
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
    // Checked before either field is looked up or written, so a Y that is too short changes
    // nothing. A longer Y is accepted, and first() below cuts off its surplus.
    if (y.size() < x.size())
        throw TableError(QStringLiteral("Кривая %1: значений X %2, а Y только %3")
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

namespace {

GraphRead damaged(const QString& name, const QString& why)
{
    GraphRead r;
    r.status = GraphRead::Status::Damaged;
    r.reason = QStringLiteral("Кривая %1 повреждена (%2)").arg(name, why);
    return r;
}

// Reads a field whose length is already checked; nothing when a value is missing or not finite.
std::optional<QVector<double>> readValues(BlobStream& s, qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (s.Read(bytes.data(), size) != size)
        return std::nullopt;
    QVector<double> values = GraphBlob::decode(bytes);
    if (!std::all_of(values.cbegin(), values.cend(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    return values;
}

} // namespace

GraphRead GraphBlob::load(Table& table, const QString& name)
{
    Field& fx = table.FieldByName(name + QStringLiteral("_X"));
    Field& fy = table.FieldByName(name + QStringLiteral("_Y"));
    BlobStream sx(fx, BlobStream::Mode::Read);
    BlobStream sy(fy, BlobStream::Mode::Read);
    // Every check on the lengths comes before a byte is read, so a huge field is not loaded.
    const qint64 xSize = sx.Size();
    const qint64 ySize = sy.Size();
    // Only two empty fields mean "no curve". When just one is empty, the length checks below
    // report damage.
    if (xSize == 0 && ySize == 0)
        return {};
    for (const auto& [size, field] : {std::pair {xSize, &fx}, std::pair {ySize, &fy}})
        if (size % 8 != 0)
            return damaged(name,
                QStringLiteral("%1 holds %2 bytes, not a whole number of values")
                    .arg(field->fieldName())
                    .arg(size));
    if (xSize != ySize)
        return damaged(
            name, QStringLiteral("%1 X values but %2 Y values").arg(xSize / 8).arg(ySize / 8));
    if (xSize / 8 > maxPoints)
        return damaged(
            name, QStringLiteral("%1 points, more than %2").arg(xSize / 8).arg(maxPoints));
    GraphRead r;
    std::optional<QVector<double>> x = readValues(sx, xSize);
    // Y is read only when X was sound, since one bad half already makes the whole curve damaged.
    std::optional<QVector<double>> y = x ? readValues(sy, ySize) : std::nullopt;
    if (!x || !y)
        return damaged(name, QStringLiteral("a value is missing or not a finite number"));
    // The result is filled only here, after both halves passed, so no half-filled curve can leave
    // this method.
    r.status = GraphRead::Status::Good;
    r.curve.x = std::move(*x);
    r.curve.y = std::move(*y);
    return r;
}

GraphCurve GraphBlob::read(Table& table, const QString& name)
{
    GraphRead r = load(table, name);
    if (r.isDamaged())
        throw TableError(r.reason);
    return std::move(r.curve);
}

} // namespace orvex
