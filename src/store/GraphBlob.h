#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <span>

namespace orvex {

class Table;

struct GraphCurve
{
    QVector<double> x;
    QVector<double> y;
};

// One curve in two BLOB fields "<name>_X" and "<name>_Y": plain little-endian doubles, no
// header, as many in each as the curve has points.
class GraphBlob
{
public:
    static QByteArray encode(std::span<const double> values);
    // Whole doubles only: a trailing part of a value is ignored.
    static QVector<double> decode(const QByteArray& bytes);

    // Writes the first x.size() values of both; the row must be in edit or insert state.
    static void write(
        Table& table, const QString& name, std::span<const double> x, std::span<const double> y);
    // n comes from the X field; a shorter Y field limits the curve to the points both have.
    static GraphCurve read(Table& table, const QString& name);
};

} // namespace orvex
