#pragma once

#include <QString>

namespace orvex {

class Table;

// The text of one field of a table, as a text control bound to it reads and writes it: reading
// gives nothing while the table is closed, writing starts the edit first (even on a row already
// in edit: it drops a held command's values) and reports a refusal instead of throwing. While it
// writes, the table's events must not reload the control (writing()).
class FieldText
{
public:
    FieldText(Table& table, QString field);

    Table& table() const { return m_table; }
    bool active() const;
    // At most `maxChars` characters of the field, cheap whatever it holds; `cut` when more is
    // stored. A control showing a cut text must not write it back: the rest would be lost.
    QString read(qsizetype maxChars, bool* cut) const;
    // False when the table refused it; the refusal went to its session's error sink.
    bool write(const QString& text);
    bool writing() const { return m_writing; }

    // A control is read-only while its table is closed or it shows a cut text, and gets its own
    // setting back after.
    template <class Control> void lockWhileInactive(Control& control, bool inactive)
    {
        if (inactive == m_locked)
            return;
        if (inactive) {
            m_ownReadOnly = control.isReadOnly();
            control.setReadOnly(true);
        } else {
            control.setReadOnly(m_ownReadOnly);
        }
        m_locked = inactive;
    }

private:
    Table& m_table;
    QString m_field;
    bool m_writing = false;
    bool m_locked = false;
    bool m_ownReadOnly = false;
};

} // namespace orvex
