/*
 * Turns the numbers, grades and counts of a verdict into Russian phrases with a decimal comma and
 * matching plural forms. The number texts build on decimalText: percentText chooses its precision
 * and windowText joins two of its results. verdictSummary and verdictTotal count injectors by
 * grade and let pluralForm pick the wording. Injectors not checked are left out of both, so a
 * record without a judged injector reads as having no data.
 */
#include "verdict/VerdictText.h"

#include "verdict/Verdict.h"

#include <cmath>

namespace orvex {

QString decimalText(double value, int maxDecimals)
{
    QString s = QString::number(value, 'f', maxDecimals);
    // Zeros are stripped only behind a point: with maxDecimals 0 the text "100" has none and must
    // not shrink to "1".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A small negative value such as -0.001 prints as "-0.00" and strips down to "-0"; zero is
    // shown without the sign.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    // The comma goes in last, because the steps above look for the point.
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString percentText(double percent)
{
    // The precision is chosen before rounding: 9.96 asks for one decimal, gives "10.0" and is then
    // stripped to "10".
    return decimalText(percent, std::abs(percent) >= 10 ? 0 : 1);
}

QString windowText(double from, double to, const QString& unit)
{
    return decimalText(from) + QStringLiteral("–") + decimalText(to) + QLatin1Char(' ') + unit;
}

PluralForm pluralForm(int n)
{
    const int tens = n % 100;
    const int ones = n % 10;
    // The last two digits decide the exceptions: 21 gives One but 11 gives Many, 22 gives Few but
    // 112 gives Many.
    if (ones == 1 && tens != 11)
        return PluralForm::One;
    if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
        return PluralForm::Few;
    return PluralForm::Many;
}

QString gradeText(Grade grade)
{
    switch (grade) {
    case Grade::NotChecked:
        return QStringLiteral("не проверялось");
    case Grade::Normal:
        return QStringLiteral("норма");
    case Grade::Attention:
        return QStringLiteral("внимание");
    case Grade::Replace:
        return QStringLiteral("замена");
    }
    return {};
}

QString cleaningEffectText(CleaningEffect effect)
{
    switch (effect) {
    case CleaningEffect::None:
        return {};
    case CleaningEffect::Restored:
        return QStringLiteral("восстановлена");
    case CleaningEffect::Improved:
        return QStringLiteral("улучшилась, но вне нормы");
    case CleaningEffect::Unchanged:
        return QStringLiteral("без изменений");
    case CleaningEffect::Worse:
        return QStringLiteral("ухудшилась — перепроверить");
    }
    return {};
}

QStringList InjectorVerdict::reasons() const
{
    QStringList all;
    for (const FigureVerdict& f : figures)
        all += f.reasons;
    return all;
}

int RecordVerdict::count(Grade grade) const
{
    int n = 0;
    for (const InjectorVerdict& v : injectors)
        n += v.grade == grade ? 1 : 0;
    return n;
}

QString verdictSummary(const RecordVerdict& verdict)
{
    // With 3 normal, 1 attention, 1 replace and 1 unchecked, judged is 5 and flagged is 2: «2 из 5
    // требуют внимания».
    const int judged = verdict.count(Grade::Normal) + verdict.count(Grade::Attention)
        + verdict.count(Grade::Replace);
    const int flagged = verdict.count(Grade::Attention) + verdict.count(Grade::Replace);
    if (judged == 0)
        return QStringLiteral("нет данных");
    if (flagged == 0)
        return judged == 1 ? QStringLiteral("1 из 1 в норме")
                           : QStringLiteral("все %1 в норме").arg(judged);
    const QString verb = pluralForm(flagged) == PluralForm::One
        ? QStringLiteral("требует внимания")
        : QStringLiteral("требуют внимания");
    return QStringLiteral("%1 из %2 %3").arg(flagged).arg(judged).arg(verb);
}

QString verdictTotal(const RecordVerdict& verdict)
{
    const int normal = verdict.count(Grade::Normal);
    const int attention = verdict.count(Grade::Attention);
    const int replace = verdict.count(Grade::Replace);
    if (normal + attention + replace == 0)
        return QStringLiteral("Итог: нет данных");
    QStringList parts;
    const auto noun = [](int n) {
        switch (pluralForm(n)) {
        case PluralForm::One:
            return QStringLiteral("форсунка");
        case PluralForm::Few:
            return QStringLiteral("форсунки");
        case PluralForm::Many:
            break;
        }
        return QStringLiteral("форсунок");
    };
    // The noun goes with the first number only: «4 форсунки исправны, 1 требует внимания».
    const auto add = [&](int n, const QString& one, const QString& more) {
        // A grade without injectors adds no part, so the noun falls to the first grade that has
        // some: 0 normal and 2 attention start with «2 форсунки требуют внимания».
        if (n == 0)
            return;
        QString part = QString::number(n);
        if (parts.isEmpty())
            part += QLatin1Char(' ') + noun(n);
        part += QLatin1Char(' ') + (pluralForm(n) == PluralForm::One ? one : more);
        parts << part;
    };
    add(normal, QStringLiteral("исправна"), QStringLiteral("исправны"));
    add(attention, QStringLiteral("требует внимания"), QStringLiteral("требуют внимания"));
    // This phrase is impersonal and reads the same for one and for many.
    add(replace, QStringLiteral("рекомендуется заменить"),
        QStringLiteral("рекомендуется заменить"));
    return QStringLiteral("Итог: ") + parts.join(QStringLiteral(", "));
}

} // namespace orvex
