#include "etalons/EtalonSelection.h"

#include "etalons/EtalonView.h"
#include "records/RecordVerdictSource.h"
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
    // As every verdict reads an etalon: a resistance or nominal flow of 0 is none, a damaged
    // curve is none (the etalon view says why).
    std::optional<EtalonRecord> e = RecordVerdictSource::currentEtalon(m_etalons);
    m_normsOwn = e ? e->normsOwn : QString();
    if (e)
        m_figures = std::move(e->figures);
    else
        m_figures.reset();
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
