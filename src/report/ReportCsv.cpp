#include "report/ReportCsv.h"

#include <charconv>
#include <iterator>

namespace orvex::ReportCsv {

QString number(double v)
{
    char text[32];
    const auto r = std::to_chars(std::begin(text), std::end(text), v);
    QString s = QString::fromLatin1(text, r.ptr - text);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString field(const QString& text)
{
    const bool quote = text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote)
        return text;
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString line(const QStringList& fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields)
        out << field(f);
    return out.join(QLatin1Char(';'));
}

} // namespace orvex::ReportCsv
