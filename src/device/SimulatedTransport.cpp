/*
 * Adds a virtual stand to the device list and answers commands sent to it from a worker thread.
 * write() queues one command byte; run() takes it, asks the shared SimulatedStand for an answer
 * and posts reportReceived back to the thread the device lives in. The transport and the devices
 * it opens share the stand and its mutex, so the stand's state outlives a single device.
 * Unplugging acts on the device list and on open().
 */
#include "device/SimulatedTransport.h"

#include "device/Protocol.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

namespace orvex {

namespace {

class SimulatedDevice : public HidDevice
{
public:
    SimulatedDevice(std::shared_ptr<SimulatedStand> stand, std::shared_ptr<std::mutex> standMutex)
        : m_stand(std::move(stand))
        , m_standMutex(std::move(standMutex))
    {
        // The thread starts last, because run() uses the clock, the queue and the stop flag at
        // once.
        m_clock.start();
        m_thread = std::thread([this] { run(); });
    }

    ~SimulatedDevice() override
    {
        {
            // Set under the lock, so that run() cannot test the flag, miss the wake-up and then
            // sleep for good.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        // The thread uses the members, so it must end before they are destroyed. Commands still
        // queued are dropped.
        m_thread.join();
    }

    int outputReportLength() const override { return 1 + SimulatedStand::ReportLength; }

    bool write(const QByteArray& report) override
    {
        // The command sits at index 1, after the leading byte, so two bytes are the least that
        // will do. True means queued, not answered.
        if (report.size() < 2)
            return false;
        {
            std::lock_guard lock(m_mutex);
            m_commands.push_back(std::uint8_t(report[1]));
        }
        m_wake.notify_one();
        return true;
    }

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        // The earliest time for the next answer. Three commands queued at 0 ms are answered at
        // about 0, 1 and 2 ms; if the next comes at 10 ms, the slot moves up to 10, so idle time
        // never builds up into a burst.
        auto nextDue = clock::now();
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stop || !m_commands.empty(); });
            if (m_stop)
                return;
            const std::uint8_t command = m_commands.front();
            m_commands.pop_front();
            // The queue is unlocked while the stand works and the thread sleeps, so write() does
            // not wait for either.
            lock.unlock();
            QByteArray answer;
            {
                std::lock_guard standLock(*m_standMutex);
                answer = m_stand->handleCommand(command);
            }
            // An empty answer sends no report and uses up no millisecond slot.
            if (!answer.isEmpty()) {
                // The controller answers within a millisecond and no faster.
                nextDue = std::max(nextDue, clock::now());
                std::this_thread::sleep_until(nextDue);
                nextDue += std::chrono::milliseconds(1);
                // Stamped after the sleep, in nanoseconds since this device was built.
                InputReport r {answer, m_clock.nsecsElapsed()};
                // Queued, so receivers are not called on the worker thread. Qt discards calls
                // still pending when the device is destroyed.
                QMetaObject::invokeMethod(
                    this, [this, r] { emit reportReceived(r); }, Qt::QueuedConnection);
            }
            lock.lock();
        }
    }

    std::shared_ptr<SimulatedStand> m_stand;
    std::shared_ptr<std::mutex> m_standMutex;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::uint8_t> m_commands;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

SimulatedTransport::SimulatedTransport(
    Options options, std::unique_ptr<HidTransport> inner, QObject* parent)
    : HidTransport(parent)
    , m_inner(std::move(inner))
    , m_stand(std::make_shared<SimulatedStand>(options.stand))
    , m_standMutex(std::make_shared<std::mutex>())
    , m_options(options)
{
    if (m_inner)
        connect(m_inner.get(), &HidTransport::devicesChanged, this, &HidTransport::devicesChanged);
    // The first scan: raised once the event loop runs, like a real controller's.
    QTimer::singleShot(0, this, &HidTransport::devicesChanged);
    if (options.unplugEveryMs > 0) {
        m_unplugTimer.setSingleShot(true);
        // The delay follows the state just entered: with 5000 and 1000 the stand is in for five
        // seconds, then out for one.
        connect(&m_unplugTimer, &QTimer::timeout, this, [this] {
            setPlugged(!m_plugged);
            m_unplugTimer.start(m_plugged ? m_options.unplugEveryMs : m_options.unplugForMs);
        });
        m_unplugTimer.start(options.unplugEveryMs);
    }
}

SimulatedTransport::~SimulatedTransport() = default;

HidDeviceInfo SimulatedTransport::virtualDevice()
{
    return HidDeviceInfo {
        QStringLiteral("simulated:0"), QString::fromLatin1(protocol::ProductName), 0x0483, 0x5750};
}

QList<HidDeviceInfo> SimulatedTransport::devices() const
{
    QList<HidDeviceInfo> list = m_inner ? m_inner->devices() : QList<HidDeviceInfo> {};
    if (m_plugged)
        list.append(virtualDevice());
    return list;
}

std::unique_ptr<HidDevice> SimulatedTransport::open(int index)
{
    // Relies on devices() putting the virtual stand last: with two inner devices, 0 and 1 go to
    // the inner transport and 2 is the virtual one.
    const int real = m_inner ? int(m_inner->devices().size()) : 0;
    if (index < real)
        return m_inner->open(index);
    if (index == real && m_plugged) {
        auto device = std::make_unique<SimulatedDevice>(m_stand, m_standMutex);
        const HidDeviceInfo info = virtualDevice();
        // A 64-byte vendor-defined device without report IDs, like the stand's controller.
        const int length = 1 + SimulatedStand::ReportLength;
        HidIdentity identity;
        identity.manufacturer = QStringLiteral("Orvex");
        identity.product = info.productName;
        identity.serialNumber = QStringLiteral("SIM-0001");
        identity.vendorId = info.vendorId;
        identity.productId = info.productId;
        identity.releaseNumber = 0x0100;
        identity.inputReportLength = identity.outputReportLength = length;
        identity.featureReportLength = 0;
        device->setIdentity(identity);
        return device;
    }
    return nullptr;
}

void SimulatedTransport::setPlugged(bool plugged)
{
    if (plugged == m_plugged)
        return;
    // Changed before the signal, so a slot that calls devices() already sees the new list.
    m_plugged = plugged;
    emit devicesChanged();
}

} // namespace orvex
