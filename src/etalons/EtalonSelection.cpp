#include "etalons/EtalonSelection.h"

#include "etalons/EtalonView.h"
#include "records/TextTrim.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableErrorSink.h"

namespace orvex {

EtalonSelection::EtalonSelection(Table& etalons, QObject* parent)
    : QObject(parent)
    , m_etalons(etalons)
{
}

bool EtalonSelection::onEtalon() const
{
    return m_etalons.isActive()
        && (m_etalons.state() == Table::State::Insert || m_etalons.recordCount() > 0);
}

void EtalonSelection::selectKind(EtalonKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged(kind);
    if (!m_started || !m_etalons.isActive())
        return;
    // Called from the terminal's model step and the report's build: a table error is told where
    // the table tells its other errors, and they go on without the curve.
    const bool loaded = reportingErrors(m_etalons.session().errorSink(), false, [this] {
        loadCurve();
        return true;
    });
    if (!loaded)
        m_curve.clear();
    emit changed();
}

void EtalonSelection::reload()
{
    if (!m_started || !m_etalons.isActive())
        return;
    const bool onRecord = onEtalon();
    m_name = onRecord ? EtalonView::etalonLabel(
                 oneLine(m_etalons.FieldByName(QStringLiteral("Injector")).shownText(256), 120))
                      : QString();
    m_rx = onRecord ? m_etalons.FieldByName(QStringLiteral("Rx")).AsFloat() : 0;
    loadCurve();
    loadFigures();
    emit changed();
}

void EtalonSelection::loadCurve()
{
    const bool onRecord = onEtalon();
    m_tmgb = onRecord ? m_etalons.FieldByName(QStringLiteral("TmGB")).AsFloat() : 0;
    m_curveError.clear();
    if (!onRecord) {
        m_curve.clear();
        return;
    }
    const GraphRead read = EtalonView::loadCurve(m_etalons, m_kind, m_curve);
    if (read.isDamaged())
        m_curveError = QStringLiteral("Кривая эталона повреждена: ") + read.reason;
}

void EtalonSelection::loadFigures()
{
    m_normsOwn.clear();
    if (!onEtalon()) {
        m_figures.reset();
        return;
    }
    if (const Field* own = m_etalons.findField(QStringLiteral("NormsOwn")))
        m_normsOwn = own->AsString();
    EtalonFigures f;
    const auto number = [this](const char* name) -> std::optional<double> {
        // FlowNom and NormsOwn are missing from a base of an earlier version until its upgrade.
        const Field* field = m_etalons.findField(QLatin1String(name));
        if (!field || field->isNull())
            return std::nullopt;
        return field->AsFloat();
    };
    f.nr = int(number("Nr").value_or(0));
    f.name = trimBlanksAndControls(m_etalons.FieldByName(QStringLiteral("Injector")).AsString());
    f.type = injectorTypeFromCode(int(number("InjType").value_or(0)));
    // A resistance of 0 is none: capture stores 0 for a channel that gave no reading.
    if (const std::optional<double> rx = number("Rx"); rx && *rx > 0)
        f.rx = rx;
    if (const std::optional<double> flow = number("FlowNom"); flow && *flow > 0)
        f.flowNominal = flow;
    for (const EtalonKind kind : {EtalonKind::Tx, EtalonKind::Gb}) {
        // The shown kind's curve is read already; a damaged curve reads as none here, the
        // etalon view says why.
        Series other;
        if (kind != m_kind)
            EtalonView::loadCurve(m_etalons, kind, other);
        const Series& curve = kind == m_kind ? m_curve : other;
        CurvePoints& points = kind == EtalonKind::Tx ? f.tx : f.gb;
        points.x.reserve(std::size_t(curve.count()));
        points.y.reserve(std::size_t(curve.count()));
        for (const SeriesPoint& p : curve.points()) {
            points.x.push_back(p.x);
            points.y.push_back(p.y);
        }
    }
    m_figures = std::move(f);
}

void EtalonSelection::setCurveColour(ColourNumber colour)
{
    // Coming back to the main window sets the colours again: nothing to redraw if they stay.
    if (m_curve.colour() == colour)
        return;
    m_curve.setColour(colour);
    emit changed();
}

} // namespace orvex
