/*
 * Converts between a table's stored values and the types callers ask for, with the field's
 * declared type choosing the conversion. A Field keeps no value: each read goes to the table
 * through stored() or textPrefix, and each write ends in Table::setValue. Text input for numbers
 * and dates is parsed first and then handed to the typed setter, so range and format rules stay in
 * one place. A conversion the type does not allow, or a value that cannot be converted, throws
 * TableError before anything is set.
 */
#include "store/Field.h"

#include "store/DateTimeText.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <cmath>
#include <limits>

namespace orvex {

namespace {

// Stored date-times are ISO text; the shown form is the program's date-time text.
QDateTime parseDateTime(const QString& text)
{
    return DateTimeText::parse(text);
}

QString storeDateTime(const QDateTime& dt)
{
    // ISODate has no fraction, so the longer form is used when there is one: 12:30:00.250 keeps
    // its .250, while 12:30:00 is stored without ".000".
    return dt.toString(dt.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
}

// Takes a decimal comma or point: "3,5" gives 3.5. Thousands separators are refused, since
// "1,234.5" becomes "1.234.5", which is no number.
bool parseFloat(QString text, double* out)
{
    bool ok = false;
    *out = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok;
}

} // namespace

Field::Field(Table& table, int index, const FieldDef& def)
    : m_table(table)
    , m_index(index)
    , m_def(def)
{
}

QVariant Field::stored() const
{
    return m_table.value(m_index);
}

bool Field::isNull() const
{
    return stored().isNull();
}

void Field::badAccess(const char* typeName) const
{
    // Throws on every call, so the default branches that end in it return no value.
    throw TableError(QStringLiteral("Поле %1 таблицы %2 не того типа: %3 (Cannot access field "
                                    "'%1' as type %3)")
                         .arg(m_def.name, m_table.tableName(), QLatin1String(typeName)));
}

QString Field::displayText(FieldType type, const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QString::number(v.toLongLong());
    case FieldType::Float:
        // Fifteen significant digits show 0.1 as "0.1", without the binary remainder that 17
        // digits would bring out.
        return QString::number(v.toDouble(), 'g', 15);
    case FieldType::DateTime: {
        const QDateTime dt = parseDateTime(v.toString());
        // Stored text that is no date is shown as it stands, so the operator can see it;
        // AsDateTime throws on the same value.
        return dt.isValid() ? DateTimeText::text(dt) : v.toString();
    }
    case FieldType::Graph:
    case FieldType::Blob:
        // Latin-1 makes one character of each byte, so setAsString can turn this text back into
        // the same bytes.
        return QString::fromLatin1(v.toByteArray());
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    return v.toString();
}

QString Field::shownText(qsizetype maxChars, bool* cut) const
{
    // These values are formatted whole and then shortened; text and memo fields ask the table for
    // the head alone.
    if (m_def.type != FieldType::Text && m_def.type != FieldType::Memo) {
        const QString all = AsString();
        if (cut)
            *cut = all.size() > maxChars;
        return all.left(maxChars);
    }
    const Table::TextPrefix p = m_table.textPrefix(m_index, maxChars);
    if (cut)
        *cut = p.cut;
    return p.text;
}

QString Field::AsString() const
{
    return displayText(m_def.type, stored());
}

void Field::setAsString(const QString& text)
{
    // Text and BLOB fields take the string untrimmed, and an empty one is stored as an empty
    // value. For the other types blank input means no value and clears the field.
    switch (m_def.type) {
    case FieldType::Text:
    case FieldType::Memo:
        m_table.setValue(m_index, text);
        return;
    case FieldType::Graph:
    case FieldType::Blob:
        m_table.setValue(m_index, text.toLatin1());
        return;
    default:
        break;
    }
    if (text.trimmed().isEmpty()) {
        Clear();
        return;
    }
    if (m_def.type == FieldType::Integer || m_def.type == FieldType::AutoInc) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            throw TableError(
                QStringLiteral("'%1' — не целое число ('%1' is not a valid integer value)")
                    .arg(text));
        setAsInteger(v);
    } else if (m_def.type == FieldType::Float) {
        double v = 0;
        if (!parseFloat(text, &v))
            throw TableError(
                QStringLiteral("'%1' — не число ('%1' is not a valid floating point value)")
                    .arg(text));
        setAsFloat(v);
    } else {
        const QDateTime dt = parseDateTime(text);
        if (!dt.isValid())
            throw TableError(
                QStringLiteral("'%1' — не дата и время ('%1' is not a valid date and time)")
                    .arg(text));
        setAsDateTime(dt);
    }
}

int Field::AsInteger() const
{
    const QVariant v = stored();
    double d = 0;
    switch (m_def.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        return v.isNull() ? 0 : int(v.toLongLong());
    case FieldType::Float:
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A null converts to 0.
        d = std::round(v.toDouble());
        break;
    case FieldType::Text:
    case FieldType::Memo: {
        // Blank text counts as 0, like a null number; other text must be a whole number, so "2.5"
        // throws.
        if (v.toString().trimmed().isEmpty())
            return 0;
        bool ok = false;
        const int i = v.toString().trimmed().toInt(&ok);
        if (!ok)
            throw TableError(
                QStringLiteral("'%1' — не целое число ('%1' is not a valid integer value)")
                    .arg(v.toString()));
        return i;
    }
    default:
        badAccess("Integer");
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. Converting such a value to int would be undefined.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
        throw TableError(
            QStringLiteral("Значение поля %1 вне допустимых пределов").arg(m_def.name));
    return int(d);
}

void Field::setAsInteger(int value)
{
    switch (m_def.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        m_table.setValue(m_index, qlonglong(value));
        return;
    case FieldType::Float:
        m_table.setValue(m_index, double(value));
        return;
    case FieldType::Text:
    case FieldType::Memo:
        m_table.setValue(m_index, QString::number(value));
        return;
    default:
        badAccess("Integer");
    }
}

double Field::AsFloat() const
{
    const QVariant v = stored();
    switch (m_def.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Float:
        return v.isNull() ? 0.0 : v.toDouble();
    case FieldType::Text:
    case FieldType::Memo: {
        double d = 0;
        if (v.toString().trimmed().isEmpty())
            return 0.0;
        if (!parseFloat(v.toString(), &d))
            throw TableError(
                QStringLiteral("'%1' — не число ('%1' is not a valid floating point value)")
                    .arg(v.toString()));
        return d;
    }
    default:
        badAccess("Float");
    }
}

void Field::setAsFloat(double value)
{
    switch (m_def.type) {
    case FieldType::Float:
        m_table.setValue(m_index, value);
        return;
    case FieldType::Integer:
    case FieldType::AutoInc: {
        // Rounded before the range test: 2147483647.4 still fits, while 2147483647.5 becomes
        // 2147483648 and is refused.
        const double r = std::round(value);
        if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()))
            throw TableError(
                QStringLiteral("Значение поля %1 вне допустимых пределов").arg(m_def.name));
        m_table.setValue(m_index, qlonglong(r));
        return;
    }
    case FieldType::Text:
    case FieldType::Memo:
        m_table.setValue(m_index, QString::number(value, 'g', 15));
        return;
    default:
        badAccess("Float");
    }
}

QDateTime Field::AsDateTime() const
{
    if (m_def.type != FieldType::DateTime && m_def.type != FieldType::Text)
        badAccess("DateTime");
    const QVariant v = stored();
    // A null or blank value gives the null date-time; only text that is present and unreadable
    // throws.
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return {};
    const QDateTime dt = parseDateTime(v.toString());
    if (!dt.isValid())
        throw TableError(QStringLiteral("В таблице %1, запись %2, в поле %3 не дата и время: "
                                        "'%4' ('%4' is not a valid date and time)")
                             .arg(m_table.tableName())
                             .arg(m_table.recNo())
                             .arg(m_def.name, v.toString()));
    return dt;
}

void Field::setAsDateTime(const QDateTime& value)
{
    if (m_def.type == FieldType::DateTime) {
        // A date-time column gets ISO text with its milliseconds. The text branch below stores the
        // shown form, which drops them and, at exactly midnight, the time as well.
        m_table.setValue(m_index, value.isValid() ? QVariant(storeDateTime(value)) : QVariant());
    } else if (m_def.type == FieldType::Text || m_def.type == FieldType::Memo) {
        m_table.setValue(m_index, value.isValid() ? DateTimeText::text(value) : QString());
    } else {
        badAccess("DateTime");
    }
}

QByteArray Field::asBytes() const
{
    const QVariant v = stored();
    if (v.isNull())
        return {};
    if (isBlobType(m_def.type))
        return v.toByteArray();
    // Other types give the UTF-8 of their shown text, so a number arrives as its digits, not its
    // binary form.
    return AsString().toUtf8();
}

void Field::setAsBytes(const QByteArray& bytes)
{
    if (!isBlobType(m_def.type))
        badAccess("Blob");
    m_table.setValue(m_index, bytes);
}

void Field::Clear()
{
    m_table.setValue(m_index, QVariant());
}

void Field::Assign(const Field& source)
{
    // Tested first because the typed getters turn a null number into 0, and the copy would then
    // hold a value the source lacks.
    if (source.isNull()) {
        Clear();
        return;
    }
    // A BLOB target takes any source through asBytes.
    if (isBlobType(m_def.type)) {
        setAsBytes(source.asBytes());
        return;
    }
    // The target's type decides: a float 2.5 assigned to an integer field is read with AsInteger
    // and stored as 3, while a date-time source for a numeric field throws. Text targets take the
    // source's shown text.
    switch (m_def.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        setAsInteger(source.AsInteger());
        break;
    case FieldType::Float:
        setAsFloat(source.AsFloat());
        break;
    case FieldType::DateTime:
        setAsDateTime(source.AsDateTime());
        break;
    default:
        setAsString(source.AsString());
        break;
    }
}

} // namespace orvex
