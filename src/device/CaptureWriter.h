#pragma once

#include "device/HidTransport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>

namespace orvex {

class DeviceSession;

// Writes every input and output report of a session to a text file, one line each:
// `<milliseconds since start> <in|out> <hex bytes>`. For diagnosing a stand in the field.
// A write that fails is told once per failing streak (writeFailed); when writing works again, a
// `# gap: …` comment line marks where lines are missing, so the capture still replays.
class CaptureWriter : public QObject
{
    Q_OBJECT
public:
    CaptureWriter(DeviceSession& session, const QString& path, QObject* parent = nullptr);
    // Writes to `device`, already open for writing, which the writer does not own; `name` stands
    // for it in messages.
    CaptureWriter(
        DeviceSession& session, QIODevice& device, const QString& name, QObject* parent = nullptr);

    bool isOpen() const { return m_device->isOpen(); }
    QString errorString() const { return m_device->errorString(); }
    // Report lines that could not be written since the capture began.
    qint64 linesLost() const { return m_linesLost; }

signals:
    // The capture file and the cause, on the first failed write of a streak.
    void writeFailed(const QString& message);

private:
    void start(DeviceSession& session);
    void write(const char* direction, const QByteArray& bytes);
    bool put(const QByteArray& data);
    void fail(bool reportLine);

    QFile m_file;
    QIODevice* m_device;
    QString m_name;
    QElapsedTimer m_clock;
    bool m_failing = false;
    QString m_writeError; // of the last failed write
    QString m_cause; // of the current streak
    qint64 m_gap = 0; // report lines lost in the current streak
    qint64 m_linesLost = 0;
};

} // namespace orvex
