#pragma once

#include "verdict/VerdictInput.h"

#include <QString>

#include <optional>

namespace orvex {

class NormsBook;
class Table;

// An etalon as the verdict reads it, with its own overrides of the norms (NormsOwn).
struct EtalonRecord
{
    EtalonFigures figures;
    QString normsOwn;
};

// The verdict's input of the client table's current record: its figures, the etalon it is
// judged against and the norms of its type. The etalon is read by statements of its own, so
// the etalon tab's cursor never moves; errors of the table layer throw TableError.
class RecordVerdictSource
{
public:
    RecordVerdictSource(Table& clients, Table& etalons, const NormsBook& norms);

    // The etalon by the record's EtalonNr (the one the live screen showed when the curves were
    // stored), else the one etalon whose Injector is the client's; none found, or several by
    // name: no etalon («эталон не выбран»). The type is the client's InjType, else the
    // etalon's; the norms those of the type, with the etalon's own overrides when it is
    // compared at all (of the client's type and injector).
    VerdictInput current() const;
    // The same record against a given etalon (the report's --etalon, the live screen's).
    VerdictInput against(const std::optional<EtalonRecord>& etalon, EtalonChoice choice) const;

    // The figures of the client table's current row. A resistance of 0 or none is no reading,
    // a flow is read wherever one is stored (the verdict takes a 0 for no figure, as the flow
    // grid shows it empty), a damaged curve is none.
    static std::array<InjectorFigures, VerdictInjectors> clientFigures(Table& clients);
    // The etalon table's current row (the etalon tab's, the terminal's current etalon), or none
    // on an empty or closed table; read through its fields, so the cursor stays.
    static std::optional<EtalonRecord> currentEtalon(Table& etalons);
    // The etalon whose Nr is `nr`, or none.
    static std::optional<EtalonRecord> etalonByNr(Table& etalons, int nr);
    // The one etalon whose Injector is `injector` (spaces around and case aside); none when no
    // etalon or more than one has it.
    static std::optional<EtalonRecord> etalonByName(Table& etalons, const QString& injector);

private:
    Table& m_clients;
    Table& m_etalons;
    const NormsBook& m_norms;
};

} // namespace orvex
