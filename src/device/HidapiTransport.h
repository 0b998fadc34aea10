#pragma once

#include "device/HidTransport.h"

#include <QMutex>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvex {

// The real USB HID backend. hidapi 0.13 has no hot-plug callback, so a thread of its own
// rescans the device list every 500 ms, or at once when asked, and reports a changed set on the
// owner's thread.
class HidapiTransport : public HidTransport
{
    Q_OBJECT
public:
    explicit HidapiTransport(QObject* parent = nullptr);
    ~HidapiTransport() override;

    QList<HidDeviceInfo> devices() const override { return m_devices; }
    std::unique_ptr<HidDevice> open(int index) override;
    // Wakes the scan thread at once. That scan publishes its list even when it is the same as
    // the last one: the stand's node may have gone and come back between two scans.
    void requestRescan() override;

private:
    void scanLoop();
    void publish(const QList<HidDeviceInfo>& list);

    QList<HidDeviceInfo> m_devices; // GUI thread only
    std::mutex m_stopMutex; // guards m_stop and m_rescan
    std::condition_variable m_stopWake;
    bool m_stop = false;
    bool m_rescan = false;
    std::thread m_scanner;
};

} // namespace orvex
