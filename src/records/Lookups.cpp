#include "records/Lookups.h"

#include "records/TextTrim.h"
#include "store/Field.h"
#include "store/Table.h"

namespace orvex::Lookups {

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
    Q_UNUSED(field); // the key field of a lookup table is the one field it has
    if (lookup.FindKey(value))
        return false;
    lookup.InsertKey(value);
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
    // A selection holds its line breaks as paragraph separators; stored so, the comment would
    // print run together.
    QString text = trimBlanksAndControls(selected.left(end));
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

QString growFrom(Table& posted, Table& lookup, const QString& field)
{
    if (!lookup.isActive())
        return {};
    const QString value = growthValue(posted.FieldByName(field).AsString());
    return !value.isEmpty() && addIfNew(lookup, field, value) ? value : QString();
}

bool deleteKey(Table& lookup, const QString& value)
{
    if (!lookup.FindKey(value))
        return false;
    lookup.Delete();
    return true;
}

} // namespace orvex::Lookups
