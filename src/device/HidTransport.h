#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

namespace orvex {

struct HidDeviceInfo
{
    QString path; // how the transport opens it again
    QString productName;
    quint16 vendorId = 0;
    quint16 productId = 0;

    friend bool operator==(const HidDeviceInfo&, const HidDeviceInfo&) = default;
};

// Who an opened device says it is, for the operator and the service engineer.
struct HidIdentity
{
    // A length nobody could find out: the report descriptor could not be read or parsed.
    static constexpr int UnknownLength = -1;

    QString manufacturer;
    QString product;
    QString serialNumber;
    quint16 vendorId = 0;
    quint16 productId = 0;
    quint16 releaseNumber = 0;
    // Longest report of each kind in bytes, report ID byte included, as a HID driver counts
    // them; 0 when the device has none of that kind.
    int inputReportLength = UnknownLength;
    int outputReportLength = UnknownLength;
    int featureReportLength = UnknownLength;

    friend bool operator==(const HidIdentity&, const HidIdentity&) = default;
};

// One input report as it came off the wire: the data bytes after the report ID, and when.
struct InputReport
{
    QByteArray data;
    qint64 timestampNs = 0; // monotonic
};

// An opened device. Its read loop runs on a thread of its own; reports reach the thread that
// owns this object, in the order they were read.
class HidDevice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The output report length (report ID byte included) the device declares.
    virtual int outputReportLength() const = 0;
    // Writes one whole output report, report ID first; blocking, result advisory only.
    virtual bool write(const QByteArray& report) = 0;

    // Set by the transport that opened it; only read afterwards.
    const HidIdentity& identity() const { return m_identity; }
    void setIdentity(const HidIdentity& identity) { m_identity = identity; }

signals:
    void reportReceived(const orvex::InputReport& report);
    void readFailed(const QString& message);

private:
    HidIdentity m_identity;
};

// The narrow interface to the USB HID world: the device list and opening a device.
class HidTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The devices seen at the last scan, in the order the system lists them.
    virtual QList<HidDeviceInfo> devices() const = 0;
    // Opens the device at `index` of devices() and starts its read loop; null when it cannot.
    virtual std::unique_ptr<HidDevice> open(int index) = 0;
    // Scans the device list now rather than at the next scan (after a read error on the stand,
    // say) and raises devicesChanged with the result even when the list looks the same: the
    // stand's node may have gone and come back in between. A transport that always knows its
    // list does nothing.
    virtual void requestRescan() { }

signals:
    // Raised on the owner's thread after the first scan and after every scan that found the set
    // of devices changed.
    void devicesChanged();
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::InputReport)
