#pragma once

#include "device/HidTransport.h"
#include "device/PollTimer.h"

#include <QList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvex::test {

// What the fake devices wrote; they write on the session's writer thread. While `held`, a write
// waits, as a stalled stand makes it. Shared with the devices: a writer's thread outlives its
// session, and a write it finishes late lands here, never in the record of the next test's
// transport built where this one was.
struct WrittenReports
{
    mutable std::mutex mutex;
    QList<QByteArray> reports;
    bool held = false;
    int writesBegun = 0;
    std::condition_variable changed;

    void hold()
    {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    // Waits until `n` writes have begun.
    bool waitForWrites(int n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return writesBegun >= n; });
    }
};

// A device whose reports the test pushes in and whose writes it reads back.
class FakeDevice : public HidDevice
{
public:
    FakeDevice(int outputLength, std::shared_ptr<WrittenReports> written)
        : m_outputLength(outputLength)
        , m_written(std::move(written))
    {
    }
    int outputReportLength() const override { return m_outputLength; }
    bool write(const QByteArray& report) override
    {
        std::unique_lock lock(m_written->mutex);
        ++m_written->writesBegun;
        m_written->changed.notify_all();
        m_written->changed.wait(lock, [this] { return !m_written->held; });
        m_written->reports.append(report);
        return true;
    }
    void push(const QByteArray& data) { emit reportReceived(InputReport {data, 0}); }

private:
    int m_outputLength;
    std::shared_ptr<WrittenReports> m_written;
};

// A scripted device list; `open` hands out FakeDevices and remembers which index it opened.
class FakeTransport : public HidTransport
{
public:
    QList<HidDeviceInfo> list;
    QList<int> opened;
    QList<int> unopenable; // indexes whose open fails (no permission, gone)
    int outputLength = 65;
    FakeDevice* last = nullptr;
    // Waits until what was sent is written (the session's waitUntilWritten).
    std::function<void()> settle;

    // A write the test still holds finishes, into this transport's record.
    ~FakeTransport() override { m_written->release(); }

    QList<HidDeviceInfo> devices() const override { return list; }
    std::unique_ptr<HidDevice> open(int index) override
    {
        if (unopenable.contains(index))
            return nullptr;
        opened.append(index);
        auto d = std::make_unique<FakeDevice>(outputLength, m_written);
        last = d.get();
        return d;
    }
    void change() { emit devicesChanged(); }
    int rescans = 0;
    void requestRescan() override { ++rescans; }

    // The output reports written so far, once the writer has caught up.
    QList<QByteArray> written() const
    {
        if (settle)
            settle();
        std::lock_guard lock(m_written->mutex);
        return m_written->reports;
    }
    // The command bytes written so far.
    std::vector<int> commands() const
    {
        std::vector<int> c;
        for (const QByteArray& r : written())
            c.push_back(r.size() > 1 ? std::uint8_t(r[1]) : -1);
        return c;
    }

    // Holds the writes of the devices, and lets them go.
    WrittenReports& writes() { return *m_written; }

private:
    std::shared_ptr<WrittenReports> m_written = std::make_shared<WrittenReports>();
};

// A poll timer on a clock the test moves.
class ManualPollTimer : public PollTimer
{
public:
    explicit ManualPollTimer(int intervalMs)
        : m_interval(intervalMs)
    {
    }
    void restart() override { m_due = m_now + m_interval; }
    void advance(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            ++m_now;
            if (m_now >= m_due) {
                m_due = m_now + m_interval; // a periodic timer goes on
                emit timedOut();
            }
        }
    }

private:
    int m_interval;
    long m_now = 0;
    long m_due = 0;
};

// A resistance report giving every channel the same value.
inline QByteArray resistanceReport(float ohms)
{
    QByteArray r(64, '\0');
    r[0] = char(1 << 1);
    for (int c = 0; c < 6; ++c)
        std::memcpy(r.data() + 1 + 4 * c, &ohms, 4);
    return r;
}

inline HidDeviceInfo device(const char* name, const char* path = "p")
{
    return HidDeviceInfo {QString::fromLatin1(path), QString::fromUtf8(name), 0, 0};
}

} // namespace orvex::test
