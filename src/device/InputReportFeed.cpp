#include "device/InputReportFeed.h"

#include "measure/InputReportSteps.h"
#include "measure/MeasurementStore.h"

namespace orvex {

LinkResponse linkResponse(const ParsedReport& report, ReportOutcome outcome)
{
    LinkResponse response;
    // With the gate shut the stand is as good as gone: not even its liveness counts.
    if (outcome == ReportOutcome::Ignored)
        return response;
    response.linkAlive = true;
    response.polled = outcome == ReportOutcome::Stored && pollFollows(report);
    response.firmwareRejected = outcome == ReportOutcome::FirmwareRejected;
    return response;
}

LinkResponse InputReportFeed::feed(std::span<const std::uint8_t> data)
{
    const ParsedReport parsed = parseInputReport(data);
    const ReportOutcome outcome = applyReport(m_store, parsed, m_steps, m_title);
    if (m_steps)
        m_steps->reportDecoded();
    return linkResponse(parsed, outcome);
}

} // namespace orvex
