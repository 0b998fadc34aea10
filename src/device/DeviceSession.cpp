#include "DeviceSession.h"

#include "Protocol.h"

#include <algorithm>

namespace orvex {

DeviceSession::DeviceSession(
    HidTransport& transport, MeasurementStore& store, PollTimer& timer, QObject* parent)
    : QObject(parent)
    , m_transport(transport)
    , m_store(store)
    , m_timer(timer)
{
    connect(&m_transport, &HidTransport::devicesChanged, this,
        &DeviceSession::JvHidDeviceController1DeviceChange);
    m_timer.onTimeout = [this] { Timer1Timer(); };
    m_timer.restart();
}

DeviceSession::~DeviceSession()
{
    // The program ends: the stand is let go without counting or announcing a lost oscillogram.
    m_timer.onTimeout = nullptr;
    m_writer.reset();
}

void DeviceSession::Timer1Timer()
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
    m_writer.reset(); // never waits: a write in progress finishes on the writer's thread
    m_info = {};
    m_decoderWired = false;
    m_readFailed = false;
    if (had) {
        m_store.abandonOscillogram(true);
        setOldData(OldDisplay | OldBars);
        emit checkedIn();
    }
}

bool DeviceSession::stillListed(const QList<HidDeviceInfo>& list) const
{
    return std::any_of(list.begin(), list.end(), [this](const HidDeviceInfo& d) {
        return d.path == m_info.path && d.productName == m_info.productName;
    });
}

void DeviceSession::JvHidDeviceController1DeviceChange()
{
    const QList<HidDeviceInfo> list = m_transport.devices();
    // Another device plugged in or out (a mouse, a barcode reader) leaves the stand alone: its
    // display, its link and an oscillogram in flight carry on.
    if (m_writer && !m_readFailed && stillListed(list))
        return;
    checkIn();
    m_unopenableSeen = false;
    for (int i = 0; i < list.size(); ++i)
        if (!JvHidDeviceController1Enumerate(list[i], i))
            break;
    // Decided once the search is over: a stand found again at once never shows as lost.
    setLinkState(m_writer      ? LinkState::Connected
            : m_unopenableSeen ? LinkState::NoAccess
                               : LinkState::NoStand);
}

bool DeviceSession::JvHidDeviceController1Enumerate(const HidDeviceInfo& device, int index)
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
    connect(&m_writer->device(), &HidDevice::reportReceived, this,
        &DeviceSession::JvHidDeviceController1DeviceData);
    connect(&m_writer->device(), &HidDevice::readFailed, this,
        &DeviceSession::JvHidDeviceController1DeviceDataError);
    return false;
}

void DeviceSession::JvHidDeviceController1DeviceData(const InputReport& report)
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
        decode(report);
        return;
    }
    // Until the stand has replaced what was shown before it was lost, see what each report
    // changes; what was pending for the view before it stays pending.
    const unsigned pending = m_store.takeChanges();
    decode(report);
    const unsigned made = m_store.changes();
    m_store.markChanged(pending);
    unsigned old = m_oldData;
    if (made & ChangeLcd)
        old &= ~unsigned(OldDisplay);
    if (made & ChangeBars)
        old &= ~unsigned(OldBars);
    setOldData(old);
}

void DeviceSession::decode(const InputReport& report)
{
    DecodeInputReport(m_store, *this,
        std::span(reinterpret_cast<const std::uint8_t*>(report.data.constData()),
            std::size_t(report.data.size())));
    if (m_steps)
        m_steps->reportDecoded();
}

void DeviceSession::JvHidDeviceController1DeviceDataError()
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

void DeviceSession::firmwareMismatch(const QString& text)
{
    if (firmwareHandler)
        firmwareHandler(text);
}

} // namespace orvex
