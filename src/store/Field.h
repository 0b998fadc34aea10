#pragma once

#include "store/Schema.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace orvex {

class Table;

// One field of a table's current row. Reading a field without a value gives 0, an empty
// string, a null date-time or no bytes. Writing needs the table in edit or insert state.
// Field objects live while their table is open.
class Field
{
public:
    Field(Table& table, int index, const FieldDef& def);

    const QString& fieldName() const { return m_def.name; }
    FieldType dataType() const { return m_def.type; }
    int index() const { return m_index; }
    Table& table() const { return m_table; }
    bool isNull() const;

    QString AsString() const;
    // At most `maxChars` characters of the text, for a view; `cut` when more is stored. Cheap
    // whatever the stored text's size.
    QString shownText(qsizetype maxChars, bool* cut = nullptr) const;
    void setAsString(const QString& text);
    int AsInteger() const;
    void setAsInteger(int value);
    double AsFloat() const;
    void setAsFloat(double value);
    // The date-time of no value is the null QDateTime.
    QDateTime AsDateTime() const;
    void setAsDateTime(const QDateTime& value);
    QByteArray asBytes() const;
    void setAsBytes(const QByteArray& bytes);
    void Clear();
    // Copies the other field's whole value, BLOBs included, converted to this field's type.
    void Assign(const Field& source);

    // The text a grid shows for a stored value of the given type.
    static QString displayText(FieldType type, const QVariant& stored);

private:
    QVariant stored() const;
    [[noreturn]] void badAccess(const char* typeName) const;

    Table& m_table;
    int m_index;
    FieldDef m_def;
};

} // namespace orvex
