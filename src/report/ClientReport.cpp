/*
 * Runs a report build and tells listeners of the outcome: build() asks the verdict source first,
 * then hands its answer and the tables to ReportContent, which does the composing. Failure and
 * success both emit changed(), so a page on screen redraws either way.
 */
#include "report/ClientReport.h"

#include "clients/ClientFind.h"
#include "store/Table.h"

#include <optional>

namespace orvex {

ClientReport::ClientReport(Table& clients, Table& settings, const FlowGrid& flow,
    const ClientFind& find, EtalonCurveSource& etalon, QObject* parent)
    : QObject(parent)
    , m_clients(clients)
    , m_settings(settings)
    , m_flow(flow)
    , m_find(find)
    , m_etalon(etalon)
{
    for (Table* t : {&clients, &settings})
        connect(t, &Table::afterScroll, this, &ClientReport::recordsMoved);
}

void ClientReport::build()
{
    try {
        std::optional<VerdictInput> verdict;
        if (m_verdict)
            verdict = m_verdict();
        m_content.build(m_clients, m_settings, m_flow, m_choice, m_etalon,
            m_compare ? &m_find : nullptr, verdict ? &*verdict : nullptr);
    } catch (...) {
        // A throwing build leaves the previous page standing in m_content, so without this the old
        // record would stay on show.
        m_content.clear();
        m_built = false;
        emit changed();
        throw;
    }
    m_built = true;
    emit changed();
}

void ClientReport::recolour()
{
    m_content.recolour(m_settings, m_etalon.FastLineSeriesEtalon().colour());
    emit changed();
}

bool ClientReport::setGraphChoice(int choice)
{
    if (choice < 0 || choice >= ReportContent::ChoiceCount)
        return false;
    m_choice = choice;
    return true;
}

} // namespace orvex
