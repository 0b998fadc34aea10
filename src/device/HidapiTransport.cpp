#include "HidapiTransport.h"

#include "HidReportDescriptor.h"
#include "Protocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <hidapi/hidapi.h>

namespace orvex {

namespace {

constexpr auto ScanInterval = std::chrono::milliseconds(500);

QString fromWide(const wchar_t* s)
{
    return s ? QString::fromWCharArray(s) : QString();
}

// hidapi 0.13 cannot read the report descriptor; on Linux the hidraw node's copy is in sysfs.
QByteArray readSysfsDescriptor(const QString& devicePath)
{
    const QString node = QFileInfo(devicePath).fileName(); // "hidrawN"
    QFile f(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(node));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

class HidapiDevice : public HidDevice
{
public:
    HidapiDevice(hid_device* handle, int outputLength, bool numbered)
        : m_handle(handle)
        , m_outputLength(outputLength)
        , m_numbered(numbered)
    {
        m_reader = std::thread([this] { readLoop(); });
    }

    ~HidapiDevice() override
    {
        m_stop = true;
        m_reader.join();
        hid_close(m_handle);
    }

    int outputReportLength() const override { return m_outputLength; }

    bool write(const QByteArray& report) override
    {
        return hid_write(m_handle, reinterpret_cast<const unsigned char*>(report.constData()),
                   size_t(report.size()))
            >= 0;
    }

private:
    void readLoop()
    {
        unsigned char buf[1024];
        QElapsedTimer clock;
        clock.start();
        bool failing = false;
        while (!m_stop) {
            const int n = hid_read_timeout(m_handle, buf, sizeof buf, 100);
            if (n < 0) {
                // Usually the stand was unplugged; the next scan notices. Retry quietly.
                if (!failing) {
                    failing = true;
                    const QString message = fromWide(hid_error(m_handle));
                    QMetaObject::invokeMethod(
                        this, [this, message] { emit readFailed(message); }, Qt::QueuedConnection);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            failing = false;
            if (n == 0)
                continue;
            // Unnumbered reports arrive without their ID byte, numbered ones with it.
            const int skip = m_numbered ? 1 : 0;
            InputReport r { QByteArray(reinterpret_cast<const char*>(buf) + skip, n - skip),
                clock.nsecsElapsed() };
            // Posted events to one receiver are delivered in order.
            QMetaObject::invokeMethod(
                this, [this, r = std::move(r)] { emit reportReceived(r); }, Qt::QueuedConnection);
        }
    }

    hid_device* m_handle;
    int m_outputLength;
    bool m_numbered;
    std::atomic<bool> m_stop { false };
    std::thread m_reader;
};

} // namespace

HidapiTransport::HidapiTransport(QObject* parent)
    : HidTransport(parent)
{
    hid_init();
    m_scanner = std::thread([this] { scanLoop(); });
}

HidapiTransport::~HidapiTransport()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
    }
    m_stopWake.notify_all();
    m_scanner.join();
    hid_exit();
}

void HidapiTransport::scanLoop()
{
    QList<HidDeviceInfo> previous;
    bool first = true;
    std::unique_lock lock(m_stopMutex);
    while (!m_stop) {
        lock.unlock();
        QList<HidDeviceInfo> list;
        hid_device_info* all = hid_enumerate(0, 0);
        for (hid_device_info* d = all; d; d = d->next)
            list.append(HidDeviceInfo { QString::fromLocal8Bit(d->path),
                fromWide(d->product_string), d->vendor_id, d->product_id });
        hid_free_enumeration(all);
        if (first || list != previous) {
            first = false;
            previous = list;
            QMetaObject::invokeMethod(
                this, [this, list] { publish(list); }, Qt::QueuedConnection);
        }
        lock.lock();
        m_stopWake.wait_for(lock, ScanInterval, [this] { return m_stop; });
    }
}

void HidapiTransport::publish(const QList<HidDeviceInfo>& list)
{
    m_devices = list;
    emit devicesChanged();
}

std::unique_ptr<HidDevice> HidapiTransport::open(int index)
{
    if (index < 0 || index >= m_devices.size())
        return nullptr;
    const QString path = m_devices[index].path;
    hid_device* handle = hid_open_path(path.toLocal8Bit().constData());
    if (!handle)
        return nullptr;
    const QByteArray descriptor = readSysfsDescriptor(path);
    int length = outputReportLengthFromDescriptor(descriptor);
    if (descriptor.isEmpty() || length < 0)
        length = protocol::DefaultOutputReportLength;
    return std::make_unique<HidapiDevice>(handle, length, descriptorUsesReportIds(descriptor));
}

} // namespace orvex
