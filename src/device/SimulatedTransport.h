#pragma once

#include "device/HidTransport.h"
#include "device/SimulatedStand.h"

#include <QTimer>

#include <memory>
#include <mutex>

namespace orvex {

// Offers a virtual "Orvex HID" after the devices of another transport (if any), so a real stand
// plugged in wins. Its device answers commands on a thread of its own, at most one report per
// millisecond, like the real controller.
class SimulatedTransport : public HidTransport
{
    Q_OBJECT
public:
    struct Options
    {
        SimulatedStand::Options stand;
        // Unplug the virtual stand for `unplugForMs` every `unplugEveryMs` (0: never).
        int unplugEveryMs = 0;
        int unplugForMs = 1000;
    };

    explicit SimulatedTransport(
        Options options, std::unique_ptr<HidTransport> inner = nullptr, QObject* parent = nullptr);
    ~SimulatedTransport() override;

    QList<HidDeviceInfo> devices() const override;
    std::unique_ptr<HidDevice> open(int index) override;

    // Plugs the virtual stand in or out, as a cable would.
    void setPlugged(bool plugged);

    static HidDeviceInfo virtualDevice();

private:
    std::unique_ptr<HidTransport> m_inner;
    // Shared with the open device's thread; the stand keeps its state across a replug.
    std::shared_ptr<SimulatedStand> m_stand;
    std::shared_ptr<std::mutex> m_standMutex;
    bool m_plugged = true;
    QTimer m_unplugTimer;
    Options m_options;
};

} // namespace orvex
