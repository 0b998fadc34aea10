// libFuzzer target: any bytes as input reports must neither crash the decoder nor make it read
// outside a report or write outside the store.
//
// The first input byte picks the shape. Even: the rest is one report. Odd: the rest is a stream,
// so state carries from report to report (an oscillogram header followed by its packets, a page
// change followed by a snapshot). In the stream each report is a length byte and that many bytes;
// length bytes 0xFE and 0xFF save and restore the current page's snapshot instead.

#include "device/InputReportFeed.h"
#include "measure/MeasurementStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t MaxReport = 128;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void decode(orvex::MeasurementStore& store, const std::uint8_t* data, std::size_t size)
{
    if (size > MaxReport)
        size = MaxReport;
    // An exactly sized heap copy: reading one byte past the report is a heap overflow for ASan.
    std::unique_ptr<std::uint8_t[]> report(new std::uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(report.get(), data, size);
    const std::span<const std::uint8_t> bytes {report.get(), size};
    const orvex::ParsedReport parsed = orvex::parseInputReport(bytes);
    // Parsing is pure: the same bytes give the same kind of value (NaNs forbid comparing more).
    check(parsed.index() == orvex::parseInputReport(bytes).index());
    const bool gateOpen = store.FirmwareGate.isEmpty();
    const orvex::LinkResponse response
        = orvex::linkResponse(parsed, orvex::applyReport(store, parsed, nullptr, {}));
    // A poll only after a report with data, and only while the gate is open.
    check(!response.polled || (gateOpen && orvex::pollFollows(parsed)));
    check(response.linkAlive == gateOpen);

    check(store.CurrentChannel >= 0 && store.CurrentChannel < orvex::ChannelCount);
    check(store.ScopeSeq >= 0 && store.ScopeSeq < 60);
    check(store.ScopeCount >= 0 && store.ScopeCount < 2500);
    check(store.LcdLines[0].isEmpty() || store.LcdLines[0].size() == 16);
    check(store.LcdLines[1].isEmpty() || store.LcdLines[1].size() == 16);
    for (const orvex::Series& s : store.ChannelSeries)
        for (int i = 1; i < s.count(); ++i)
            check(!(s.xValue(i) < s.xValue(i - 1)));
    check(store.BarSeries1.count() <= orvex::ChannelCount);
    // The gate would end the program; reopen it so the rest of the input is still decoded.
    store.FirmwareGate.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Every input starts from a fresh store, so runs reproduce. Copying a pristine one into a
    // kept buffer is far cheaper than allocating the large store anew each time.
    static const auto pristine = std::make_unique<orvex::MeasurementStore>();
    static const auto store = std::make_unique<orvex::MeasurementStore>();
    *store = *pristine;

    const bool stream = data[0] & 1;
    ++data;
    --size;
    if (!stream) {
        decode(*store, data, size);
        return 0;
    }
    while (size > 0) {
        const std::uint8_t head = data[0];
        ++data;
        --size;
        if (head == 0xFE) {
            store->SaveModeSnapshot();
            continue;
        }
        if (head == 0xFF) {
            store->RestoreModeSnapshot();
            continue;
        }
        std::size_t length = head % (MaxReport + 1);
        if (length > size)
            length = size;
        decode(*store, data, length);
        data += length;
        size -= length;
    }
    return 0;
}
