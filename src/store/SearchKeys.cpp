#include "store/SearchKeys.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace orvex::SearchKeys {

namespace {

using Pairs = QList<std::pair<QChar, QChar>>;

// Lower to upper case of the two alphabets the program's records are written in; Ё first, so
// that its own pair is found before any other.
const Pairs& upperCase()
{
    static const Pairs pairs = [] {
        Pairs p;
        p.append({QChar(0x0451), QChar(0x0401)}); // ё Ё
        for (char16_t c = u'а'; c <= u'я'; ++c)
            p.append({QChar(c), QChar(char16_t(c - 0x20))});
        for (char c = 'a'; c <= 'z'; ++c)
            p.append({QLatin1Char(c), QLatin1Char(char(c - 0x20))});
        return p;
    }();
    return pairs;
}

// The Cyrillic capitals of a Russian plate and the Latin capitals they are drawn like.
const Pairs& plateLookAlikes()
{
    static const Pairs pairs
        = {{u'А', u'A'}, {u'В', u'B'}, {u'Е', u'E'}, {u'К', u'K'}, {u'М', u'M'}, {u'Н', u'H'},
            {u'О', u'O'}, {u'Р', u'P'}, {u'С', u'C'}, {u'Т', u'T'}, {u'У', u'Y'}, {u'Х', u'X'}};
    return pairs;
}

const Pairs& lowerCase()
{
    static const Pairs pairs = [] {
        Pairs p;
        p.append({QChar(0x0401), QChar(u'е')}); // Ё as е
        p.append({QChar(0x0451), QChar(u'е')}); // ё as е
        for (const auto& [lower, upper] : upperCase())
            if (upper != QChar(0x0401))
                p.append({upper, lower});
        return p;
    }();
    return pairs;
}

QChar mapped(QChar c, const Pairs& pairs)
{
    for (const auto& [from, to] : pairs)
        if (from == c)
            return to;
    return c;
}

// Each key of a PC keyboard with the character it gives on QWERTY and on ЙЦУКЕН, without Shift
// and with it, where the two differ (digits, blanks and the rest are the same on both).
const Pairs& layoutKeys()
{
    static const Pairs pairs = [] {
        const char16_t* latin = u"qwertyuiop[]asdfghjkl;'zxcvbnm,./`"
                                u"QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>?~@#$^&|";
        const char16_t* russian = u"йцукенгшщзхъфывапролджэячсмитьбю.ё"
                                  u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,Ё\"№;:?/";
        Pairs p;
        for (; *latin && *russian; ++latin, ++russian)
            p.append({QChar(*latin), QChar(*russian)});
        return p;
    }();
    return pairs;
}

QString sqlLiteral(QChar c)
{
    return c == u'\'' ? QStringLiteral("''''") : QStringLiteral("'%1'").arg(c);
}

// Nested replace() calls per step: SQLite's parser overflows at about thirty.
constexpr qsizetype StepPairs = 14;

QStringList steps(const QString& operand, QString first, const Pairs& pairs)
{
    QStringList out;
    QString e = std::move(first);
    qsizetype inStep = 0;
    for (const auto& [from, to] : pairs) {
        if (inStep == StepPairs) {
            out << e;
            e = operand;
            inStep = 0;
        }
        e = QStringLiteral("replace(%1,%2,%3)").arg(e, sqlLiteral(from), sqlLiteral(to));
        ++inStep;
    }
    out << e;
    return out;
}

} // namespace

QString plate(QStringView text)
{
    QString key;
    key.reserve(text.size());
    for (QChar c : text) {
        if (c == u' ')
            continue;
        key += mapped(mapped(c, upperCase()), plateLookAlikes());
    }
    return key;
}

QString words(QStringView text)
{
    QString key;
    key.reserve(text.size());
    for (QChar c : text)
        key += mapped(c, lowerCase());
    return key;
}

QStringList otherLayouts(QStringView text)
{
    QString russian, latin;
    russian.reserve(text.size());
    latin.reserve(text.size());
    for (QChar c : text) {
        QChar toRussian = c, toLatin = c;
        for (const auto& [l, r] : layoutKeys()) {
            if (l == c)
                toRussian = r;
            if (r == c)
                toLatin = l;
        }
        russian += toRussian;
        latin += toLatin;
    }
    QStringList out;
    for (const QString& t : {russian, latin})
        if (t != text && !out.contains(t))
            out << t;
    return out;
}

bool plateAlphabet(QStringView plateKey)
{
    for (QChar c : plateKey) {
        if (!c.isLetter())
            continue;
        const auto& twins = plateLookAlikes();
        if (std::none_of(twins.begin(), twins.end(), [c](const auto& p) { return p.second == c; }))
            return false;
    }
    return true;
}

QStringList plateSqlSteps(const QString& operand)
{
    // The order is plate()'s: case first, then the look-alikes, whose Cyrillic capitals the
    // case step has made.
    Pairs pairs = upperCase();
    pairs.append(plateLookAlikes());
    return steps(operand, QStringLiteral("replace(coalesce(%1,''),' ','')").arg(operand), pairs);
}

QStringList wordsSqlSteps(const QString& operand)
{
    return steps(operand, QStringLiteral("coalesce(%1,'')").arg(operand), lowerCase());
}

} // namespace orvex::SearchKeys
