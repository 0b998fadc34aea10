#include "device/CaptureWriter.h"

#include "device/DeviceSession.h"

#include <cerrno>

namespace orvex {

CaptureWriter::CaptureWriter(DeviceSession& session, const QString& path, QObject* parent)
    : QObject(parent)
    , m_file(path)
    , m_device(&m_file)
    , m_name(path)
{
    m_clock.start();
    // Unbuffered: a line that fails is lost for good rather than written later, out of place,
    // behind the gap marker.
    if (!m_file.open(
            QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text | QIODevice::Unbuffered))
        return;
    start(session);
}

CaptureWriter::CaptureWriter(
    DeviceSession& session, QIODevice& device, const QString& name, QObject* parent)
    : QObject(parent)
    , m_device(&device)
    , m_name(name)
{
    m_clock.start();
    start(session);
}

void CaptureWriter::start(DeviceSession& session)
{
    if (!put("# Orvex stand link capture: <ms since start> <in|wired|out|checkin> [hex bytes]\n"))
        fail(false);
    connect(&session, &DeviceSession::reportArrived, this,
        [this](const InputReport& r, bool decoded) { write(decoded ? "in" : "wired", r.data); });
    connect(&session, &DeviceSession::commandSent, this,
        [this](const QByteArray& report) { write("out", report); });
    connect(&session, &DeviceSession::checkedIn, this, [this] { write("checkin", {}); });
}

void CaptureWriter::write(const char* direction, const QByteArray& bytes)
{
    if (m_gap > 0) {
        const QByteArray marker = "# gap: " + QByteArray::number(m_gap) + " lines not written ("
            + m_cause.toUtf8() + ")\n";
        if (!put(marker)) {
            ++m_gap;
            ++m_linesLost;
            return;
        }
        m_gap = 0;
    }
    QByteArray line = QByteArray::number(m_clock.elapsed());
    line += ' ';
    line += direction;
    if (!bytes.isEmpty()) {
        line += ' ';
        line += bytes.toHex(' ');
    }
    line += '\n';
    if (!put(line)) {
        fail(true);
        return;
    }
    // The streak ends with a report line written, not with the marker alone.
    m_failing = false;
}

bool CaptureWriter::put(const QByteArray& data)
{
    // A line cut short by a filling disk would replay as a wrong report: take it back if we can.
    const qint64 at = m_device->isSequential() ? -1 : m_device->pos();
    errno = 0;
    const qint64 written = m_device->write(data);
    const int why = errno;
    bool ok = written == data.size();
    // Flushed per line: a capture is taken to find out why something went wrong.
    if (auto* file = qobject_cast<QFileDevice*>(m_device))
        ok = file->flush() && ok;
    if (ok)
        return true;
    m_writeError = m_device->errorString();
    // A short write leaves no error on the file; errno still holds why the rest was refused.
    if (auto* file = qobject_cast<QFileDevice*>(m_device);
        file && file->error() == QFileDevice::NoError && why != 0)
        m_writeError = qt_error_string(why);
    if (at >= 0) {
        if (auto* file = qobject_cast<QFileDevice*>(m_device))
            file->resize(at);
        m_device->seek(at);
    }
    return false;
}

void CaptureWriter::fail(bool reportLine)
{
    if (reportLine) {
        ++m_gap;
        ++m_linesLost;
    }
    if (m_failing)
        return;
    m_failing = true;
    m_cause = m_writeError;
    const QString message
        = QStringLiteral("Не удалось записать протокол обмена %1: %2").arg(m_name, m_cause);
    if (reportLine) {
        emit writeFailed(message);
        return;
    }
    // The header fails inside the constructor, before anyone could connect: tell them next.
    QMetaObject::invokeMethod(
        this, [this, message] { emit writeFailed(message); }, Qt::QueuedConnection);
}

} // namespace orvex
