#include "device/DeviceWriter.h"

#include "device/Protocol.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace orvex {

namespace {

bool isPoll(const QByteArray& report)
{
    return report.size() > 1 && std::uint8_t(report[1]) == protocol::CmdPoll;
}

// The devices of destroyed writers: how many a writer's thread still holds, and those let go
// whose deletion waits for their thread's event loop.
struct Retired
{
    std::mutex mutex;
    std::condition_variable settled;
    int held = 0;
    std::vector<HidDevice*> pending;
};

Retired& retired()
{
    // Never freed: a writer's thread stuck in a write may outlive the program's statics.
    static Retired* r = new Retired;
    return *r;
}

} // namespace

struct DeviceWriter::Link
{
    HidDevice* device = nullptr;
    std::mutex mutex;
    std::condition_variable wake; // a report came in, or the writer was destroyed
    std::condition_variable idle; // a write ended
    std::deque<QByteArray> queue;
    bool writing = false;
    bool retired = false;
    std::atomic<quint64> dropped {0};
    std::atomic<quint64> merged {0};
};

DeviceWriter::DeviceWriter(std::unique_ptr<HidDevice> device)
    : m_link(std::make_shared<Link>())
    , m_device(device.release())
{
    m_link->device = m_device;
    m_thread = std::thread([link = m_link] { run(link); });
}

DeviceWriter::~DeviceWriter()
{
    // Whoever listened has checked the device in; its read thread may still be queuing reports.
    QObject::disconnect(m_device, nullptr, nullptr, nullptr);
    QObject::connect(m_device, &QObject::destroyed, [device = m_device] {
        Retired& r = retired();
        std::lock_guard lock(r.mutex);
        std::erase(r.pending, device);
    });
    {
        Retired& r = retired();
        std::lock_guard lock(r.mutex);
        ++r.held;
    }
    {
        std::lock_guard lock(m_link->mutex);
        m_link->retired = true;
        m_link->dropped += m_link->queue.size();
        m_link->queue.clear();
    }
    m_link->wake.notify_all();
    m_thread.detach();
}

void DeviceWriter::enqueue(QByteArray report)
{
    const bool poll = isPoll(report);
    {
        std::lock_guard lock(m_link->mutex);
        std::deque<QByteArray>& queue = m_link->queue;
        const auto waitingPoll = std::find_if(queue.begin(), queue.end(), isPoll);
        if (poll && waitingPoll != queue.end()) {
            ++m_link->merged;
            ++m_link->dropped;
            return;
        }
        if (queue.size() >= std::size_t(Capacity)) {
            ++m_link->dropped;
            if (poll || waitingPoll == queue.end())
                return;
            // A later poll asks the same question; the command would be lost for good.
            queue.erase(waitingPoll);
        }
        queue.push_back(std::move(report));
    }
    m_link->wake.notify_one();
}

quint64 DeviceWriter::droppedWrites() const
{
    return m_link->dropped.load(std::memory_order_relaxed);
}

quint64 DeviceWriter::mergedPolls() const
{
    return m_link->merged.load(std::memory_order_relaxed);
}

bool DeviceWriter::waitUntilIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_link->mutex);
    return m_link->idle.wait_for(
        lock, timeout, [this] { return m_link->queue.empty() && !m_link->writing; });
}

void DeviceWriter::run(const std::shared_ptr<Link>& link)
{
    std::unique_lock lock(link->mutex);
    while (true) {
        link->wake.wait(lock, [&link] { return link->retired || !link->queue.empty(); });
        if (link->retired)
            break;
        const QByteArray report = std::move(link->queue.front());
        link->queue.pop_front();
        link->writing = true;
        lock.unlock();
        link->device->write(report);
        lock.lock();
        link->writing = false;
        link->idle.notify_all();
    }
    lock.unlock();
    // Deleted on its own thread: a signal it queued to itself is delivered there, never to a
    // deleted object. Under the lock, so waitForRetired cannot delete it in between.
    Retired& r = retired();
    std::lock_guard retiredLock(r.mutex);
    r.pending.push_back(link->device);
    link->device->deleteLater();
    --r.held;
    r.settled.notify_all();
}

bool DeviceWriter::waitForRetired(std::chrono::milliseconds timeout)
{
    Retired& r = retired();
    std::vector<HidDevice*> ours;
    bool settled = false;
    {
        std::unique_lock lock(r.mutex);
        settled = r.settled.wait_for(lock, timeout, [&r] { return r.held == 0; });
        const auto mine = std::stable_partition(r.pending.begin(), r.pending.end(),
            [](HidDevice* d) { return d->thread() != QThread::currentThread(); });
        ours.assign(mine, r.pending.end());
        r.pending.erase(mine, r.pending.end());
    }
    // Its pending deferred deletion goes with it.
    for (HidDevice* d : ours)
        delete d;
    return settled;
}

} // namespace orvex
