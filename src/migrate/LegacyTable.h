#pragma once

#include "paradox/ParadoxTable.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace orvex {

struct FieldDef;
struct TableDef;

// One table of an earlier version's base read through the Paradox reader (lenient: a value it
// cannot read is converted empty and reported) and matched field by field, by name in any
// case, with the terminal's table of the same name.
class LegacyTable
{
public:
    // Throws TableError with the reason, Russian first: a damaged table or blob file, or a table
    // of another structure (a known field of a type it cannot have, none of the known fields).
    // `codePage` 0 takes the header's 866 or 1251 at its word and reads any other as 1251.
    LegacyTable(const TableDef& def, const QString& path, int codePage);

    const TableDef& def() const { return *m_def; }
    const QString& path() const { return m_path; }
    int recordCount() const { return m_table.recordCount(); }
    int codePage() const { return m_codePage; } // the texts were read in this one
    int headerCodePage() const { return m_table.codePage(); }
    // The table's files that are read (.db and .mb), in bytes.
    qint64 bytes() const { return m_bytes; }

    // The terminal's fields that are carried, in the order values() gives them.
    const std::vector<const FieldDef*>& columns() const { return m_columns; }
    // The old table's fields the terminal does not use (not carried over).
    const QStringList& notCarried() const { return m_notCarried; }
    // The terminal's fields the old table lacks (they start empty).
    const QStringList& absent() const { return m_absent; }

    // Record `record` (0-based, in the stored order) in the table layer's representation, one
    // value per column (null for no value). A value that cannot be carried as it is (unreadable,
    // a fraction in an integer field) adds a line to `findings`.
    std::vector<QVariant> values(int record, QStringList& findings) const;
    // What a finding about a record and field says, for the lines of values() and others.
    QString finding(int record, const QString& field, const QString& ru, const QString& en) const;

    // How a Paradox field of one type becomes a field of the terminal's type.
    enum class Carry { None, Text, NumberText, Integer, Float, DateTime, Bytes };
    static Carry carry(const FieldDef& field, char paradoxType);

private:
    QVariant convert(int record, std::size_t column, QStringList& findings) const;

    const TableDef* m_def;
    QString m_path;
    ParadoxTable m_table;
    int m_codePage = 0;
    qint64 m_bytes = 0;
    std::vector<const FieldDef*> m_columns;
    std::vector<int> m_sources; // the Paradox field of each column
    std::vector<Carry> m_carry;
    QStringList m_notCarried;
    QStringList m_absent;
};

} // namespace orvex
