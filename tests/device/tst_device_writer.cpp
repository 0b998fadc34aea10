#include "device/DeviceWriter.h"
#include "device/Protocol.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

using namespace orvex;
using namespace std::chrono_literals;

namespace {

// What the fake device saw; shared, since the device outlives the writer that owns it.
struct Probe
{
    std::mutex mutex;
    QList<QByteArray> written;
    QList<QThread*> writeThreads;
    QSemaphore entered; // one per write begun
    QSemaphore gate; // one lets a held write through
    std::atomic<bool> hold {false};
    std::atomic<int> finished {0};
    std::atomic<QThread*> deletedOn {nullptr};

    QList<QByteArray> writtenSoFar()
    {
        std::lock_guard lock(mutex);
        return written;
    }
};

// A stand whose writes stall, while `hold` is set, until the test opens the gate.
class StallingDevice : public HidDevice
{
public:
    explicit StallingDevice(std::shared_ptr<Probe> probe)
        : m_probe(std::move(probe))
    {
    }
    ~StallingDevice() override { m_probe->deletedOn = QThread::currentThread(); }

    int outputReportLength() const override { return 65; }
    bool write(const QByteArray& report) override
    {
        m_probe->entered.release();
        // Bounded, so a writer that wrongly waits for this ends the test instead of hanging it.
        if (m_probe->hold)
            m_probe->gate.tryAcquire(1, 10000);
        {
            std::lock_guard lock(m_probe->mutex);
            m_probe->written.append(report);
            m_probe->writeThreads.append(QThread::currentThread());
        }
        ++m_probe->finished;
        return true;
    }

    // As the read thread does: the emission is queued to the device's own thread.
    void queueReport()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit reportReceived(InputReport {"r", 0});
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<Probe> m_probe;
};

QByteArray command(int c)
{
    QByteArray r(65, '\0');
    r[1] = char(c);
    return r;
}

QByteArray raw(std::initializer_list<int> bytes)
{
    QByteArray r;
    for (int b : bytes)
        r.append(char(b));
    return r;
}

const QByteArray Poll = command(protocol::CmdPoll);

QList<QByteArray> commands(int from, int count)
{
    QList<QByteArray> list;
    for (int c = from; c < from + count; ++c)
        list.append(command(c));
    return list;
}

struct Rig
{
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    std::unique_ptr<DeviceWriter> writer;

    // A writer whose first write, `first`, has begun and is held.
    explicit Rig(const QByteArray& first)
    {
        probe->hold = true;
        writer = std::make_unique<DeviceWriter>(std::make_unique<StallingDevice>(probe));
        writer->enqueue(first);
        QVERIFY(probe->entered.tryAcquire(1, 5000));
    }
    ~Rig()
    {
        probe->hold = false;
        probe->gate.release(100);
        writer.reset();
        QVERIFY(QTest::qWaitFor([this] { return probe->deletedOn != nullptr; }));
    }
    StallingDevice& device() { return static_cast<StallingDevice&>(writer->device()); }
    // Lets every write through and waits until the writer is done.
    bool drain()
    {
        probe->hold = false;
        probe->gate.release();
        return writer->waitUntilIdle(5s);
    }
};

} // namespace

class DeviceWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void stalledWriteHoldsNothingUp()
    {
        Rig rig(command(32));
        // Returning at all is the point: these would wait behind the held write otherwise.
        rig.writer->enqueue(command(129));
        rig.writer->enqueue(Poll);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        QTRY_VERIFY(ticks >= 3);
        QCOMPARE(rig.probe->finished.load(), 0); // the event loop turned while the write stalled
        QVERIFY(rig.drain());
        QCOMPARE(rig.probe->writtenSoFar(), (QList<QByteArray> {command(32), command(129), Poll}));
        std::lock_guard lock(rig.probe->mutex);
        for (QThread* t : rig.probe->writeThreads)
            QVERIFY(t != QThread::currentThread());
    }

    void order_data()
    {
        QTest::addColumn<QList<QByteArray>>("enqueued"); // the first is held while the rest come
        QTest::addColumn<QList<QByteArray>>("written");
        QTest::addColumn<int>("merged");
        const QByteArray a = command(32), b = command(129), c = command(130);
        QTest::newRow("commands in order") << QList {a, b, c, a} << QList {a, b, c, a} << 0;
        QTest::newRow("polls merge while one waits")
            << QList {a, Poll, Poll, Poll} << QList {a, Poll} << 2;
        QTest::newRow("the poll being written does not absorb the next")
            << QList {Poll, Poll, Poll} << QList {Poll, Poll} << 1;
        QTest::newRow("a merged poll keeps the first one's place")
            << QList {a, Poll, b, Poll, c} << QList {a, Poll, b, c} << 1;
        const QByteArray idIs64 = raw({64, 32}), oneByte = raw({64});
        QTest::newRow("only byte 1 makes a poll")
            << QList {a, idIs64, idIs64, oneByte, oneByte}
            << QList {a, idIs64, idIs64, oneByte, oneByte} << 0;
    }
    void order()
    {
        QFETCH(QList<QByteArray>, enqueued);
        QFETCH(QList<QByteArray>, written);
        QFETCH(int, merged);
        Rig rig(enqueued.first());
        for (const QByteArray& r : enqueued.mid(1))
            rig.writer->enqueue(r);
        QVERIFY(rig.drain());
        QCOMPARE(rig.probe->writtenSoFar(), written);
        QCOMPARE(rig.writer->mergedPolls(), quint64(merged));
        QCOMPARE(rig.writer->droppedWrites(), quint64(merged));
    }

    void bound_data()
    {
        QTest::addColumn<QList<QByteArray>>("waiting"); // behind a held write
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QList<QByteArray>>("written"); // after the held one
        const int n = DeviceWriter::Capacity;
        const QByteArray x = command(200);
        QTest::newRow("one short of full: kept")
            << commands(0, n - 1) << x << commands(0, n - 1) + QList {x};
        QTest::newRow("full: a new command dropped") << commands(0, n) << x << commands(0, n);
        QTest::newRow("full: a new poll dropped") << commands(0, n) << Poll << commands(0, n);
        QTest::newRow("full with a poll waiting: the command takes its room")
            << QList {Poll} + commands(0, n - 1) << x << commands(0, n - 1) + QList {x};
        QTest::newRow("full with a poll waiting last: the command takes its room")
            << commands(0, n - 1) + QList {Poll} << x << commands(0, n - 1) + QList {x};
    }
    void bound()
    {
        QFETCH(QList<QByteArray>, waiting);
        QFETCH(QByteArray, extra);
        QFETCH(QList<QByteArray>, written);
        Rig rig(command(32));
        for (const QByteArray& r : waiting)
            rig.writer->enqueue(r);
        QCOMPARE(rig.writer->droppedWrites(), quint64(0));
        rig.writer->enqueue(extra);
        const quint64 dropped = waiting.size() + 1 - written.size();
        QCOMPARE(rig.writer->droppedWrites(), dropped); // counted as it is dropped
        QVERIFY(rig.drain());
        QCOMPARE(rig.probe->writtenSoFar(), QList {command(32)} + written);
        QCOMPARE(rig.writer->droppedWrites(), dropped);
        QCOMPARE(rig.writer->mergedPolls(), quint64(0));
    }

    void checkIn_data()
    {
        QTest::addColumn<bool>("stalled");
        QTest::newRow("while a write stalls") << true;
        QTest::newRow("idle") << false;
    }
    void checkIn()
    {
        QFETCH(bool, stalled);
        auto probe = std::make_shared<Probe>();
        probe->hold = stalled;
        auto writer = std::make_unique<DeviceWriter>(std::make_unique<StallingDevice>(probe));
        auto& device = static_cast<StallingDevice&>(writer->device());
        QObject listener;
        int received = 0;
        connect(&device, &HidDevice::reportReceived, &listener, [&received] { ++received; });
        device.queueReport();
        QTRY_COMPARE(received, 1);
        if (stalled) {
            writer->enqueue(command(32));
            QVERIFY(probe->entered.tryAcquire(1, 5000));
            writer->enqueue(command(33));
            writer->enqueue(Poll);
        }
        device.queueReport(); // read just before the check-in
        writer.reset();
        QCOMPARE(probe->finished.load(), 0); // returned while the write still stalled
        QVERIFY(probe->deletedOn == nullptr); // not under the caller's feet
        probe->gate.release();
        QTRY_VERIFY(probe->deletedOn != nullptr);
        QCOMPARE(probe->deletedOn.load(), QThread::currentThread());
        QCOMPARE(received, 1); // the report read before the check-in reached no one
        QCOMPARE(probe->writtenSoFar(), stalled ? QList {command(32)} : QList<QByteArray> {});
    }

    void waitForRetiredDeletesOnTheCaller()
    {
        auto probe = std::make_shared<Probe>();
        {
            Rig rig(command(32));
            probe = rig.probe;
            rig.writer.reset();
            probe->gate.release();
            QVERIFY(DeviceWriter::waitForRetired(5s));
            // No event loop has run: the wait itself deleted it, here.
            QCOMPARE(probe->deletedOn.load(), QThread::currentThread());
            QCOMPARE(probe->writtenSoFar(), QList {command(32)});
        }
        // The deletion it had queued must not come round again.
        QTest::qWait(0);
        QCOMPARE(probe->deletedOn.load(), QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(DeviceWriterTest)
#include "tst_device_writer.moc"
