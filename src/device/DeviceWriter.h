#pragma once

#include "device/HidTransport.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <thread>

namespace orvex {

// Writes the output reports of one opened device on a thread of its own, so that a stalled stand
// (hid_write blocks up to the kernel's timeout) never holds up the thread that sends commands.
//
// What a caller may rely on:
// - enqueue() never waits on the link: the lock it takes is held by the writer's thread only to
//   move a report in or out of the queue, never during a write.
// - The device's write() is called on the writer's thread only, one report at a time, in the
//   order of enqueue(), minus the reports dropped as enqueue() describes.
// - Destroying the writer (checking the device in) does not wait either. It accepts nothing more
//   and drops the reports still waiting; the write in progress, if any, finishes on the writer's
//   thread, which then lets the device go. The device is deleted later on its own thread (the
//   one it lives on, which must run an event loop), so a signal it queued to itself is never
//   delivered to a deleted object. From the writer's destruction on, the device's signals reach
//   no one: a report read after check-in is not mistaken for one of the next check-out.
//
// Create, use and destroy a writer on the device's thread.
class DeviceWriter
{
public:
    // Reports waiting to be written, the one being written not counted.
    static constexpr int Capacity = 64;

    // Takes the opened device (not null) and starts the writer's thread.
    explicit DeviceWriter(std::unique_ptr<HidDevice> device);
    ~DeviceWriter();
    DeviceWriter(const DeviceWriter&) = delete;
    DeviceWriter& operator=(const DeviceWriter&) = delete;

    // The device, for connecting to its signals and reading its report length; its write() is
    // the writer's alone.
    HidDevice& device() const { return *m_device; }

    // Queues one whole output report, report ID first. A poll (byte 1 is protocol::CmdPoll) is
    // dropped while another poll waits in the queue: one answer serves both. When the queue is
    // full, a new poll is dropped; otherwise the waiting poll makes room for the new report, and
    // without one the new report is dropped.
    void enqueue(QByteArray report);

    // Reports enqueued that will never be written: merged polls and those the full queue
    // turned away.
    quint64 droppedWrites() const;
    // The polls among droppedWrites() that merged into a waiting poll.
    quint64 mergedPolls() const;

    // Waits until the queue is empty and no write is in progress; false on timeout. It blocks:
    // for tests and command-line tools, never for the terminal's GUI thread.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

    // For the end of the program, after the last writer is destroyed and before the transport
    // goes: waits until every destroyed writer's thread has let its device go (a blocked write
    // lasts up to the kernel's timeout), then deletes those devices still waiting for their
    // thread's event loop, on the calling thread, which must be theirs. False on timeout.
    static bool waitForRetired(std::chrono::milliseconds timeout);

private:
    struct Link;
    static void run(const std::shared_ptr<Link>& link);

    // Shared with the writer's thread, which outlives the writer while a write blocks.
    std::shared_ptr<Link> m_link;
    HidDevice* m_device;
    std::thread m_thread;
};

} // namespace orvex
