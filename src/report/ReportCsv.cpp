/*
 * Turns a built report into semicolon-separated text. exportText streams a header row and one row
 * per point of each curve, then appends the result of verdictTable if the conclusion is composed;
 * verdictTable also works alone. Figures pass through number(), whose decimal comma cannot be
 * mistaken for the ';' between fields. The functions only read the content and keep no state
 * between calls.
 */
#include "report/ReportCsv.h"

#include "report/ReportContent.h"

#include <QTextStream>

#include <charconv>
#include <iterator>

namespace orvex::ReportCsv {

QString number(double v)
{
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    // to_chars ignores the locale, so the decimal sign to replace is a point.
    char text[32];
    const auto r = std::to_chars(std::begin(text), std::end(text), v);
    QString s = QString::fromLatin1(text, r.ptr - text);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString number(float v)
{
    // Stays in float on purpose of the digits: 14.55f widened to double would print as
    // 14,5500001907 and more.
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
    // Inner quotes are doubled before the outer pair is added, so a;"b" becomes "a;""b""".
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

QString verdictTable(const ReportContent& content)
{
    const ConclusionContent& c = content.conclusion();
    if (!c.isComposed())
        return {};
    QString out = ConclusionContent::csvHeader() + QLatin1Char('\n');
    for (const QString& l : c.csvLines())
        out += l + QLatin1Char('\n');
    return out;
}

QByteArray exportText(const ReportContent& c)
{
    QByteArray bytes;
    QTextStream out(&bytes);
    out.setEncoding(QStringConverter::Utf8);
    out.setGenerateByteOrderMark(true);
    const ReportChartSetup& setup = c.setup();
    out << QStringLiteral("Кривая;") << setup.bottomTitle << ';' << setup.leftTitle << '\n';
    auto rows = [&](const QString& name, const Series& s) {
        for (const SeriesPoint& p : s.points())
            out << name << ';' << number(p.x) << ';' << number(p.y) << '\n';
    };
    for (int k = 1; k <= ReportContent::Injectors; ++k)
        rows(ReportContent::legendTitle(k).trimmed(), c.curve(k));
    rows(QStringLiteral("Эталон"), c.etalonCurve());
    // The verdict table after the curves, a blank line between.
    if (c.conclusion().isComposed())
        out << '\n' << verdictTable(c);
    // The stream buffers its text; without the flush, bytes could be returned without its tail.
    out.flush();
    return bytes;
}

} // namespace orvex::ReportCsv
