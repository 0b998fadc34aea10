#pragma once

#include "device/HidTransport.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvex::test {

// A stand that plays a fixed list of input reports from a thread of its own, one every
// `spacing`, whatever it is sent: the link's threads and queues at a pace the test chooses.
class ScriptedDevice : public HidDevice
{
public:
    ScriptedDevice(QList<QByteArray> reports, std::chrono::microseconds spacing)
        : m_reports(std::move(reports))
        , m_spacing(spacing)
    {
        m_thread = std::thread([this] { play(); });
    }
    ~ScriptedDevice() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    int outputReportLength() const override { return 65; }
    bool write(const QByteArray&) override { return true; }

private:
    void play()
    {
        auto due = std::chrono::steady_clock::now();
        for (const QByteArray& data : m_reports) {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
                return;
            lock.unlock();
            due += m_spacing;
            QMetaObject::invokeMethod(
                this,
                [this, data] {
                    emit reportReceived(InputReport {data, 0});
                },
                Qt::QueuedConnection);
        }
    }

    QList<QByteArray> m_reports;
    std::chrono::microseconds m_spacing;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// One "Orvex HID" that plays its script once opened.
class ScriptedTransport : public HidTransport
{
public:
    ScriptedTransport(QList<QByteArray> reports, std::chrono::microseconds spacing)
        : m_reports(std::move(reports))
        , m_spacing(spacing)
    {
    }
    QList<HidDeviceInfo> devices() const override
    {
        return {HidDeviceInfo {QStringLiteral("scripted"), QStringLiteral("Orvex HID"), 0, 0}};
    }
    std::unique_ptr<HidDevice> open(int) override
    {
        return std::make_unique<ScriptedDevice>(m_reports, m_spacing);
    }
    void plugIn() { emit devicesChanged(); }

private:
    QList<QByteArray> m_reports;
    std::chrono::microseconds m_spacing;
};

} // namespace orvex::test
