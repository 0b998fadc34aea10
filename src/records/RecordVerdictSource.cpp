/*
 * Gathers what a verdict is judged from: the figures of the client record at the cursor, the
 * etalon to compare with and the thresholds. current looks for the etalon by its stored number,
 * then by name, and passes it to against, which settles the injector type, then the norms for that
 * type. The client record and currentEtalon are read through the tables' fields, while the lookups
 * by number and name run their own SQL query, apart from the etalon table's cursor. Columns an
 * older base lacks are read as empty values.
 */
#include "records/RecordVerdictSource.h"

#include "records/NormsBook.h"
#include "store/Field.h"
#include "store/GraphBlob.h"
#include "store/Schema.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "store/TableSql.h"
#include "verdict/Verdict.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace orvex {

namespace {

const QString EtalonTable = QStringLiteral("ot_etalon");

// Both coordinates of a sound curve; anything a writer never produces (ragged, unequal,
// not finite) is no curve for the verdict, as the report leaves it out.
CurvePoints curveOf(const QByteArray& xBytes, const QByteArray& yBytes)
{
    CurvePoints c;
    // A coordinate takes 8 bytes: 16 and 16 bytes make two points, 16 and 12 make no curve.
    if (xBytes.size() % 8 || yBytes.size() % 8 || xBytes.size() != yBytes.size())
        return c;
    const QVector<double> x = GraphBlob::decode(xBytes);
    const QVector<double> y = GraphBlob::decode(yBytes);
    // `c` is filled after all points have passed, so one bad coordinate gives an empty curve and
    // not a shortened one.
    for (qsizetype i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return c;
    c.x.assign(x.begin(), x.end());
    c.y.assign(y.begin(), y.end());
    return c;
}

// The same rule for a curve read through the table's field: whatever GraphBlob::load does not call
// good becomes an empty curve.
CurvePoints curveOf(Table& table, const QString& name)
{
    const GraphRead read = GraphBlob::load(table, name);
    CurvePoints c;
    if (!read.isGood())
        return c;
    c.x.assign(read.curve.x.begin(), read.curve.x.end());
    c.y.assign(read.curve.y.begin(), read.curve.y.end());
    return c;
}

// Null, text that is no number, zero and negative values all mean "not given", so a 0 left in a
// record is not judged as a measurement.
std::optional<double> resistanceOf(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double r = v.toDouble(&ok);
    if (!ok || !std::isfinite(r) || r <= 0)
        return std::nullopt;
    return r;
}

// Null when the base has no such column, so the result must be tested before use.
Field* field(Table& table, const QString& name)
{
    return table.findField(name);
}

// 1 is Good and 2 is Fault; any other number, a null or a missing column is NotChecked.
EyeCheck eyeOf(Table& clients, const QString& name)
{
    const Field* f = field(clients, name);
    if (!f || f->isNull())
        return EyeCheck::NotChecked;
    const int v = f->AsInteger();
    return v == 1 ? EyeCheck::Good : v == 2 ? EyeCheck::Fault : EyeCheck::NotChecked;
}

// Being noreturn, it lets callers go on without a return after it.
[[noreturn]] void fail(const QSqlQuery& q, const Table& etalons)
{
    throw TableError(QStringLiteral("Эталон базы %1 не прочитан: %2")
                         .arg(etalons.filePath(), q.lastError().text()));
}

// The etalon columns the verdict reads, those of this base (an older one may lack some).
QStringList etalonColumns(Table& etalons)
{
    // The order is a contract with etalonOf, which reads by position. A missing column is replaced
    // by NULL and not left out: without FlowNom, NormsOwn is still at position 5.
    QStringList columns;
    for (const char* name : {"Nr", "Injector", "InjType", "Rx", "FlowNom", "NormsOwn", "DataTx_X",
             "DataTx_Y", "DataGb_X", "DataGb_Y"})
        columns << (etalons.findField(QLatin1String(name)) ? Schema::quoted(QLatin1String(name))
                                                           : QStringLiteral("NULL"));
    return columns;
}

// The positions are those of etalonColumns; a column added or moved there must be changed here
// too.
EtalonRecord etalonOf(const QSqlQuery& q)
{
    EtalonRecord e;
    e.figures.nr = q.value(0).toInt();
    e.figures.name = q.value(1).toString();
    e.figures.type = injectorTypeFromCode(q.value(2).toInt());
    e.figures.rx = resistanceOf(q.value(3));
    const auto nominal = resistanceOf(q.value(4)); // the same rule: 0 or none is none
    e.figures.flowNominal = nominal;
    e.normsOwn = q.value(5).toString();
    e.figures.tx = curveOf(q.value(6).toByteArray(), q.value(7).toByteArray());
    e.figures.gb = curveOf(q.value(8).toByteArray(), q.value(9).toByteArray());
    return e;
}

} // namespace

RecordVerdictSource::RecordVerdictSource(Table& clients, Table& etalons, const NormsBook& norms)
    : m_clients(clients)
    , m_etalons(etalons)
    , m_norms(norms)
{
}

std::array<InjectorFigures, VerdictInjectors> RecordVerdictSource::clientFigures(Table& clients)
{
    // Without a current record the figures go back empty. A new record being entered into an empty
    // table is not counted yet, hence the test for the Insert state.
    std::array<InjectorFigures, VerdictInjectors> figures {};
    if (!clients.isActive()
        || (clients.recordCount() == 0 && clients.state() != Table::State::Insert))
        return figures;
    for (int k = 1; k <= VerdictInjectors; ++k) {
        // Field names count from 1 and the array from 0: `Rx1` goes to index 0.
        InjectorFigures& f = figures[std::size_t(k - 1)];
        const QString n = QString::number(k);
        // The null test comes before AsFloat, which returns a plain number and could not tell null
        // from a value.
        if (Field* rx = field(clients, QStringLiteral("Rx") + n))
            f.rx = rx->isNull() ? std::nullopt : resistanceOf(rx->AsFloat());
        // Unlike a resistance, a flow of 0 is taken over as a measured value; a null leaves the
        // figure unset.
        for (auto [name, flow] : {std::pair {QStringLiteral("PhA_"), &f.flowBefore},
                 std::pair {QStringLiteral("PhB_"), &f.flowAfter}})
            if (Field* ph = field(clients, name + n); ph && !ph->isNull())
                *flow = ph->AsInteger();
        f.tx = curveOf(clients, QStringLiteral("DataTx") + n);
        f.gb = curveOf(clients, QStringLiteral("DataGb") + n);
        f.leak = eyeOf(clients, QStringLiteral("Leak_") + n);
        f.spray = eyeOf(clients, QStringLiteral("Spray_") + n);
    }
    return figures;
}

// Reads the etalon at the table's cursor. One still being inserted counts as well, which the
// lookups by SQL could not find before it is stored.
std::optional<EtalonRecord> RecordVerdictSource::currentEtalon(Table& etalons)
{
    if (!etalons.isActive()
        || (etalons.recordCount() == 0 && etalons.state() != Table::State::Insert))
        return std::nullopt;
    // A missing column gives an invalid QVariant, which reads as 0, as empty text or, through
    // resistanceOf, as no value.
    const auto value = [&](const char* name) {
        const Field* f = etalons.findField(QLatin1String(name));
        return f ? etalons.value(f->index()) : QVariant();
    };
    EtalonRecord e;
    e.figures.nr = value("Nr").toInt();
    e.figures.name = value("Injector").toString();
    e.figures.type = injectorTypeFromCode(value("InjType").toInt());
    e.figures.rx = resistanceOf(value("Rx"));
    e.figures.flowNominal = resistanceOf(value("FlowNom"));
    e.normsOwn = value("NormsOwn").toString();
    e.figures.tx = curveOf(etalons, QStringLiteral("DataTx"));
    e.figures.gb = curveOf(etalons, QStringLiteral("DataGb"));
    return e;
}

std::optional<EtalonRecord> RecordVerdictSource::etalonByNr(Table& etalons, int nr)
{
    // Zero stands for "no etalon stored", so no query is made for it.
    if (nr <= 0 || !etalons.isActive())
        return std::nullopt;
    const TableSql sql(etalons);
    QSqlQuery q(sql.database());
    // The row is read once from front to back, so the driver need not cache it with its curves.
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                  .arg(etalonColumns(etalons).join(u','), sql.name(EtalonTable),
                      Schema::quoted(QStringLiteral("Nr"))));
    q.addBindValue(nr);
    if (!q.exec())
        fail(q, etalons);
    // next() answers false both for no row and for a failed read; lastError tells the two apart,
    // so a failure is not taken for a missing etalon.
    if (!q.next()) {
        if (q.lastError().isValid())
            fail(q, etalons);
        return std::nullopt;
    }
    return etalonOf(q);
}

std::optional<EtalonRecord> RecordVerdictSource::etalonByName(
    Table& etalons, const QString& injector)
{
    // Names are compared in the loop below and not in SQL, so blanks at the ends and letter case
    // are ignored by Qt's rules whatever the database does.
    const QString wanted = injector.trimmed();
    if (wanted.isEmpty() || !etalons.isActive())
        return std::nullopt;
    const TableSql sql(etalons);
    QSqlQuery q(sql.database());
    q.setForwardOnly(true);
    // The names only: the curves of the one that matches are read after.
    if (!q.exec(QStringLiteral("SELECT %1, %2 FROM %3")
                    .arg(Schema::quoted(QStringLiteral("Nr")),
                        Schema::quoted(QStringLiteral("Injector")), sql.name(EtalonTable))))
        fail(q, etalons);
    // `found` ends as the number of the last match and is used when it is the sole one.
    int found = 0;
    int matches = 0;
    while (q.next())
        if (q.value(1).toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            found = q.value(0).toInt();
            ++matches;
        }
    if (q.lastError().isValid())
        fail(q, etalons);
    // Two etalons with the same name give nothing, as there is no telling which one is meant. The
    // number is looked up by a second query, so an etalon deleted in between gives nothing too.
    return matches == 1 ? etalonByNr(etalons, found) : std::nullopt;
}

VerdictInput RecordVerdictSource::current() const
{
    const Field* nr = m_clients.findField(QStringLiteral("EtalonNr"));
    // A null or missing number becomes 0, which etalonByNr answers with nothing, and the search by
    // name follows. The same happens when the stored number belongs to an etalon that has been
    // deleted.
    const int stored = nr && !nr->isNull() ? nr->AsInteger() : 0;
    if (auto e = etalonByNr(m_etalons, stored))
        return against(e, EtalonChoice::Stored);
    const Field* injector = m_clients.findField(QStringLiteral("Injector"));
    if (auto e = etalonByName(m_etalons, injector ? injector->AsString() : QString()))
        return against(e, EtalonChoice::ByName);
    return against(std::nullopt, EtalonChoice::None);
}

// The order of steps matters: the figures and the injector name first, then the type, which may
// come from the etalon, then the norms, which depend on the type.
VerdictInput RecordVerdictSource::against(
    const std::optional<EtalonRecord>& etalon, EtalonChoice choice) const
{
    VerdictInput in;
    in.injectors = clientFigures(m_clients);
    if (const Field* injector = m_clients.findField(QStringLiteral("Injector")))
        in.injector = injector->AsString();
    const Field* type = m_clients.findField(QStringLiteral("InjType"));
    in.type = injectorTypeFromCode(type && !type->isNull() ? type->AsInteger() : 0);
    // With the choice None a given etalon is ignored, so the input's etalon and choice stay in
    // step.
    if (etalon && choice != EtalonChoice::None) {
        in.etalon = etalon->figures;
        in.choice = choice;
        // An unknown type is the etalon's, unless the etalon is another injector's.
        if (in.type == InjectorType::Unknown
            && !etalonOfAnotherType(in.injector, InjectorType::Unknown, etalon->figures))
            in.type = etalon->figures.type;
    }
    // Values are laid over each other in three layers: built-in defaults, the workshop's rows,
    // then the etalon's own overrides.
    in.norms = m_norms.forType(in.type);
    // An etalon of another type stays in the input but brings no overrides, since they were set
    // for its own type. in.etalon is filled only from `etalon`, so the dereference of `etalon`
    // below is covered by this test.
    if (in.etalon && !etalonOfAnotherType(in.injector, in.type, *in.etalon))
        in.norms = NormsBook::withOverrides(in.norms, etalon->normsOwn);
    return in;
}

} // namespace orvex
