#pragma once

#include "verdict/Norms.h"

#include <QObject>
#include <QString>

#include <vector>

namespace orvex {

class Table;

// The norms of the base: the built-in thresholds of each injector type with the rows of the
// norms table `ot_norms` over them (one row per threshold the workshop changed, a missing row is
// the default), so every station of a shared base judges alike. Reads the table when it opens
// and again whenever it changes, here or at another station; a table that is closed or did not
// open gives the defaults.
class NormsBook : public QObject
{
    Q_OBJECT
public:
    // `norms`: the base's norms table (Tables::TableNorms), opened or not.
    explicit NormsBook(Table& norms, QObject* parent = nullptr);

    // The defaults of the type with the workshop's values over them (source Workshop).
    Norms forType(InjectorType type) const;
    // Stores the workshop's value of one threshold of a type; the default's own value removes
    // the row, so the threshold is the built-in one again. Throws TableError (a read-only or
    // unknown type, a value that is not a number, the table's own errors), the table left as
    // it was stored before.
    void setValue(InjectorType type, NormKey key, double value);
    // «По умолчанию»: deletes the type's rows, unknown keys included.
    void resetType(InjectorType type);

    // An etalon's own overrides (its NormsOwn memo: one `Key=value` per line, the key as
    // normKeyName says, the value with a dot; a comma typed by hand is read as one) over
    // `norms`, with the source Etalon. Lines it cannot read (an unknown key, say from a newer
    // program, or no number) are ignored here.
    static Norms withOverrides(const Norms& norms, const QString& normsOwn);
    // The memo for the thresholds of `norms` whose source is Etalon, one line each in the order
    // of NormKey; the lines of `previous` with a key this program does not know are kept after
    // them as they were, so an older station editing the etalon does not drop a newer one's.
    static QString overridesText(const Norms& norms, const QString& previous = {});

signals:
    // The workshop's norms changed (a «Нормы» edit, «По умолчанию», another station's change, the
    // table opened or closed): every verdict shown must be judged again.
    void changed();

private:
    struct Row
    {
        qint64 id = 0;
        InjectorType type = InjectorType::Unknown;
        NormKey key = NormKey::Count; // Count: a key this program does not know
        double value = 0;
    };
    // Reads the table again; true when what it holds changed.
    bool reload();
    void reloadAndTell();
    void reloadReporting() noexcept;
    void checkType(InjectorType type) const;
    void deleteRows(const std::vector<qint64>& ids);

    Table& m_table;
    std::vector<Row> m_rows; // in record order
};

} // namespace orvex
