#pragma once

#include "verdict/Norms.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvex {

// What a «Нормы» page shows and checks, without widgets: one injector type's thresholds as rows
// and the check of a value typed into one of them. A workshop page edits the norms of the base
// for a type; an etalon's page edits that etalon's own overrides over its type's norms, where a
// value equal to the type's is no override and an empty one removes it.
class NormsPage
{
public:
    enum class Mode { Workshop, Etalon };

    struct Row
    {
        NormKey key = NormKey::RxMin;
        QString label; // normKeyLabel
        QString value; // with a decimal comma
        QString unit; // «Ом», «%», «ms»
        QString source; // normSourceText
    };

    // What becomes of a typed value. Refused: `refusal` says why, nothing is stored. Accepted:
    // `value` is what to store; for an etalon no value means "no override of this key".
    struct Change
    {
        bool accepted = false;
        QString refusal;
        NormKey key = NormKey::RxMin;
        std::optional<double> value;
    };

    // The keys a type's page shows, in the page's order: those its verdict uses (normApplies);
    // no type, no rows.
    static QList<NormKey> keysOf(InjectorType type);
    static QString unitOf(NormKey key);
    // A threshold as the operator reads and types it: a decimal comma, no trailing zeros.
    static QString valueText(double value);
    // A typed number, with a comma or a dot; nothing when it is not one.
    static std::optional<double> parseValue(const QString& text);

    // The workshop's norms of `type` as the base holds them (defaults and workshop rows).
    void showWorkshop(InjectorType type, const Norms& norms);
    // An etalon of `type`: the type's norms of the base, and the etalon's with its overrides.
    void showEtalon(InjectorType type, const Norms& typeNorms, const Norms& etalonNorms);

    Mode mode() const { return m_mode; }
    InjectorType type() const { return m_type; }
    // The norms shown; for an etalon, with its overrides (their source Etalon).
    const Norms& norms() const { return m_norms; }
    QList<Row> rows() const;
    Row row(NormKey key) const;

    // `text` typed for `key`: a number ≥ 0, and the lower end of a window or of a band never
    // above its upper end. An etalon's empty text, or its type's own value, removes the
    // override.
    Change check(NormKey key, const QString& text) const;
    // Takes an accepted change into the norms shown (the etalon's edits are kept here until the
    // caller stores them; the workshop's are read back from the base).
    void apply(const Change& change);

private:
    Mode m_mode = Mode::Workshop;
    InjectorType m_type = InjectorType::Unknown;
    Norms m_norms;
    Norms m_typeNorms; // an etalon's type's norms, what an override differs from
};

} // namespace orvex
