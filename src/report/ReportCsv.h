#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// The text of the report's CSV (the curves and the verdict table) and of orvex-report
// --verdict: ';' between fields, a decimal comma.
namespace ReportCsv {

// The shortest text that reads back the same double, with a decimal comma.
QString number(double v);
// A field as it may stand between ';': quoted (quotes doubled) when it holds ';', a quote or a
// line break, otherwise as it is.
QString field(const QString& text);
// The fields of one line, each through field().
QString line(const QStringList& fields);

} // namespace ReportCsv

} // namespace orvex
