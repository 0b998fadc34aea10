#include "device/DeviceSession.h"

#include "device/InputReportFeed.h"
#include "device/Protocol.h"

#include <QDebug>

#include <algorithm>

namespace orvex {

DeviceSession::DeviceSession(HidTransport& transport, MeasurementStore& store, PollTimer& timer,
    InputReportSteps* steps, QObject* parent)
    : QObject(parent)
    , m_transport(transport)
    , m_store(store)
    , m_timer(timer)
    , m_steps(steps)
{
    connect(&m_transport, &HidTransport::devicesChanged, this, &DeviceSession::devicesChanged);
    connect(&m_timer, &PollTimer::timedOut, this, &DeviceSession::pollTimedOut);
    m_timer.restart();
}

DeviceSession::~DeviceSession()
{
    // The program ends: the stand is let go without counting or announcing a lost oscillogram.
    disconnect(&m_timer, nullptr, this, nullptr);
    logCounters("в конце работы / at the end of the session");
    m_writer.reset();
}

quint64 DeviceSession::lostCommands() const
{
    quint64 lost = m_lostCommands;
    if (m_writer)
        lost += m_writer->droppedWrites() - m_writer->mergedPolls();
    return lost;
}

QString DeviceSession::countersText(
    quint64 droppedReports, quint64 brokenOscillograms, quint64 lostCommands)
{
    return QStringLiteral("Отброшено отчетов: %1, оборванных осциллограмм: %2, "
                          "непереданных команд: %3")
        .arg(droppedReports)
        .arg(brokenOscillograms)
        .arg(lostCommands);
}

QString DeviceSession::countersText() const
{
    return countersText(m_store.DroppedReports, m_store.BrokenOscillograms, lostCommands());
}

void DeviceSession::logCounters(const char* when) const
{
    if (m_store.DroppedReports == 0 && m_store.BrokenOscillograms == 0 && lostCommands() == 0)
        return;
    qInfo().noquote() << QStringLiteral("Связь со стендом, %1: %2 (dropped reports, broken "
                                        "oscillograms, lost commands)")
                             .arg(QString::fromUtf8(when), countersText());
}

void DeviceSession::pollTimedOut()
{
    if (++m_silentPolls >= SilentPollsGrey)
        setLinkColour(LinkGrey);
    SendCommand(protocol::CmdPoll);
}

void DeviceSession::setLinkColour(ColourNumber c)
{
    if (c == m_linkColour)
        return;
    m_linkColour = c;
    emit linkColourChanged(c);
}

void DeviceSession::setLinkState(LinkState state)
{
    if (state == m_linkState)
        return;
    m_linkState = state;
    emit linkStateChanged(state);
}

void DeviceSession::setOldData(unsigned what)
{
    if (what == m_oldData)
        return;
    m_oldData = what;
    emit oldDataChanged(what);
}

void DeviceSession::checkIn()
{
    const bool had = m_writer != nullptr;
    if (had) {
        // The writer's count goes with it.
        m_lostCommands += m_writer->droppedWrites() - m_writer->mergedPolls();
    }
    m_writer.reset(); // never waits: a write in progress finishes on the writer's thread
    m_info = {};
    m_decoderWired = false;
    m_readFailed = false;
    if (had) {
        m_store.abandonOscillogram(true);
        setOldData(OldDisplay | OldBars);
        logCounters("стенд отпущен / stand let go");
        emit checkedIn();
    }
}

bool DeviceSession::stillListed(const QList<HidDeviceInfo>& list) const
{
    return std::any_of(list.begin(), list.end(), [this](const HidDeviceInfo& d) {
        return d.path == m_info.path && d.productName == m_info.productName;
    });
}

void DeviceSession::devicesChanged()
{
    const QList<HidDeviceInfo> list = m_transport.devices();
    // Another device plugged in or out (a mouse, a barcode reader) leaves the stand alone: its
    // display, its link and an oscillogram in flight carry on.
    if (m_writer && !m_readFailed && stillListed(list))
        return;
    checkIn();
    m_unopenableSeen = false;
    for (int i = 0; i < list.size(); ++i)
        if (!considerDevice(list[i], i))
            break;
    // Decided once the search is over: a stand found again at once never shows as lost.
    setLinkState(m_writer      ? LinkState::Connected
            : m_unopenableSeen ? LinkState::NoAccess
                               : LinkState::NoStand);
}

bool DeviceSession::considerDevice(const HidDeviceInfo& device, int index)
{
    setLinkColour(LinkGrey);
    // The display lines are blanked while the stand is searched for.
    m_store.LcdLines = {};
    m_store.markChanged(ChangeLcd);
    if (device.productName != QLatin1String(protocol::ProductName))
        return true;
    std::unique_ptr<HidDevice> opened = m_transport.open(index);
    if (!opened) {
        m_unopenableSeen = true;
        return true; // Not openable (no access, gone): keep looking.
    }
    m_writer = std::make_unique<DeviceWriter>(std::move(opened));
    m_info = device;
    // The kernel's hidraw queue holds 64 reports, as the stand's driver settings ask for.
    connect(&m_writer->device(), &HidDevice::reportReceived, this, &DeviceSession::reportReceived);
    connect(&m_writer->device(), &HidDevice::readFailed, this, &DeviceSession::readFailed);
    return false;
}

void DeviceSession::reportReceived(const InputReport& report)
{
    if (!m_writer)
        return;
    emit reportArrived(report, m_decoderWired);
    // The first report after a check-out only wires the decoder in.
    if (!m_decoderWired) {
        m_decoderWired = true;
        return;
    }
    if (m_oldData == OldNone) {
        DecodeInputReport(report);
        return;
    }
    // Until the stand has replaced what was shown before it was lost, see what each report
    // changes; what was pending for the view before it stays pending.
    const unsigned pending = m_store.takeChanges();
    DecodeInputReport(report);
    const unsigned made = m_store.changes();
    m_store.markChanged(pending);
    unsigned old = m_oldData;
    if (made & ChangeLcd)
        old &= ~unsigned(OldDisplay);
    if (made & ChangeBars)
        old &= ~unsigned(OldBars);
    setOldData(old);
}

void DeviceSession::DecodeInputReport(const InputReport& report)
{
    const ParsedReport parsed
        = parseInputReport(std::span(reinterpret_cast<const std::uint8_t*>(report.data.constData()),
            std::size_t(report.data.size())));
    const ReportOutcome outcome = applyReport(m_store, parsed, m_steps, m_applicationTitle);
    const LinkResponse response = linkResponse(parsed, outcome);
    if (response.linkAlive) {
        m_timer.restart();
        m_silentPolls = 0;
        setLinkColour(LinkAlive);
    }
    if (response.polled)
        SendCommand(protocol::CmdPoll);
    if (response.firmwareRejected)
        emit firmwareRejected(m_store.FirmwareGate);
    if (m_steps)
        m_steps->reportDecoded();
}

void DeviceSession::readFailed()
{
    if (!m_writer)
        return;
    // A read error counts as the first event after a check-out: it wires the decoder in.
    m_decoderWired = true;
    // Usually the stand was pulled: look at once rather than at the next scan, so a stand
    // plugged back in on the same node is opened anew.
    m_readFailed = true;
    m_transport.requestRescan();
}

void DeviceSession::SendCommand(std::uint8_t command)
{
    if (!m_writer)
        return;
    const int length = m_writer->device().outputReportLength();
    QByteArray report(std::max(length, 0), '\0');
    if (length >= 2)
        report[1] = char(command);
    m_writer->enqueue(report);
    emit commandSent(report);
}

} // namespace orvex
