#include "CaptureWriter.h"

#include "DeviceSession.h"

namespace orvex {

CaptureWriter::CaptureWriter(DeviceSession& session, const QString& path, QObject* parent)
    : QObject(parent)
    , m_file(path)
{
    m_clock.start();
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    m_file.write(
        "# Orvex stand link capture: <ms since start> <in|wired|out|checkin> [hex bytes]\n");
    m_file.flush();
    connect(&session, &DeviceSession::reportArrived, this,
        [this](const InputReport& r, bool decoded) { write(decoded ? "in" : "wired", r.data); });
    connect(&session, &DeviceSession::commandSent, this,
        [this](const QByteArray& report) { write("out", report); });
    connect(&session, &DeviceSession::checkedIn, this, [this] { write("checkin", {}); });
}

void CaptureWriter::write(const char* direction, const QByteArray& bytes)
{
    QByteArray line = QByteArray::number(m_clock.elapsed());
    line += ' ';
    line += direction;
    if (!bytes.isEmpty()) {
        line += ' ';
        line += bytes.toHex(' ');
    }
    line += '\n';
    // Flushed per line: a capture is taken to find out why something went wrong.
    m_file.write(line);
    m_file.flush();
}

} // namespace orvex
