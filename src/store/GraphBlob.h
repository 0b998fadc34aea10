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

// What a pair of curve fields held: nothing, a sound curve, or bytes no writer produces.
struct GraphRead
{
    enum class Status { Empty, Good, Damaged };

    Status status = Status::Empty;
    GraphCurve curve; // the points when Good, nothing otherwise
    QString reason; // why, when Damaged

    bool isEmpty() const { return status == Status::Empty; }
    bool isGood() const { return status == Status::Good; }
    bool isDamaged() const { return status == Status::Damaged; }
};

// One curve in two BLOB fields "<name>_X" and "<name>_Y": plain little-endian doubles, no
// header, as many in each as the curve has points.
class GraphBlob
{
public:
    // A four-hour cleaning run, the longest curve the stand sends, is about 60,000 points;
    // this leaves room for far longer runs while a field stays within 8 MB.
    static constexpr qint64 maxPoints = 1'000'000;

    static QByteArray encode(std::span<const double> values);
    // Whole doubles only: a trailing part of a value is ignored.
    static QVector<double> decode(const QByteArray& bytes);

    // Writes the first x.size() values of both; the row must be in edit or insert state.
    static void write(
        Table& table, const QString& name, std::span<const double> x, std::span<const double> y);
    // Never a partial curve: a field with a ragged length, X and Y of different lengths,
    // a value that is not finite or more than maxPoints points make the curve Damaged.
    static GraphRead load(Table& table, const QString& name);
    // The points of load(); no points when both fields are empty. Throws TableError with the
    // reason when the curve is damaged.
    static GraphCurve read(Table& table, const QString& name);
};

} // namespace orvex
