#pragma once

#include "store/GraphBlob.h"

#include <QString>

namespace orvex {

class Series;
class Table;

// Curves between chart series and the pairs of BLOB fields that store them: the one adapter of
// the client tab, the etalons and the report.
namespace CurveBlobs {

// Writes the series' points into "<name>_X" and "<name>_Y"; the row is in edit or insert state.
void write(Table& table, const QString& name, const Series& series);
// Replaces the series' points with the stored curve as a whole. A damaged curve leaves the series
// empty and comes back as Damaged with its reason, for the caller to show; it is never cut down,
// so nothing truncated can be written back.
GraphRead show(Table& table, const QString& name, Series& series);

} // namespace CurveBlobs

} // namespace orvex
