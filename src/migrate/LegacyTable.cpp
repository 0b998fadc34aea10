/*
 * Opens one old Paradox table, decides field by field what can be carried into the terminal's
 * table, and converts records on request. The constructor does all the matching and throws if the
 * table has another structure, so an existing object can be read without further structural
 * checks. It leaves three parallel lists, the target field, the source index and the way of
 * conversion, which share one column index. values() then runs convert() over these columns; a
 * single bad value costs a finding and not the table.
 */
#include "migrate/LegacyTable.h"

#include "store/Schema.h"
#include "store/TableError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <climits>
#include <cmath>

namespace orvex {

namespace {

// A Russian installation's table may name a Western code page while its texts are
// windows-1251 (the etalon import reads them so too); only the two Cyrillic ones are believed.
ParadoxTable openTable(const QString& path, int forced)
{
    // The first open also serves to learn the header's code page. A header of 1252 causes a second
    // open with 1251 forced, one of 866 is kept, and a page given by the caller skips the check.
    ParadoxTable::Options options;
    options.lenient = true;
    options.codePageOverride = forced;
    ParadoxTable table = ParadoxTable::open(path, options);
    if (forced == 0 && table.codePage() != 866 && table.codePage() != 1251) {
        options.codePageOverride = 1251;
        table = ParadoxTable::open(path, options);
    }
    return table;
}

// Fields the operator types in the grid as he likes: the earlier version may have kept them as
// numbers; the terminal keeps their text.
bool typedFreely(const QString& name)
{
    // The names compared are those of the terminal's definition, so the exact case is enough
    // however the old table spells them.
    return name == QLatin1String("Odometr") || name == QLatin1String("Engine")
        || name == QLatin1String("Lx");
}

// Paradox type letters. The autoincrement '+' is included, so an old record number can fill an
// ordinary integer field.
bool isNumber(char t)
{
    return t == 'N' || t == '$' || t == '#' || t == 'S' || t == 'I' || t == '+';
}

// Milliseconds are written only when there are some: 14:07 on 5 March 2009 gives
// 2009-03-05T14:07:00.
QString dateTimeText(const QDate& date, const QTime& time)
{
    // From the date and the time themselves: a local time in a daylight-saving gap is no valid
    // QDateTime, but it is what the old table holds.
    return date.toString(Qt::ISODate) + QLatin1Char('T')
        + time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

} // namespace

// The terminal's type is looked at first and then the Paradox letter, so 'M' becomes text for a
// memo field but bytes for a graphic or blob. None makes the constructor refuse the whole table.
LegacyTable::Carry LegacyTable::carry(const FieldDef& field, char t)
{
    switch (field.type) {
    case FieldType::Text:
        if (t == 'A' || t == 'M')
            return Carry::Text;
        // Odometr stored as 'N' becomes NumberText; any other text field stored as 'N' is taken as
        // a sign of another structure.
        return typedFreely(field.name) && isNumber(t) ? Carry::NumberText : Carry::None;
    case FieldType::Memo:
        return t == 'A' || t == 'M' ? Carry::Text : Carry::None;
    case FieldType::Integer:
        return isNumber(t) ? Carry::Integer : Carry::None;
    case FieldType::Float:
        return isNumber(t) ? Carry::Float : Carry::None;
    case FieldType::DateTime:
        return t == '@' || t == 'D' ? Carry::DateTime : Carry::None;
    case FieldType::Graph:
    case FieldType::Blob:
        return t == 'B' || t == 'O' || t == 'G' || t == 'Y' || t == 'M' ? Carry::Bytes
                                                                        : Carry::None;
    // The constructor passes over AutoInc fields before it asks, so this answer does not refuse a
    // table there.
    case FieldType::AutoInc:
        break;
    }
    return Carry::None;
}

namespace {

// A field the earlier version's table had, to name one in a refusal.
QString firstFieldName(const TableDef& def)
{
    // Fields added later are passed over, since their absence says nothing about an old table. The
    // fallback needs a definition with at least one field.
    for (const FieldDef& f : def.fields)
        if (f.type != FieldType::AutoInc && f.since == 1)
            return f.name;
    return def.fields.front().name;
}

} // namespace

// Opening happens in the initializer list, so a damaged file throws before any matching starts.
LegacyTable::LegacyTable(const TableDef& def, const QString& path, int codePage)
    : m_def(&def)
    , m_path(path)
    , m_table(openTable(path, codePage))
{
    // headerCodePage() reports m_table.codePage(), so the page really used is worked out
    // separately here. The rule must stay the same as in openTable(), or the report would name a
    // page the texts were not read in.
    m_codePage = codePage != 0                                      ? codePage
        : (m_table.codePage() == 866 || m_table.codePage() == 1251) ? m_table.codePage()
                                                                    : 1251;
    m_bytes = QFileInfo(path).size();
    if (const QString mb = ParadoxTable::findBlobFile(path); !mb.isEmpty())
        m_bytes += QFileInfo(mb).size();

    const QString shown = QFileInfo(path).fileName();
    const auto& fields = m_table.fields();
    // Marks the old fields already taken, so one source never fills two columns. What is still
    // unmarked at the end becomes m_notCarried.
    std::vector<bool> used(fields.size(), false);
    for (const FieldDef& field : def.fields) {
        int source = -1;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!used[i] && fields[i].name.compare(field.name, Qt::CaseInsensitive) == 0) {
                source = int(i);
                break;
            }
        }
        // Skipped before it is marked as used, so an old field of this name is listed among those
        // not carried over.
        if (field.type == FieldType::AutoInc)
            continue; // the record number: this base numbers its own records
        if (source < 0) {
            // A field the earlier version never had starts empty without a word.
            if (field.since == 1)
                m_absent << field.name;
            continue;
        }
        const Carry how = carry(field, fields[std::size_t(source)].type);
        if (how == Carry::None)
            throw TableError(QStringLiteral("%1: поле «%2» типа Paradox «%3» не может быть полем "
                                            "«%2» этой программы: это таблица другой структуры.\n"
                                            "(%1: field '%2' of Paradox type '%3' cannot be the "
                                            "terminal's field: a table of another structure)")
                                 .arg(shown, field.name,
                                     QString(QLatin1Char(fields[std::size_t(source)].type))));
        // These four lines belong together: convert() uses one index for all three lists.
        used[std::size_t(source)] = true;
        m_columns.push_back(&field);
        m_sources.push_back(source);
        m_carry.push_back(how);
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!used[i])
            m_notCarried << fields[i].name;
    // A table kept in key order cannot do without its key, so a missing key field refuses it even
    // when other fields match.
    const bool keyMissing = def.order == RecordOrder::Key && m_absent.contains(def.keyField);
    if (m_columns.empty() || keyMissing)
        throw TableError(QStringLiteral("%1: нет поля «%2» и других полей таблицы этой программы: "
                                        "это таблица другой структуры.\n(%1: none of the "
                                        "terminal's fields, such as '%2': a table of another "
                                        "structure)")
                             .arg(shown, keyMissing ? def.keyField : firstFieldName(def)));
}

// Records are counted from 0 in the code and from 1 in the text. The two messages go in with the
// last arg() call, so percent signs in them are left alone.
QString LegacyTable::finding(
    int record, const QString& field, const QString& ru, const QString& en) const
{
    return QStringLiteral("%1, запись %2, поле %3: %4 (%1, record %2, field %3: %5)")
        .arg(m_def->sqlName)
        .arg(record + 1)
        .arg(field, ru, en);
}

// A value that cannot be carried still takes its place as a null, so the result lines up with
// columns().
std::vector<QVariant> LegacyTable::values(int record, QStringList& findings) const
{
    std::vector<QVariant> out;
    out.reserve(m_columns.size());
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        out.push_back(convert(record, c, findings));
    return out;
}

// The checks run from the most basic one: unreadable, then bytes, then null, and only then the
// conversion by type.
QVariant LegacyTable::convert(int record, std::size_t column, QStringList& findings) const
{
    const int source = m_sources[column];
    const QString& name = m_columns[column]->name;
    if (m_table.isUnreadable(record, source)) {
        // isUnreadable() only says that the value is lost; the reason in both languages has to be
        // looked up in the reader's list.
        for (const ParadoxTable::Unreadable& u : m_table.unreadable()) {
            if (u.record == record && u.field == source) {
                findings << finding(record, name, u.ru + QStringLiteral("; перенесено пустым"),
                    u.en + QStringLiteral("; converted empty"));
                break;
            }
        }
        return {};
    }
    // 'Y' fields are read with value() and the other byte types with blobBytes(). An empty blob
    // becomes null, the same as no value.
    if (m_carry[column] == Carry::Bytes) {
        if (m_table.fields()[std::size_t(source)].type == 'Y')
            return m_table.value(record, source);
        const QByteArray bytes = m_table.blobBytes(record, source);
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    const QVariant v = m_table.value(record, source);
    if (v.isNull())
        return {};
    switch (m_carry[column]) {
    case Carry::Text:
        return v.toString();
    case Carry::NumberText:
        // Whole numbers are printed directly; the others get the fewest digits that read back as
        // the same double, so 0.1 stays "0.1".
        if (v.typeId() == QMetaType::Int)
            return QString::number(v.toInt());
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Carry::Integer: {
        if (v.typeId() == QMetaType::Int)
            return qlonglong(v.toInt());
        // The range is tested before llround(), whose result is unspecified for a value that does
        // not fit. The limit is the same on both sides, so as doubles both 2147483648 and
        // -2147483648 become null with a finding, as do NaN and infinity.
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::fabs(d) > double(INT_MAX)) {
            findings << finding(record, name,
                QStringLiteral("число %1 не помещается в целое поле; перенесено пустым")
                    .arg(d, 0, 'g', 17),
                QStringLiteral("%1 does not fit an integer field; converted empty")
                    .arg(d, 0, 'g', 17));
            return {};
        }
        // Halves round away from zero: 2.5 is carried as 3 and -2.5 as -3. The rounded value is
        // kept, and the finding tells the operator about it.
        const qlonglong rounded = std::llround(d);
        if (double(rounded) != d)
            findings << finding(record, name,
                QStringLiteral("дробное число %1 в целом поле; перенесено как %2")
                    .arg(d, 0, 'g', 17)
                    .arg(rounded),
                QStringLiteral("fraction %1 in an integer field; converted as %2")
                    .arg(d, 0, 'g', 17)
                    .arg(rounded));
        return rounded;
    }
    case Carry::Float:
        return v.toDouble();
    case Carry::DateTime:
        // A date without a time becomes midnight, T00:00:00.
        if (v.typeId() == QMetaType::QDate)
            return dateTimeText(v.toDate(), QTime(0, 0));
        return dateTimeText(v.toDateTime().date(), v.toDateTime().time());
    // Bytes were dealt with above, and the constructor never stores None.
    case Carry::Bytes:
    case Carry::None:
        break;
    }
    return {};
}

} // namespace orvex
