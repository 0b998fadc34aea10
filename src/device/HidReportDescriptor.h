#pragma once

#include <QByteArray>

#include <optional>

namespace orvex {

// The longest report of each kind a HID report descriptor declares, in bytes with the report ID
// byte counted whether or not the descriptor numbers its reports (as a HID driver reports
// them); 0 for a kind it does not declare.
struct HidReportLengths
{
    int input = 0;
    int output = 0;
    int feature = 0;

    friend bool operator==(const HidReportLengths&, const HidReportLengths&) = default;
};

// Nothing when the descriptor is malformed (an item runs past its end, a pop without a push,
// a report longer than 64 KiB).
std::optional<HidReportLengths> reportLengthsFromDescriptor(const QByteArray& descriptor);

// The output report length a HID report descriptor declares, report ID byte included (the
// longest output report when there are several), or -1 when the descriptor is malformed.
// Zero when it declares no output report.
int outputReportLengthFromDescriptor(const QByteArray& descriptor);

// Whether the descriptor numbers its reports (has any Report ID item).
bool descriptorUsesReportIds(const QByteArray& descriptor);

} // namespace orvex
