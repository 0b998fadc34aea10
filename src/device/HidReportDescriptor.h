#pragma once

#include <QByteArray>

namespace orvex {

// The output report length a HID report descriptor declares, report ID byte included (the
// longest output report when there are several), or -1 when the descriptor is malformed.
// Zero when it declares no output report.
int outputReportLengthFromDescriptor(const QByteArray& descriptor);

// Whether the descriptor numbers its reports (has any Report ID item).
bool descriptorUsesReportIds(const QByteArray& descriptor);

} // namespace orvex
