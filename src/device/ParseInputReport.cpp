/*
 * Decodes one input report into a variant value and then applies that value to the measurement
 * store. parseInputReport() takes the kind from byte 0 and checks the length before a parser for
 * that kind touches its fixed offsets, so the parsers hold no bounds checks. applyReport() deals
 * with the firmware gate, malformed reports and display lines itself and sends the rest through
 * DataStore to the store functions. An oscillogram spans many reports, so its assembly state lives
 * in the store between calls.
 */
#include "device/ParseInputReport.h"

#include "device/LcdCharset.h"
#include "measure/InputReportSteps.h"
#include "measure/MeasurementStore.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace orvex {

namespace {

using namespace protocol;

std::int8_t s8(const std::uint8_t* p)
{
    return std::int8_t(p[0]);
}

std::int16_t s16(const std::uint8_t* p)
{
    return std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
}

std::int32_t s32(const std::uint8_t* p)
{
    return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8)
        | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
}

float f32(const std::uint8_t* p)
{
    std::uint32_t bits = std::uint32_t(s32(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

report::DisplayLine parseDisplay(const std::uint8_t* d)
{
    report::DisplayLine r;
    r.line = d[0] & 1;
    r.text = decodeLcdLine(d + 1);
    r.page = s8(d + 17);
    r.subPage = s8(d + 18);
    r.firmwareMinor = d[19];
    r.keypadLayout = d[20];
    r.busy = s8(d + 21);
    return r;
}

report::Resistance parseResistance(const std::uint8_t* d)
{
    report::Resistance r;
    for (int c = 0; c < ChannelCount; ++c)
        r.ohms[std::size_t(c)] = f32(d + 1 + 4 * c);
    return r;
}

report::PulsePoint parsePulsePoint(const std::uint8_t* d)
{
    report::PulsePoint r;
    r.channel = d[1] & 7;
    r.continuesCurve = (d[1] & 0x80) != 0;
    r.step = s16(d + 2);
    // The wire value is an integer in millionths: 3100000 becomes 3.1. The product is taken in
    // double because a float cannot hold every 32-bit integer.
    r.value = float(double(s32(d + 4)) * 1e-6);
    return r;
}

report::CleaningPoint parseCleaningPoint(const std::uint8_t* d)
{
    report::CleaningPoint r;
    // The remainder keeps the sign of a negative byte, so -1 stays -1 and is rejected when stored,
    // while 7 wraps to channel 1.
    r.channel = s8(d + 1) % ChannelCount;
    r.value = float(double(f32(d + 2)) * 1e-6);
    return r;
}

report::ScopePacket parseScopePacket(const std::uint8_t* d)
{
    report::ScopePacket r;
    r.seq = s8(d + 1) % ScopeSeqModulo;
    if (r.seq == 0) {
        r.channel = s8(d + 2) % ChannelCount;
        r.window = s8(d + 3);
        r.count = s16(d + 4) % ScopeCountModulo;
    }
    // In packet 0 the payload overlaps the header fields, so the oscillogram's first two samples
    // are the header's bytes: channel and window, then the count.
    std::memcpy(r.payload.data(), d + 2, ScopePayload);
    return r;
}

bool validChannel(int c)
{
    return c >= 0 && c < ChannelCount;
}

// The bar labels "1" ... "6", shared rather than formatted per report.
const QString& channelLabel(int c)
{
    static const QString labels[ChannelCount] = {QStringLiteral("1"), QStringLiteral("2"),
        QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
    return labels[c];
}

void addChannelBar(MeasurementStore& s, int c, double value)
{
    s.BarSeries1.addBar(value, channelLabel(c), s.ChannelSeries[std::size_t(c)].colour());
}

// Every field is a plain copy: the store is told of a change once per report.
ReportOutcome storeDisplay(
    MeasurementStore& s, const report::DisplayLine& r, const QString& applicationTitle)
{
    s.DevicePage = r.page;
    s.DeviceSubPage = r.subPage;
    s.LcdLines[std::size_t(r.line)] = r.text;
    s.markChanged(ChangeLcd | ChangeStatus);
    // The firmware is judged on the lower line alone. A rejected report has already stored its
    // page and text but leaves DeviceBusy as it was.
    if (r.line == 0) {
        s.KeypadLayout = r.keypadLayout;
        s.FirmwareMinor = r.firmwareMinor;
        if (s.FirmwareMinor < RequiredFirmwareMinor) {
            s.FirmwareGate = firmwareMismatchText(applicationTitle, s.FirmwareMinor);
            return ReportOutcome::FirmwareRejected;
        }
    }
    s.DeviceBusy = r.busy;
    return ReportOutcome::Stored;
}

void storeResistance(MeasurementStore& s, const report::Resistance& r)
{
    s.BarSeries1.clear();
    for (int c = 0; c < ChannelCount; ++c) {
        const float ohms = r.ohms[std::size_t(c)];
        // NaN fails these comparisons as well. A channel without a reading gets no bar but keeps
        // its earlier ChannelResistance.
        if (ohms > 0.0f && ohms < 100.0f) {
            addChannelBar(s, c, ohms);
            s.ChannelResistance[std::size_t(c)] = ohms;
        }
    }
    s.markChanged(ChangeBars);
}

void rebuildPulseBars(MeasurementStore& s)
{
    // The bars are rebuilt whole from LastPulse, so channels measured earlier keep theirs while
    // one channel's curve grows.
    s.BarSeries1.clear();
    for (int c = 0; c < ChannelCount; ++c)
        if (s.LastPulse[std::size_t(c)] > 0)
            addChannelBar(s, c, s.LastPulse[std::size_t(c)]);
}

void storePulsePoint(MeasurementStore& s, const report::PulsePoint& r)
{
    if (!validChannel(r.channel)) {
        ++s.DroppedReports;
        return;
    }
    s.CurrentChannel = r.channel;
    Series& curve = s.ChannelSeries[std::size_t(r.channel)];
    if (!r.continuesCurve) {
        curve.clear();
        s.markChanged(ChangeSeries);
    }
    // This comes after the clearing above, so a first point at step 10 or less still empties the
    // old curve, while LastPulse keeps its former value.
    if (r.step <= 10)
        return;
    curve.add(r.step * 0.0026, r.value);
    s.LastPulse[std::size_t(r.channel)] = r.value;
    rebuildPulseBars(s);
    s.markChanged(ChangeSeries | ChangeBars);
}

void storeCleaningPoint(MeasurementStore& s, const report::CleaningPoint& r)
{
    if (!validChannel(r.channel)) {
        ++s.DroppedReports;
        return;
    }
    s.CurrentChannel = r.channel;
    const auto c = std::size_t(r.channel);
    // The count before this point is its x position, so a channel's first measurement enters only
    // the average and the second is drawn at x = 1.
    if (s.CleaningCount[c] != 0) {
        s.ChannelSeries[c].add(s.CleaningCount[c], r.value);
        s.markChanged(ChangeSeries);
    }
    s.CleaningCount[c] += 1;
    s.CleaningSum[c] = s.CleaningSum[c] + r.value;
    s.BarSeries1.clear();
    // Each bar is a running mean: values 2.0 and 3.0 give 2.5. The count test also keeps out a
    // division by zero.
    for (int k = 0; k < ChannelCount; ++k)
        if (s.CleaningCount[std::size_t(k)] != 0)
            addChannelBar(
                s, k, double(s.CleaningSum[std::size_t(k)]) / s.CleaningCount[std::size_t(k)]);
    s.markChanged(ChangeBars);
}

// Every packet from the header (0) to the last one (`last`) came.
bool wholeUpTo(std::uint64_t received, int last)
{
    // For last = 2 this is (2 << 2) - 1 = 7, bits 0 to 2. From 63 up the mask is all ones, which
    // keeps the shift count below 64.
    const std::uint64_t all = last >= 63 ? ~std::uint64_t(0) : (std::uint64_t(2) << last) - 1;
    return (received & all) == all;
}

void storeScopePacket(MeasurementStore& s, const report::ScopePacket& r)
{
    if (r.seq < 0) {
        ++s.DroppedReports;
        return;
    }
    ScopeAssembly& a = s.ScopeInProgress;
    if (r.seq == 0) {
        if (!validChannel(r.channel) || r.count < 0) {
            ++s.DroppedReports;
            return;
        }
        // A header while another oscillogram is still open: that one lost its last packets.
        s.abandonOscillogram(true);
        s.CurrentChannel = r.channel;
        s.ScopeWindow = r.window;
        s.ScopeAxisMax = s.ScopeWindow * 0.1;
        s.ScopeCount = r.count;
        // This is the number of the last packet, not how many there are: with 62-byte payloads
        // 1000 samples give 2000 / 62 + 1 = 33, so packets 0 to 33 are awaited.
        s.ScopeExpectedPackets = std::int16_t((2 * r.count) / ScopePayload + 1);
        std::fill_n(s.scopeChannel(r.channel), r.count, std::int16_t(0));
        a = ScopeAssembly {true, r.channel, 0};
        s.markChanged(ChangeScopeAxis);
    }
    s.ScopeSeq = std::int16_t(r.seq);
    // Packets that come without an open header, or after the last packet closed the assembly, are
    // counted and dropped.
    if (!a.open) {
        ++s.StrayScopePackets;
        return;
    }
    auto* area = reinterpret_cast<std::uint8_t*>(s.scopeChannel(a.channel));
    // The packet number gives the place, so packets between the header and the last one may come
    // in any order, and a repeat overwrites its own bytes. Numbers go up to 59, so a channel's
    // area must hold 60 payloads.
    std::memcpy(area + ScopePayload * r.seq, r.payload.data(), ScopePayload);
    a.received |= std::uint64_t(1) << r.seq;
    s.markChanged(ChangeScope);
    // With a count of 0 nothing completes: such an oscillogram stays open even past its last
    // packet.
    if (s.ScopeSeq < s.ScopeExpectedPackets || s.ScopeCount == 0)
        return;
    // The last packet: the oscillogram ends here, whole or broken.
    a.open = false;
    if (!wholeUpTo(a.received, s.ScopeExpectedPackets)) {
        ++s.BrokenOscillograms;
        return;
    }
    ScopeTrace& trace = s.ScopeTraces[std::size_t(a.channel)];
    trace.count = s.ScopeCount;
    trace.analysed = false;
    trace.opening = 0;
    // Only a whole oscillogram gets here, so a broken one leaves the channel's previous trace as
    // it was.
    std::copy_n(s.scopeChannel(a.channel), s.ScopeCount, trace.raw.begin());
    ++s.CompletedOscillograms;
    s.ScopeComplete = true;
}

struct DataStore
{
    MeasurementStore& s;
    void operator()(const report::Resistance& r) const { storeResistance(s, r); }
    void operator()(const report::PulsePoint& r) const { storePulsePoint(s, r); }
    void operator()(const report::CleaningPoint& r) const { storeCleaningPoint(s, r); }
    void operator()(const report::ScopePacket& r) const { storeScopePacket(s, r); }
    // Kinds without data only move the page; the other two never get here.
    void operator()(const report::PageOnly&) const { }
    void operator()(const report::Malformed&) const { }
    void operator()(const report::DisplayLine&) const { }
};

} // namespace

ParsedReport parseInputReport(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return report::Malformed {};
    const std::uint8_t* d = data.data();
    // Bits 1 to 4 hold the kind; bit 0 is shifted out, as display reports use it for the line.
    // 0x12 gives kind 9.
    const int kind = (d[0] >> 1) & 15;
    if (int(data.size()) < requiredLength(kind))
        return report::Malformed {};
    switch (kind) {
    case KindDisplay:
        return parseDisplay(d);
    case KindResistance:
        return parseResistance(d);
    case KindPulsePoint:
        return parsePulsePoint(d);
    case KindCleaningPoint:
        return parseCleaningPoint(d);
    case KindScopePacket:
        return parseScopePacket(d);
    default:
        // In this branch a kind is one above its page, so kind 4 moves to page 3.
        return report::PageOnly {kind - 1};
    }
}

int dataPage(const ParsedReport& r)
{
    return std::visit(
        [](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T,
                              report::Malformed> || std::is_same_v<T, report::DisplayLine>)
                return -1;
            else
                return v.page;
        },
        r);
}

bool pollFollows(const ParsedReport& r)
{
    return !std::holds_alternative<report::Malformed>(r)
        && !std::holds_alternative<report::DisplayLine>(r)
        && !std::holds_alternative<report::PageOnly>(r);
}

QString firmwareMismatchText(const QString& applicationTitle, int firmwareMinor)
{
    return QString(13, u' ') + u'"' + applicationTitle + u'"' + QStringLiteral("\n\n")
        + QStringLiteral("Версия модуля \"Orvex\" ") + QString::number(FirmwareMajor) + u'.'
        + QString::number(firmwareMinor) + u'\n' + QStringLiteral("требуется  ")
        + QString::number(FirmwareMajor) + u'.' + QString::number(RequiredFirmwareMinor);
}

ReportOutcome applyReport(MeasurementStore& s, const ParsedReport& r, InputReportSteps* steps,
    const QString& applicationTitle)
{
    // The gate's text doubles as its flag: firmwareMismatchText() never returns an empty string,
    // so once storeDisplay() has set it, later reports are ignored while the text stands.
    if (!s.FirmwareGate.isEmpty())
        return ReportOutcome::Ignored;
    if (std::holds_alternative<report::Malformed>(r)) {
        ++s.DroppedReports;
        return ReportOutcome::Stored;
    }
    if (const auto* display = std::get_if<report::DisplayLine>(&r))
        return storeDisplay(s, *display, applicationTitle);
    s.DevicePage = dataPage(r);
    s.markChanged(ChangeStatus);
    // A page change follows before the report's own data is stored, or bringing back the
    // page's snapshot would wipe it.
    if (steps)
        steps->pageReported();
    std::visit(DataStore {s}, r);
    return ReportOutcome::Stored;
}

} // namespace orvex
