#pragma once

#include "device/ParseInputReport.h"

#include <QString>

#include <cstdint>
#include <span>

namespace orvex {

class MeasurementStore;
class InputReportSteps;

// What the link does for one report, as DeviceSession does it.
struct LinkResponse
{
    bool linkAlive = false; // the poll timer restarts and the link indicator shows the stand alive
    bool polled = false; // the poll command goes out
    bool firmwareRejected = false; // the firmware gate shut: the terminal shows its text and ends
    bool operator==(const LinkResponse&) const = default;
};

// The link's part for a report, from its kind and what storing it did.
LinkResponse linkResponse(const ParsedReport& report, ReportOutcome outcome);

// Feeds reports to a store without a link: parses, stores, runs the model steps around each one
// as the session does, and answers what the link would have done. For the replay of a capture,
// tests and benchmarks.
class InputReportFeed
{
public:
    explicit InputReportFeed(
        MeasurementStore& store, InputReportSteps* steps = nullptr, QString applicationTitle = {})
        : m_store(store)
        , m_steps(steps)
        , m_title(std::move(applicationTitle))
    {
    }

    LinkResponse feed(std::span<const std::uint8_t> data);

    MeasurementStore& store() const { return m_store; }

private:
    MeasurementStore& m_store;
    InputReportSteps* m_steps;
    QString m_title;
};

} // namespace orvex
