#include "Lookups.h"

#include "Field.h"
#include "Table.h"

namespace orvex::Lookups {

namespace {

// Blanks, line breaks (QPlainTextEdit selects them as U+2029) and control characters.
bool trimmedAway(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

} // namespace

QStringList menuEntries(Table& lookup, const QString& field)
{
    QStringList entries;
    lookup.First();
    const int count = lookup.recordCount();
    for (int i = 0; i < count; ++i) {
        const QString text = lookup.FieldByName(field).AsString();
        if (text.size() >= 2)
            entries << text;
        lookup.Next();
    }
    return entries;
}

QString growthValue(const QString& raw)
{
    const QString value = raw.trimmed();
    return value.size() > 2 ? value : QString();
}

bool addIfNew(Table& lookup, const QString& field, const QString& value)
{
    if (lookup.FindKey(value))
        return false;
    lookup.Insert();
    lookup.FieldByName(field).setAsString(value);
    lookup.Post();
    return true;
}

QString commentSelection(const QString& selected)
{
    // The selection went through a buffer of 240 characters with its terminator.
    constexpr qsizetype limit = 239;
    qsizetype end = qMin(selected.size(), limit);
    // Cutting between the halves of a surrogate pair would leave half a character.
    if (end < selected.size() && end > 0 && selected.at(end - 1).isHighSurrogate())
        --end;
    qsizetype begin = 0;
    while (begin < end && trimmedAway(selected.at(begin)))
        ++begin;
    while (end > begin && trimmedAway(selected.at(end - 1)))
        --end;
    return selected.mid(begin, end - begin);
}

bool deleteKey(Table& lookup, const QString& value)
{
    if (!lookup.FindKey(value))
        return false;
    lookup.Delete();
    return true;
}

} // namespace orvex::Lookups
