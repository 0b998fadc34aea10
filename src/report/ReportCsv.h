#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orvex {

class ReportContent;

// The text of the report's CSV (the curves and the verdict table) and of orvex-report
// --verdict: ';' between fields, a decimal comma.
namespace ReportCsv {

// The shortest text that reads back the same double, with a decimal comma.
QString number(double v);
// The same for a single-precision figure (a resistance): "14,55", not the double's digits.
QString number(float v);
// A field as it may stand between ';': quoted (quotes doubled) when it holds ';', a quote or a
// line break, otherwise as it is.
QString field(const QString& text);
// The fields of one line, each through field().
QString line(const QStringList& fields);

// The export of a built report: a header row naming the columns, then "curve;x;y" per point
// of the curves shown and the etalon curve; then, when the record was judged, a blank line and
// the verdict table (ConclusionContent::csvHeader and a line per injector). UTF-8 with a byte
// order mark, so spreadsheets read the Cyrillic right.
QByteArray exportText(const ReportContent& content);
// The verdict table alone, header first, each line ending with a line break (orvex-report
// --verdict); empty when the record was not judged.
QString verdictTable(const ReportContent& content);

} // namespace ReportCsv

} // namespace orvex
