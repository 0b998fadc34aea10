// Capture writing when the file stops taking lines: told once per streak, the gap marked, and the
// capture still replays.

#include "FakeTransport.h"
#include "device/CaptureReplay.h"
#include "device/CaptureWriter.h"
#include "device/DeviceSession.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

using namespace orvex;
using orvex::test::FakeTransport;
using orvex::test::ManualPollTimer;

namespace {

// A file that refuses writes while `failing`, as a full disk does.
class FlakyDevice : public QIODevice
{
public:
    // Holds just the bytes that were accepted, so it reads like the file left on disk.
    QByteArray written;
    bool failing = false;

    FlakyDevice() { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A write is taken whole or refused whole. A line that gets only partly written is the subject
    // of lineCutShortIsTakenBack, which needs a real file.
    qint64 writeData(const char* data, qint64 size) override
    {
        if (failing) {
            setErrorString(QStringLiteral("disk full"));
            return -1;
        }
        written.append(data, size);
        return size;
    }
};

// The session is built from the three members above it, so it has to stay last: members are
// constructed in this order and destroyed in reverse.
struct Rig
{
    FakeTransport transport;
    MeasurementStore store;
    ManualPollTimer timer {100};
    DeviceSession session {transport, store, timer, nullptr};

    // Emits the session's own signal, so the writer sees a report without the transport or the
    // decoder taking part.
    void report() { emit session.reportArrived(InputReport {QByteArray("\x0a", 1), 0}, true); }
};

} // namespace

class CaptureWriterTest : public QObject
{
    Q_OBJECT
private slots:
    void toDevFullToldOnce()
    {
        // On Linux this device opens normally and then fails each write for lack of space, so
        // isOpen is true although nothing can be stored.
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        auto rig = std::make_unique<Rig>();
        CaptureWriter writer(rig->session, QStringLiteral("/dev/full"));
        QVERIFY(writer.isOpen());
        QSignalSpy failed(&writer, &CaptureWriter::writeFailed);
        for (int i = 0; i < 5; ++i)
            rig->report();
        emit rig->session.commandSent(QByteArray(65, '\0'));
        emit rig->session.checkedIn();
        // The header was refused inside the constructor, before the spy existed. Its message can
        // still be counted because it arrives through the event loop.
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 1);
        const QString message = failed.at(0).at(0).toString();
        QVERIFY2(message.contains(QStringLiteral("/dev/full")), qPrintable(message));
        QVERIFY2(message.endsWith(writer.errorString()), qPrintable(message));
        // Five reports, one command and one check-in. The lost header belongs to the same streak
        // but is not counted as a line.
        QCOMPARE(writer.linesLost(), 7);
    }

    // A file limit stands in for a disk that fills in the middle of a line.
    void lineCutShortIsTakenBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stand.log"));
        auto rig = std::make_unique<Rig>();
        CaptureWriter writer(rig->session, path);
        QSignalSpy failed(&writer, &CaptureWriter::writeFailed);
        rig->report();
        const qint64 whole = QFileInfo(path).size();

        rlimit saved {};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // By default this signal ends the process when a write passes the size limit. Ignored, the
        // write fails with EFBIG, the error expected in the message and the marker.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        rlimit cut = saved;
        cut.rlim_cur = rlim_t(whole + 5); // part of the next line fits
        QVERIFY(setrlimit(RLIMIT_FSIZE, &cut) == 0);
        rig->report();
        rig->report();
        // The limit must be lifted before the next report, since the gap marker goes out together
        // with the first line that can be written again.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        rig->report();

        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(),
            QStringLiteral("Не удалось записать протокол обмена %1: %2")
                .arg(path, qt_error_string(EFBIG)));
        QCOMPARE(writer.linesLost(), 2);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 5); // header, report, marker, report, and after the last line end
        QCOMPARE(QString::fromUtf8(lines[2]),
            QStringLiteral("# gap: 2 lines not written (%1)").arg(qt_error_string(EFBIG)));
        std::ifstream in(path.toStdString(), std::ios::binary);
        std::ostringstream out, err;
        QCOMPARE(capture::replay(in, out, err), capture::ReplayOk);
    }

    // One report per character: '.' the device takes it, 'x' it refuses.
    void gapMarked_data()
    {
        QTest::addColumn<bool>("headerFails");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("told");
        QTest::addColumn<QStringList>("markers");

        const auto gap = [](int n) {
            return QStringLiteral("# gap: %1 lines not written (disk full)").arg(n);
        };
        QTest::newRow("never fails") << false << ".." << 0 << QStringList();
        QTest::newRow("one streak") << false << "..xxx." << 1 << QStringList {gap(3)};
        QTest::newRow("two streaks") << false << ".xx..x.." << 2 << QStringList {gap(2), gap(1)};
        // With no later line accepted, there is no marker; the loss shows only in the message and
        // in linesLost.
        QTest::newRow("ends failing") << false << ".xx" << 1 << QStringList();
        // A refused header is told once but leaves no marker, because no report was lost.
        QTest::newRow("header only") << true << ".." << 1 << QStringList();
        // The header and the first two reports form one streak, told once. After the accepted
        // report the fourth one starts a second streak, which makes two messages and markers of 2
        // and 1.
        QTest::newRow("header and reports") << true << "xx.x." << 2 << QStringList {gap(2), gap(1)};
    }

    void gapMarked()
    {
        QFETCH(bool, headerFails);
        QFETCH(QString, pattern);
        QFETCH(int, told);
        QFETCH(QStringList, markers);

        auto rig = std::make_unique<Rig>();
        FlakyDevice device;
        // Has to be set before the writer is constructed, because the constructor already writes
        // the header.
        device.failing = headerFails;
        CaptureWriter writer(rig->session, device, QStringLiteral("stand.log"));
        QSignalSpy failed(&writer, &CaptureWriter::writeFailed);
        // Delivers the message about a refused header while the spy is listening, before the first
        // report changes the device's state.
        QCoreApplication::processEvents();
        for (const QChar c : pattern) {
            device.failing = c == u'x';
            rig->report();
        }
        QCoreApplication::processEvents();

        QCOMPARE(failed.count(), told);
        for (const QList<QVariant>& args : failed)
            QCOMPARE(args.at(0).toString(),
                QStringLiteral("Не удалось записать протокол обмена stand.log: disk full"));
        QCOMPARE(writer.linesLost(), pattern.count(u'x'));

        QStringList found;
        int reportLines = 0;
        // Markers are tested first, so a marker is never counted as a report. The header line
        // matches neither test.
        for (const QByteArray& line : device.written.split('\n')) {
            if (line.startsWith("# gap"))
                found << QString::fromUtf8(line);
            else if (line.contains(" in "))
                ++reportLines;
        }
        QCOMPARE(found, markers);
        QCOMPARE(reportLines, pattern.count(u'.'));

        // The marked capture replays: every written report, nothing else.
        std::istringstream in(device.written.toStdString());
        std::ostringstream out, err;
        QCOMPARE(capture::replay(in, out, err), capture::ReplayOk);
        QVERIFY2(err.str().empty(), err.str().c_str());
        const QStringList json = QString::fromStdString(out.str()).split(u'\n', Qt::SkipEmptyParts);
        // Each report line gives one JSON line, so a marker or header mistaken for a report would
        // change the count.
        QCOMPARE(json.size(), reportLines + 1); // and the final state
    }
};

QTEST_GUILESS_MAIN(CaptureWriterTest)
#include "tst_capture_writer.moc"
