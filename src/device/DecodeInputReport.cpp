/*
 * Turns one raw report from the stand into updates of the MeasurementStore, with the link's side
 * effects asked of the DecoderHost. DecodeInputReport checks the firmware gate and the length,
 * takes the kind from the first byte and hands the bytes to one decode step. The steps read at
 * fixed offsets and rely on that length check. They keep no state of their own: curves, running
 * sums and the half-built oscillogram live in the store between reports, so reports must be
 * decoded in order of arrival.
 */
#include "DecodeInputReport.h"

#include "LcdCharset.h"
#include "Protocol.h"

#include <QCoreApplication>

#include <cstring>

namespace orvex {

namespace {

using namespace protocol;

std::int8_t s8(const std::uint8_t* p)
{
    return std::int8_t(p[0]);
}

// Little-endian, whatever the host's byte order. Going through uint16 keeps the sign: FF FF
// becomes 65535, then -1.
std::int16_t s16(const std::uint8_t* p)
{
    return std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
}

std::int32_t s32(const std::uint8_t* p)
{
    return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8)
        | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
}

// Copies the bit pattern with memcpy, since reading the bytes through a float pointer would break
// aliasing and alignment rules.
float f32(const std::uint8_t* p)
{
    std::uint32_t bits = std::uint32_t(s32(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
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

void decodeDisplay(MeasurementStore& s, DecoderHost& host, const std::uint8_t* d)
{
    const int line = d[0] & 1;
    s.DevicePage = s8(d + 17);
    s.DeviceSubPage = s8(d + 18);
    s.LcdLines[std::size_t(line)] = decodeLcdLine(d + 1);
    s.markChanged(ChangeLcd | ChangeStatus);
    if (line == 0) {
        s.KeypadLayout = d[20];
        s.FirmwareMinor = d[19];
        if (s.FirmwareMinor < RequiredFirmwareMinor) {
            // A non-empty gate text makes DecodeInputReport ignore all further reports for this
            // store.
            s.FirmwareGate
                = firmwareMismatchText(QCoreApplication::applicationName(), s.FirmwareMinor);
            host.firmwareMismatch(s.FirmwareGate);
            return;
        }
    }
    s.DeviceBusy = s8(d + 21);
}

void decodeResistance(MeasurementStore& s, const std::uint8_t* d)
{
    s.BarSeries1.clear();
    for (int c = 0; c < ChannelCount; ++c) {
        const float r = f32(d + 1 + 4 * c);
        // A value outside the open range 0 to 100, or NaN, gets no bar, and the channel keeps its
        // earlier ChannelResistance.
        if (r > 0.0f && r < 100.0f) {
            addChannelBar(s, c, r);
            s.ChannelResistance[std::size_t(c)] = r;
        }
    }
    s.markChanged(ChangeBars);
}

void rebuildPulseBars(MeasurementStore& s)
{
    s.BarSeries1.clear();
    for (int c = 0; c < ChannelCount; ++c)
        if (s.LastPulse[std::size_t(c)] > 0)
            addChannelBar(s, c, s.LastPulse[std::size_t(c)]);
}

void decodePulsePoint(MeasurementStore& s, const std::uint8_t* d)
{
    // The low three bits can give 0 to 7, so the values past the last channel are dropped below.
    const int channel = d[1] & 7;
    if (!validChannel(channel)) {
        ++s.DroppedReports;
        return;
    }
    s.CurrentChannel = channel;
    Series& curve = s.ChannelSeries[std::size_t(channel)];
    // A clear top bit starts a new curve. This happens before the check on n, so a point too early
    // to plot still clears the old one.
    if ((d[1] & 0x80) == 0) {
        curve.clear();
        s.markChanged(ChangeSeries);
    }
    const int n = s16(d + 2);
    if (n <= 10)
        return;
    // Scaled in double and only then narrowed to float: a raw 2500000 becomes 2.5. With n = 11,
    // the first value plotted, x is 0.0286.
    const float y = float(double(s32(d + 4)) * 1e-6);
    const double x = n * 0.0026;
    curve.add(x, y);
    s.LastPulse[std::size_t(channel)] = y;
    rebuildPulseBars(s);
    s.markChanged(ChangeSeries | ChangeBars);
}

void decodeCleaningPoint(MeasurementStore& s, const std::uint8_t* d)
{
    // The remainder keeps the sign of the byte, so FF gives -1 and is rejected rather than wrapped
    // to a channel.
    const int channel = s8(d + 1) % ChannelCount;
    if (!validChannel(channel)) {
        ++s.DroppedReports;
        return;
    }
    s.CurrentChannel = channel;
    const auto c = std::size_t(channel);
    const float y = float(double(f32(d + 2)) * 1e-6);
    // The first point of a channel goes into the sum but not onto the curve. Values 2 and then 4
    // give one curve point (1, 4) and a bar at their mean, 3.
    if (s.CleaningCount[c] != 0) {
        s.ChannelSeries[c].add(s.CleaningCount[c], y);
        s.markChanged(ChangeSeries);
    }
    s.CleaningCount[c] += 1;
    s.CleaningSum[c] = s.CleaningSum[c] + y;
    s.BarSeries1.clear();
    for (int k = 0; k < ChannelCount; ++k)
        if (s.CleaningCount[std::size_t(k)] != 0)
            addChannelBar(
                s, k, double(s.CleaningSum[std::size_t(k)]) / s.CleaningCount[std::size_t(k)]);
    s.markChanged(ChangeBars);
}

// Every packet from the header (0) to the last one (`last`) came.
bool wholeUpTo(std::uint64_t received, int last)
{
    // For last = 2 this is (2 << 2) - 1 = 7, bits 0 to 2; a received mask of 5 then shows packet 1
    // missing. The separate case for 63 and up avoids shifting by the full width of the type,
    // which is undefined.
    const std::uint64_t all = last >= 63 ? ~std::uint64_t(0) : (std::uint64_t(2) << last) - 1;
    return (received & all) == all;
}

// Packet 0 opens an oscillogram and the later ones fill it by sequence number. The store's trace
// is replaced only once the set is whole, so a broken oscillogram leaves the previous trace in
// place.
void decodeScopePacket(MeasurementStore& s, const std::uint8_t* d)
{
    const int seq = s8(d + 1) % ScopeSeqModulo;
    if (seq < 0) {
        ++s.DroppedReports;
        return;
    }
    ScopeAssembly& a = s.ScopeInProgress;
    if (seq == 0) {
        const int channel = s8(d + 2) % ChannelCount;
        const int count = s16(d + 4) % ScopeCountModulo;
        if (!validChannel(channel) || count < 0) {
            ++s.DroppedReports;
            return;
        }
        // A header while another oscillogram is still open: that one lost its last packets.
        s.abandonOscillogram(true);
        s.CurrentChannel = channel;
        s.ScopeWindow = s8(d + 3);
        s.ScopeAxisMax = s.ScopeWindow * 0.1;
        s.ScopeCount = count;
        s.ScopeExpectedPackets = std::int16_t((2 * count) / ScopePayload + 1);
        std::fill_n(s.scopeChannel(channel), count, std::int16_t(0));
        // There is no return after this: the header runs on through the common path, which sets
        // bit 0 of the received mask that wholeUpTo demands.
        a = ScopeAssembly {true, channel, 0};
        s.markChanged(ChangeScopeAxis);
    }
    s.ScopeSeq = std::int16_t(seq);
    if (!a.open) {
        ++s.StrayScopePackets;
        return;
    }
    auto* area = reinterpret_cast<std::uint8_t*>(s.scopeChannel(a.channel));
    std::memcpy(area + ScopePayload * seq, d + 2, ScopePayload);
    a.received |= std::uint64_t(1) << seq;
    s.markChanged(ChangeScope);
    // A sequence number at or past the expected last one closes the oscillogram even if earlier
    // packets are missing. With a count of 0 it stays open until something else ends it.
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
    std::copy_n(s.scopeChannel(a.channel), s.ScopeCount, trace.raw.begin());
    ++s.CompletedOscillograms;
    s.ScopeComplete = true;
}

} // namespace

QString firmwareMismatchText(const QString& applicationTitle, int firmwareMinor)
{
    return QString(13, u' ') + u'"' + applicationTitle + u'"' + QStringLiteral("\n\n")
        + QStringLiteral("Версия модуля \"Orvex\" ") + QString::number(FirmwareMajor) + u'.'
        + QString::number(firmwareMinor) + u'\n' + QStringLiteral("требуется  ")
        + QString::number(FirmwareMajor) + u'.' + QString::number(RequiredFirmwareMinor);
}

void DecodeInputReport(MeasurementStore& s, DecoderHost& host, std::span<const std::uint8_t> data)
{
    if (!s.FirmwareGate.isEmpty())
        return;
    // Even an empty or short report restarts the timer and marks the link alive, because it still
    // shows that the stand is sending.
    host.restartPollTimer();
    host.markLinkAlive();
    if (data.empty()) {
        ++s.DroppedReports;
        return;
    }
    const std::uint8_t* d = data.data();
    // Bit 0 is left out, as display reports use it for the line number: a first byte of 05 gives
    // kind 2 with that bit set.
    const int kind = (d[0] >> 1) & 15;
    if (int(data.size()) < requiredLength(kind)) {
        ++s.DroppedReports;
        return;
    }
    if (kind == KindDisplay) {
        decodeDisplay(s, host, d);
        return;
    }
    s.DevicePage = kind - 1;
    s.markChanged(ChangeStatus);
    // A page change follows before the report's own data is stored, or bringing back the
    // page's snapshot would wipe it.
    host.pageReported();
    switch (kind) {
    case KindResistance:
        decodeResistance(s, d);
        break;
    case KindPulsePoint:
        decodePulsePoint(s, d);
        break;
    case KindCleaningPoint:
        decodeCleaningPoint(s, d);
        break;
    case KindScopePacket:
        decodeScopePacket(s, d);
        break;
    default:
        return; // kinds without a step only move the page
    }
    // Also reached when a step dropped its report for a bad channel or sequence number, so the
    // next poll does not depend on good data.
    host.sendCommand(CmdPoll);
}

} // namespace orvex
