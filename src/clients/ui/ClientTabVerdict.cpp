// The client tab's verdict: the record's basis read, the flows as typed, the checks stored.
#include "clients/RecordChecks.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/VerdictPanel.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "widgets/OrvexApplication.h"

#include <QLabel>

namespace orvex {

void ClientTab::setVerdictBasis(VerdictBasis basis)
{
    m_verdictBasis = std::move(basis);
    verdictBasisChanged();
}

void ClientTab::setCurrentEtalon(std::function<int()> etalonNr)
{
    m_currentEtalon = std::move(etalonNr);
}

void ClientTab::verdictBasisChanged()
{
    if (m_started && m_clients.isActive())
        OrvexApplication::guard([this] { followRecord(); });
}

bool ClientTab::onRecord() const
{
    return m_clients.isActive()
        && (m_clients.state() == Table::State::Insert || m_clients.recordCount() > 0);
}

void ClientTab::followRecord()
{
    m_basis.reset();
    if (!onRecord()) {
        PanelVerdict->showNoRecord();
        judge();
        return;
    }
    VerdictPanel::Checks checks;
    checks.type = RecordChecks::injectorType(m_clients);
    for (int k = 1; k <= VerdictInjectors; ++k) {
        checks.leak[std::size_t(k - 1)]
            = RecordChecks::eyeCheck(m_clients, RecordChecks::Eye::Leak, k);
        checks.spray[std::size_t(k - 1)]
            = RecordChecks::eyeCheck(m_clients, RecordChecks::Eye::Spray, k);
    }
    PanelVerdict->showChecks(checks);
    // A verdict that cannot be read is said, and the rest of the change of record goes on.
    if (m_verdictBasis)
        OrvexApplication::guard([this] { m_basis = m_verdictBasis(); });
    judge();
}

void ClientTab::judge()
{
    // The marks by the record's norms; the type's own until a basis is known.
    m_flow.setNorms(m_basis ? m_basis->norms
                            : Norms::defaults(onRecord() ? RecordChecks::injectorType(m_clients)
                                                         : InjectorType::Unknown));
    try {
        m_flow.CheckFlowDeviation();
    } catch (const TableError&) {
        // A cell that is no number keeps the marks it had; the verdict takes the record's flows.
    }
    StringGrid1->refresh();
    if (!m_basis) {
        m_verdict.reset();
        for (VerdictLine* line : PanelVerdict->LabelVerdict)
            line->clear();
        PanelVerdict->LabelVerdictSummary->clear();
        return;
    }
    VerdictInput input = *m_basis;
    // The cell being typed into counts as typed; the others are the record's.
    if (const auto typed = m_flow.typedFlow()) {
        InjectorFigures& figures = input.injectors[std::size_t(typed->column - 1)];
        (typed->row == 1 ? figures.flowBefore : figures.flowAfter) = typed->flow;
    }
    m_verdict = judgeRecord(input);
    PanelVerdict->showVerdict(*m_verdict);
}

void ClientTab::pickInjectorType(InjectorType type)
{
    // The record may have been locked or left since the list was opened.
    if (onRecord() && m_editable.KlEditable())
        RecordChecks::storeInjectorType(m_clients, type);
    followRecord();
}

void ClientTab::pickEyeCheck(RecordChecks::Eye eye, int injector, EyeCheck check)
{
    if (onRecord() && m_editable.KlEditable())
        RecordChecks::storeEyeCheck(m_clients, eye, injector, check);
    followRecord();
}

} // namespace orvex
