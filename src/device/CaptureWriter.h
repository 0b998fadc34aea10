#pragma once

#include "HidTransport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>

namespace orvex {

class DeviceSession;

// Writes every input and output report of a session to a text file, one line each:
// `<milliseconds since start> <in|out> <hex bytes>`. For diagnosing a stand in the field.
class CaptureWriter : public QObject
{
    Q_OBJECT
public:
    CaptureWriter(DeviceSession& session, const QString& path, QObject* parent = nullptr);

    bool isOpen() const { return m_file.isOpen(); }
    QString errorString() const { return m_file.errorString(); }

private:
    void write(const char* direction, const QByteArray& bytes);

    QFile m_file;
    QElapsedTimer m_clock;
};

} // namespace orvex
