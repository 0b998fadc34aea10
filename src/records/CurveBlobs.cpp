/*
 * Splits a series into parallel x and y arrays for storage and, on reading, joins them by index
 * into a new point list that replaces the old one.
 */
#include "records/CurveBlobs.h"

#include "measure/Series.h"

#include <vector>

namespace orvex::CurveBlobs {

void write(Table& table, const QString& name, const Series& series)
{
    std::vector<double> x, y;
    x.reserve(std::size_t(series.count()));
    y.reserve(std::size_t(series.count()));
    for (const SeriesPoint& p : series.points()) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    GraphBlob::write(table, name, x, y);
}

GraphRead show(Table& table, const QString& name, Series& series)
{
    GraphRead read = GraphBlob::load(table, name);
    // x sets the count, so y must be at least as long. Only coordinates are stored, so each point
    // takes the series' present colour.
    std::vector<SeriesPoint> points(std::size_t(read.curve.x.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {read.curve.x[qsizetype(i)], read.curve.y[qsizetype(i)], {}, series.colour()};
    // Stored in the order measured, which is the series' own order.
    series.assignPoints(std::move(points));
    return read;
}

} // namespace orvex::CurveBlobs
