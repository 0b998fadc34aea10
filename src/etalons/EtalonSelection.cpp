#include "EtalonSelection.h"

#include "EtalonView.h"
#include "Field.h"
#include "Table.h"
#include "TableError.h"
#include "TextTrim.h"

#include <exception>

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
    QString failure;
    try {
        loadCurve();
    } catch (const TableError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isEmpty())
        m_curve.clear();
    emit changed();
    if (!failure.isEmpty())
        emit readFailed(failure);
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

void EtalonSelection::setCurveColour(ColourNumber colour)
{
    m_curve.setColour(colour);
    emit changed();
}

} // namespace orvex
