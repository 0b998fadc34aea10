/*
 * Turns a number into text by a picture string. FormatFloat splits the picture into sections,
 * picks one by sign, lets analyse count its placeholders and toDecimal round the value to that
 * many decimals, and only then knows whether the value shows as zero and needs another section.
 * render finally walks the section again and puts the digits in place of the placeholders. Quoted
 * text is skipped by the same helper in each pass, so a ';' or '0' inside quotes never counts as
 * syntax.
 */
#include "measure/FormatFloat.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvex {

namespace {

// Fifteen digits hide the binary tail of a double: 1.005 is stored slightly below that value, but
// its 15-digit form is 1.00500000000000, so two decimals give 1.01.
constexpr int SignificantDigits = 15;

bool isQuote(QChar ch)
{
    return ch == u'"' || ch == u'\'';
}

// The index just past the quoted text that starts at i (or the end when it is not closed).
qsizetype skipQuoted(QStringView s, qsizetype i)
{
    const QChar quote = s[i];
    qsizetype j = i + 1;
    while (j < s.size() && s[j] != quote)
        ++j;
    return std::min(j + 1, s.size());
}

struct Sections
{
    std::array<QStringView, 3> text;
    int count = 0;

    // An empty section counts as absent: with "0.0;;" a negative value falls back to the first
    // section and a minus.
    bool has(int i) const { return i < count && !text[std::size_t(i)].isEmpty(); }
};

// The views point into the format's text, which must outlive them. At least one section is always
// returned, possibly empty.
Sections splitSections(QStringView format)
{
    Sections out;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < format.size() && out.count < 2) {
        if (isQuote(format[i])) {
            i = skipQuoted(format, i);
        } else if (format[i] == u';') {
            out.text[std::size_t(out.count++)] = format.mid(start, i - start);
            start = ++i;
        } else {
            ++i;
        }
    }
    // The third section runs to the next unquoted ';' (anything after it is ignored).
    i = start;
    while (i < format.size() && format[i] != u';')
        i = isQuote(format[i]) ? skipQuoted(format, i) : i + 1;
    out.text[std::size_t(out.count++)] = format.mid(start, i - start);
    return out;
}

// For "#,##0.0#" this holds 4 integer placeholders, at least 1 integer digit, 2 fraction
// placeholders, at least 1 fraction digit, and grouping on.
struct Layout
{
    int intPlaceholders = 0;
    int minIntDigits = 0; // placeholders from the first integer '0' on
    int fracPlaceholders = 0;
    int minFracDigits = 0; // placeholders up to the last fraction '0'
    bool grouping = false;
};

Layout analyse(QStringView section)
{
    Layout l;
    bool inFraction = false;
    int firstZero = -1;
    for (qsizetype i = 0; i < section.size();) {
        const QChar ch = section[i];
        if (isQuote(ch)) {
            i = skipQuoted(section, i);
            continue;
        }
        if (ch == u'0' || ch == u'#') {
            if (!inFraction) {
                // Remembers how many placeholders stand before the first '0'; every later one, '#'
                // included, then demands a digit, so "0##" shows at least three.
                if (ch == u'0' && firstZero < 0)
                    firstZero = l.intPlaceholders;
                ++l.intPlaceholders;
            } else {
                ++l.fracPlaceholders;
                if (ch == u'0')
                    l.minFracDigits = l.fracPlaceholders;
            }
        } else if (ch == u'.') {
            inFraction = true;
        } else if (ch == u',' && !inFraction) {
            l.grouping = true;
        }
        ++i;
    }
    l.minIntDigits = firstZero < 0 ? 0 : l.intPlaceholders - firstZero;
    return l;
}

struct Decimal
{
    std::string intDigits; // no leading zeros; empty for a value below 1
    std::string fracDigits; // exactly the requested count
    bool zero = true;
};

// |value| rounded half away from zero to fracCount decimals of its 15-digit decimal form.
Decimal toDecimal(double magnitude, int fracCount)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", SignificantDigits - 1, magnitude);
    std::string digits;
    const char* p = buf;
    // Taking only the digits drops the decimal separator, whichever character the C locale uses
    // for it.
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits += *p;
    }
    // digits = d1 d2 ... d15 and value = 0.d1d2... x 10^pointPos.
    int pointPos = std::atoi(p + 1) + 1;

    // The number of leading digits that survive. Below 0 the value is under a tenth of the last
    // decimal's unit and rounds to zero; at 0 the first digit alone decides, so 0.5 without
    // decimals becomes 1.
    const int keep = pointPos + fracCount;
    Decimal d;
    if (keep < 0)
        return d;
    if (keep < int(digits.size())) {
        const bool up = digits[std::size_t(keep)] >= '5';
        digits.resize(std::size_t(keep));
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && digits[std::size_t(i)] == '9'; --i)
                digits[std::size_t(i)] = '0';
            if (i >= 0) {
                ++digits[std::size_t(i)];
            } else {
                // The carry ran through nothing but nines: 9.996 to two decimals keeps "999",
                // turns it into "000", and the new '1' with the point moved one place gives 10.00.
                digits.insert(digits.begin(), '1');
                ++pointPos;
            }
        }
    }
    if (pointPos > 0) {
        d.intDigits = digits.substr(0, std::size_t(std::min<int>(pointPos, int(digits.size()))));
        // Values of more than 15 integer digits are filled up with zeros.
        d.intDigits.resize(std::size_t(pointPos), '0');
        d.fracDigits = digits.size() > std::size_t(pointPos) ? digits.substr(std::size_t(pointPos))
                                                             : std::string();
    } else {
        // Restores the zeros behind the point: 0.05 to two decimals has the digit "5" and pointPos
        // -1, which gives "05".
        d.fracDigits = std::string(std::size_t(-pointPos), '0') + digits;
    }
    d.fracDigits.resize(std::size_t(fracCount), '0');
    const auto firstNonZero = d.intDigits.find_first_not_of('0');
    d.intDigits.erase(0, firstNonZero == std::string::npos ? d.intDigits.size() : firstNonZero);
    // Judged on the rounded digits, so -0.004 to two decimals counts as zero and loses its sign.
    d.zero = d.intDigits.empty() && d.fracDigits.find_first_not_of('0') == std::string::npos;
    return d;
}

QString render(QStringView section, const Layout& l, const Decimal& d, const QLocale& locale)
{
    std::string intStr = d.intDigits;
    if (int(intStr.size()) < l.minIntDigits)
        intStr.insert(0, std::size_t(l.minIntDigits) - intStr.size(), '0');
    std::string frac = d.fracDigits;
    // Optional places lose their trailing zeros: 1.50 in "0.0#" becomes 1.5, while 1.00 stops at
    // 1.0.
    while (int(frac.size()) > l.minFracDigits && frac.back() == '0')
        frac.pop_back();

    const int len = int(intStr.size());
    const QString group = locale.groupSeparator();
    QString out;
    auto emitDigits = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            out += QLatin1Char(intStr[std::size_t(i)]);
            // Digits still to come on the right; a separator follows when they make whole groups
            // of three.
            const int pos = len - 1 - i;
            if (l.grouping && pos > 0 && pos % 3 == 0)
                out += group;
        }
    };

    int intIndex = 0;
    std::size_t fracIndex = 0;
    bool inFraction = false;
    for (qsizetype i = 0; i < section.size();) {
        const QChar ch = section[i];
        if (isQuote(ch)) {
            const qsizetype end = skipQuoted(section, i);
            // Text whose quote is never closed runs to the section's end and keeps its last
            // character.
            const qsizetype closing = (end - 1 > i && section[end - 1] == ch) ? end - 1 : end;
            out += section.mid(i + 1, closing - i - 1);
            i = end;
            continue;
        }
        if ((ch == u'0' || ch == u'#') && !inFraction) {
            // The placeholder stands for the digit this far from the right; the first one also
            // takes every digit beyond the placeholders.
            const int pos = l.intPlaceholders - 1 - intIndex;
            // For 12345 in "#,##0" the first of four placeholders stands for the 2, so the 1 is
            // written before it and nothing is lost.
            if (intIndex == 0)
                emitDigits(0, std::max(0, len - 1 - pos));
            if (pos < len)
                emitDigits(len - 1 - pos, len - pos);
            ++intIndex;
        } else if (ch == u'0' || ch == u'#') {
            if (fracIndex < frac.size())
                out += QLatin1Char(frac[fracIndex]);
            ++fracIndex;
        } else if (ch == u'.') {
            if (!inFraction) {
                inFraction = true;
                // Without integer placeholders the integer digits would have no place, so they go
                // before the separator: 12.5 in ".00" gives 12.50.
                if (l.intPlaceholders == 0)
                    emitDigits(0, len);
                if (!frac.empty())
                    out += locale.decimalPoint();
            }
        } else if (ch != u',') {
            out += ch;
        }
        ++i;
    }
    return out;
}

QString generalForm(double value, const QLocale& locale)
{
    QLocale plain(locale);
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', SignificantDigits);
}

} // namespace

QString FormatFloat(const QString& format, double value, const QLocale& locale)
{
    // These must leave before toDecimal, which relies on finding an exponent in the printed
    // number.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (format.isEmpty())
        return generalForm(value, locale);

    const Sections sections = splitSections(format);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);

    int chosen = 0;
    QString sign;
    if (negative && sections.has(1))
        chosen = 1;
    else if (negative)
        sign = QStringLiteral("-");

    QStringView section = sections.text[std::size_t(chosen)];
    Layout layout = analyse(section);
    Decimal decimal = toDecimal(magnitude, layout.fracPlaceholders);
    if (decimal.zero) {
        sign.clear();
        section = sections.text[sections.has(2) ? 2 : 0];
        layout = analyse(section);
        // Formats an exact 0, not the small value: 0.3 in "0;;0.00" rounds to zero in the first
        // section and must show 0.00, not 0.30.
        decimal = toDecimal(0.0, layout.fracPlaceholders);
    }
    if (section.isEmpty())
        return sign + generalForm(decimal.zero ? 0.0 : magnitude, locale);
    return sign + render(section, layout, decimal, locale);
}

} // namespace orvex
