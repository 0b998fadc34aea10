#pragma once

#include "device/DeviceWriter.h"
#include "device/HidTransport.h"
#include "device/ParseInputReport.h"
#include "device/PollTimer.h"
#include "device/Protocol.h"
#include "measure/InputReportSteps.h"
#include "measure/MeasurementStore.h"

#include <QObject>

#include <memory>

namespace orvex {

// Finds the stand among the HID devices, keeps it checked out, feeds its reports to the decoder,
// polls it and sends it one-byte commands. GUI thread only.
class DeviceSession : public QObject
{
    Q_OBJECT
public:
    static constexpr ColourNumber LinkGrey = colourNumber(128, 128, 128);
    static constexpr ColourNumber LinkAlive = colourNumber(0, 127, 0);

    // Whether the stand is checked out, and if not, why: the operator is told which.
    enum class LinkState {
        NoStand, // no "Orvex HID" listed
        NoAccess, // listed, but none could be opened (no permission on its node, most likely)
        Connected,
    };
    Q_ENUM(LinkState)

    // What the store holds from before the stand was last lost and the stand has not replaced
    // since: the screen marks it as old.
    enum OldData : unsigned {
        OldNone = 0,
        OldDisplay = 1u << 0, // the display lines
        OldBars = 1u << 1, // the bars
    };

    // `steps` are the model steps run around every decoded report (page follow, oscillogram
    // analysis), in report order; null for the store alone. They outlive the session.
    DeviceSession(HidTransport& transport, MeasurementStore& store, PollTimer& timer,
        InputReportSteps* steps, QObject* parent = nullptr);
    ~DeviceSession() override;

    // Sends one output report carrying `command`, if a device is checked out.
    void SendCommand(std::uint8_t command);

    bool hasDevice() const { return m_writer != nullptr; }
    // Waits until the commands sent so far are written; blocks, so for tests and tools only.
    bool waitUntilWritten(std::chrono::milliseconds timeout) const
    {
        return !m_writer || m_writer->waitUntilIdle(timeout);
    }
    const HidDeviceInfo& deviceInfo() const { return m_info; }
    // The checked-out device's identity; null while none is.
    const HidIdentity* deviceIdentity() const
    {
        return m_writer ? &m_writer->device().identity() : nullptr;
    }
    ColourNumber linkColour() const { return m_linkColour; }
    LinkState linkState() const { return m_linkState; }
    unsigned oldData() const { return m_oldData; }

    // The program's name in the firmware gate's text; empty until set.
    void setApplicationTitle(const QString& title) { m_applicationTitle = title; }

    // Output reports that the full queue turned away since the session began. Merged polls are
    // not counted: the poll waiting in the queue asks the same.
    quint64 lostCommands() const;
    // The link's counters for the service engineer: reports dropped, oscillograms broken,
    // commands lost.
    QString countersText() const;
    static QString countersText(
        quint64 droppedReports, quint64 brokenOscillograms, quint64 lostCommands);

    // The handlers of the device link, public so a test can drive them in order.
    // The list of HID devices changed: keep the stand, or look for it anew.
    void devicesChanged();
    // One listed device during the search: false once it is the stand and checked out.
    bool considerDevice(const HidDeviceInfo& device, int index);
    void reportReceived(const InputReport& report);
    void readFailed();
    // The stand has been silent for a poll interval: poll it. Silent for SilentPollsGrey polls in
    // a row, it no longer answers, and the panel shows it.
    void pollTimedOut();
    static constexpr int SilentPollsGrey = 5;

signals:
    void linkColourChanged(orvex::ColourNumber colour);
    void linkStateChanged(orvex::DeviceSession::LinkState state);
    // OldData flags.
    void oldDataChanged(unsigned what);
    // Every report that arrived from the checked-out device, before it is handled; `decoded` is
    // false for the first one after a check-out, which only wires the decoder in.
    void reportArrived(const orvex::InputReport& report, bool decoded);
    // The stand was let go (unplugged, or the link failed): an oscillogram in progress is lost.
    void checkedIn();
    // Every output report written, whole.
    void commandSent(const QByteArray& report);
    // The stand's firmware is too old: `text` is the "Аппаратное несоответствие" message; the
    // terminal shows it and ends with exit code 1.
    void firmwareRejected(const QString& text);

private:
    void setLinkColour(ColourNumber c);
    void setLinkState(LinkState state);
    void setOldData(unsigned what);
    void checkIn();
    // One input report: parsed, stored, and the link's own part (the poll, the link timer, the
    // firmware gate) decided from what it was.
    void DecodeInputReport(const InputReport& report);
    void logCounters(const char* when) const;
    bool stillListed(const QList<HidDeviceInfo>& list) const;

    HidTransport& m_transport;
    MeasurementStore& m_store;
    PollTimer& m_timer;
    // The checked-out device and the thread that writes to it: the GUI thread never waits on
    // the link, not even when a stalled stand blocks a write.
    std::unique_ptr<DeviceWriter> m_writer;
    HidDeviceInfo m_info;
    bool m_decoderWired = false;
    // A read on the stand's handle failed: the next scan opens it anew even if it is listed.
    bool m_readFailed = false;
    InputReportSteps* m_steps = nullptr;
    QString m_applicationTitle;
    // The commands lost by the writers of earlier check-outs.
    quint64 m_lostCommands = 0;
    ColourNumber m_linkColour = LinkGrey;
    int m_silentPolls = 0;
    LinkState m_linkState = LinkState::NoStand;
    // An "Orvex HID" was passed over during this enumeration because it could not be opened.
    bool m_unopenableSeen = false;
    unsigned m_oldData = OldNone;
};

} // namespace orvex
