#pragma once

namespace orvex {

// The model steps that must follow the reports in their order: the link runs them around every
// decoded report, before the next one is decoded, so nothing depends on how fast the stand sends
// or on when the screen is next drawn. A replay of a capture runs the same steps.
class InputReportSteps
{
public:
    virtual ~InputReportSteps() = default;
    // A data report named its page; its data is not stored yet.
    virtual void pageReported() = 0;
    // A report was decoded.
    virtual void reportDecoded() = 0;
};

} // namespace orvex
