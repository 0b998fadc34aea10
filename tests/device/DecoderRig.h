#pragma once

// Builders of input reports and a recording link for the decoder's tests.

#include "device/CaptureReplay.h"
#include "device/InputReportFeed.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace orvex::test {

// What the link did for a report, as a list in the order the session does it.
inline QStringList linkCalls(const LinkResponse& r)
{
    QStringList calls;
    if (r.linkAlive)
        calls << QStringLiteral("timer") << QStringLiteral("led");
    if (r.polled)
        calls << QStringLiteral("send 64");
    if (r.firmwareRejected)
        calls << QStringLiteral("firmware");
    return calls;
}

inline const QStringList Polled = {"timer", "led", "send 64"};
inline const QStringList NotPolled = {"timer", "led"};

// Builds one report: byte 0 carries the kind, the rest starts zeroed.
class Report
{
public:
    explicit Report(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    explicit Report(int kind, int size = 64, int byte0Extra = 0)
        : m_bytes(size, '\0')
    {
        if (size > 0)
            m_bytes[0] = char((kind << 1) | byte0Extra);
    }
    Report& u8(int offset, int v)
    {
        m_bytes[offset] = char(v);
        return *this;
    }
    Report& s16(int offset, int v) { return u8(offset, v & 0xFF).u8(offset + 1, (v >> 8) & 0xFF); }
    Report& s32(int offset, qint32 v)
    {
        for (int i = 0; i < 4; ++i)
            u8(offset + i, int((quint32(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Report& f32(int offset, float v)
    {
        qint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return s32(offset, bits);
    }
    operator QByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

inline QByteArray display(
    int line, const QByteArray& codes, int page, int subPage, int b19, int b20, int busy)
{
    Report r(0, 22, line);
    for (int i = 0; i < 16; ++i)
        r.u8(1 + i, i < codes.size() ? quint8(codes[i]) : 'a');
    return r.u8(17, page).u8(18, subPage).u8(19, b19).u8(20, b20).u8(21, busy);
}

inline QByteArray resistanceReport(const std::array<float, 6>& ohms)
{
    Report r(1, 25);
    for (int c = 0; c < 6; ++c)
        r.f32(1 + 4 * c, ohms[std::size_t(c)]);
    return r;
}

inline QByteArray pulse(int byte1, int n, qint32 v)
{
    return Report(2, 8).u8(1, byte1).s16(2, n).s32(4, v);
}

inline QByteArray cleaning(int byte1, float value)
{
    return Report(3, 6).u8(1, byte1).f32(2, value);
}

inline QByteArray scope(int seq, int fill = 0)
{
    Report r(9, 64);
    for (int i = 2; i < 64; ++i)
        r.u8(i, fill);
    return r.u8(1, seq);
}

inline QByteArray scopeHeaderReport(int seq, int channel, int window, int count)
{
    return Report(scope(seq, 0x11)).u8(2, channel).u8(3, window).s16(4, count);
}

struct Rig
{
    std::unique_ptr<MeasurementStore> store = std::make_unique<MeasurementStore>();
    InputReportFeed reports {*store, nullptr, QStringLiteral("OrvexTerminal")};
    // What the link did for the last report, and every firmware text it was shown.
    QStringList calls;
    QStringList firmwareTexts;

    // Hands the parser an exactly sized copy, so a sanitizer build catches any over-read.
    void feed(const QByteArray& report)
    {
        const std::vector<std::uint8_t> bytes(report.begin(), report.end());
        calls = linkCalls(reports.feed(bytes));
        if (calls.contains(QStringLiteral("firmware")))
            firmwareTexts << store->FirmwareGate;
    }
    std::string state() const { return capture::stateJson(*store); }
};

// The whole state of two stores, every field of every group; when they differ, the two texts
// are printed so the field shows.
inline bool sameStore(const MeasurementStore& a, const MeasurementStore& b)
{
    if (a == b)
        return true;
    qWarning(
        "stores differ:\n%s\n%s", capture::stateJson(a).c_str(), capture::stateJson(b).c_str());
    return false;
}

inline QStringList barLabels(const Series& bars)
{
    QStringList labels;
    for (const SeriesPoint& p : bars.points())
        labels << p.label;
    return labels;
}

} // namespace orvex::test
