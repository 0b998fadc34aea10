#include "device/HidapiTransport.h"

#include "device/HidReportDescriptor.h"
#include "device/Protocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <hidapi/hidapi.h>
#include <utility>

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

// hidapi 0.13 keeps one error string per handle and one global one, each replaced without a lock
// by every call: a handle is used by one thread only, and the calls that touch the global one
// (init, enumerate, open, exit) go through this lock.
std::mutex& globalLock()
{
    static std::mutex lock;
    return lock;
}

// Two handles on the device, as the stand's driver expects, each used by one thread: the
// writing one by the thread that calls write() (the DeviceWriter's), the reading one by the read
// loop. Both are closed by the destructor, once neither thread uses them any more.
class HidapiDevice : public HidDevice
{
public:
    HidapiDevice(hid_device* writer, hid_device* reader, int outputLength, bool numbered)
        : m_writer(writer)
        , m_reader(reader)
        , m_outputLength(outputLength)
        , m_numbered(numbered)
    {
        m_thread = std::thread([this] { readLoop(); });
    }

    ~HidapiDevice() override
    {
        {
            std::lock_guard lock(m_stopMutex);
            m_stop = true;
        }
        m_stopWake.notify_all();
        m_thread.join();
        hid_close(m_reader);
        hid_close(m_writer);
    }

    int outputReportLength() const override { return m_outputLength; }

    // One thread at a time: hidapi replaces the handle's error string without a lock.
    bool write(const QByteArray& report) override
    {
        return hid_write(m_writer, reinterpret_cast<const unsigned char*>(report.constData()),
                   size_t(report.size()))
            >= 0;
    }

private:
    void readLoop()
    {
        // A short timeout: deleting the device waits for this loop to notice.
        constexpr int TimeoutMs = 20;
        unsigned char buf[1024];
        QElapsedTimer clock;
        clock.start();
        bool failing = false;
        while (!m_stop) {
            const int n = hid_read_timeout(m_reader, buf, sizeof buf, TimeoutMs);
            if (n < 0) {
                // Usually the stand was unplugged; the next scan notices. Retry quietly.
                if (!failing) {
                    failing = true;
                    const QString message = fromWide(hid_error(m_reader));
                    QMetaObject::invokeMethod(
                        this, [this, message] { emit readFailed(message); }, Qt::QueuedConnection);
                }
                // Deleting the device cuts the pause short.
                std::unique_lock lock(m_stopMutex);
                m_stopWake.wait_for(
                    lock, std::chrono::milliseconds(100), [this] { return m_stop.load(); });
                continue;
            }
            failing = false;
            if (n == 0)
                continue;
            // Unnumbered reports arrive without their ID byte, numbered ones with it.
            const int skip = m_numbered ? 1 : 0;
            InputReport r {QByteArray(reinterpret_cast<const char*>(buf) + skip, n - skip),
                clock.nsecsElapsed()};
            // Posted events to one receiver are delivered in order.
            QMetaObject::invokeMethod(
                this, [this, r = std::move(r)] { emit reportReceived(r); }, Qt::QueuedConnection);
        }
    }

    hid_device* m_writer;
    hid_device* m_reader;
    int m_outputLength;
    bool m_numbered;
    // Set under the mutex so the pause after a failed read cannot miss it; atomic so the loop
    // reads it without the lock.
    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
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
    std::lock_guard lock(globalLock());
    hid_exit();
}

void HidapiTransport::scanLoop()
{
    QList<HidDeviceInfo> previous;
    bool first = true;
    std::unique_lock lock(m_stopMutex);
    while (!m_stop) {
        // A request that comes in during this scan is served by the next one.
        const bool requested = std::exchange(m_rescan, false);
        lock.unlock();
        QList<HidDeviceInfo> list;
        std::unique_lock hidLock(globalLock());
        hid_device_info* all = hid_enumerate(0, 0);
        hidLock.unlock();
        for (hid_device_info* d = all; d; d = d->next)
            list.append(HidDeviceInfo {QString::fromLocal8Bit(d->path), fromWide(d->product_string),
                d->vendor_id, d->product_id});
        hid_free_enumeration(all); // touches only the list
        if (first || requested || list != previous) {
            first = false;
            previous = list;
            QMetaObject::invokeMethod(
                this, [this, list] { publish(list); }, Qt::QueuedConnection);
        }
        lock.lock();
        m_stopWake.wait_for(lock, ScanInterval, [this] { return m_stop || m_rescan; });
    }
}

void HidapiTransport::requestRescan()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_rescan = true;
    }
    m_stopWake.notify_all();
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
    const QByteArray path = m_devices[index].path.toLocal8Bit();
    hid_device* writer = nullptr;
    hid_device* reader = nullptr;
    HidIdentity identity;
    {
        std::lock_guard lock(globalLock());
        writer = hid_open_path(path.constData());
        reader = writer ? hid_open_path(path.constData()) : nullptr;
        if (writer && !reader) {
            hid_close(writer);
            writer = nullptr;
        }
        // The handle's own copy of what the enumeration saw (hidapi owns it); made on the
        // first call, which may set the global error string.
        if (const hid_device_info* d = writer ? hid_get_device_info(writer) : nullptr) {
            identity.manufacturer = fromWide(d->manufacturer_string);
            identity.product = fromWide(d->product_string);
            identity.serialNumber = fromWide(d->serial_number);
            identity.vendorId = d->vendor_id;
            identity.productId = d->product_id;
            identity.releaseNumber = d->release_number;
        }
    }
    if (!writer)
        return nullptr;
    const QByteArray descriptor = readSysfsDescriptor(QString::fromLocal8Bit(path));
    const std::optional<HidReportLengths> lengths
        = descriptor.isEmpty() ? std::nullopt : reportLengthsFromDescriptor(descriptor);
    // Without the descriptor the stand's usual length is written, but the identity says the
    // lengths are unknown rather than pass that guess off as what the device declares.
    int length = protocol::DefaultOutputReportLength;
    if (lengths) {
        identity.inputReportLength = lengths->input;
        identity.outputReportLength = lengths->output;
        identity.featureReportLength = lengths->feature;
        length = lengths->output;
    }
    auto device = std::make_unique<HidapiDevice>(
        writer, reader, length, descriptorUsesReportIds(descriptor));
    device->setIdentity(identity);
    return device;
}

} // namespace orvex
