#include "device/HidReportDescriptor.h"
#include "device/SimulatedTransport.h"

#include <QTest>

using namespace orvex;

// The report lengths a HID driver would report for a device, from its report descriptor alone.
class HidDescriptorTest : public QObject
{
    Q_OBJECT

private slots:
    void reportLengths_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("feature");

        // A 64-byte vendor-defined device without report IDs, as the stand's controller is:
        // the driver still counts a (zero) report ID byte.
        QTest::newRow("vendor 64 bytes, unnumbered") << QByteArray::fromHex(
            "06 00ff 09 01 a1 01"
            "09 01 15 00 26 ff00 75 08 95 40 81 02"
            "09 02 15 00 26 ff00 75 08 95 40 91 02"
            "c0") << 65 << 65 << 0;
        // The same size with numbered reports: 63 data bytes after ID 1 each way, an 8-byte
        // feature report under ID 2. The ID byte is counted once, not added to the 64.
        QTest::newRow("vendor 64 bytes, numbered") << QByteArray::fromHex(
            "06 00ff 09 01 a1 01"
            "85 01 15 00 26 ff00 75 08 95 3f"
            "09 01 81 02 09 01 91 02"
            "85 02 95 08 09 03 b1 02"
            "c0") << 64 << 64 << 9;
        // The boot keyboard of the HID specification's appendix: modifiers, a reserved byte
        // and six keys in; five LEDs and three bits of padding out.
        QTest::newRow("keyboard") << QByteArray::fromHex(
            "05 01 09 06 a1 01"
            "05 07 19 e0 29 e7 15 00 25 01 75 01 95 08 81 02"
            "95 01 75 08 81 01"
            "95 05 75 01 05 08 19 01 29 05 91 02"
            "95 01 75 03 91 01"
            "95 06 75 08 15 00 25 65 05 07 19 00 29 65 81 00"
            "c0") << 9 << 2 << 0;
        // The boot mouse: three buttons, five bits of padding, X and Y, in a physical
        // collection inside the application one.
        QTest::newRow("mouse") << QByteArray::fromHex(
            "05 01 09 02 a1 01 09 01 a1 00"
            "05 09 19 01 29 03 15 00 25 01 95 03 75 01 81 02"
            "95 01 75 05 81 01"
            "05 01 09 30 09 31 15 81 25 7f 75 08 95 02 81 06"
            "c0 c0") << 4 << 0 << 0;
        // A wheel mouse (ID 1, 4 bytes) with a consumer-control report (ID 2) beside it: a
        // 16-bit field between push and pop, then four bytes at the pushed 8-bit size, 6 bytes
        // in all. The longer report counts.
        QTest::newRow("mouse with report IDs, push and pop") << QByteArray::fromHex(
            "05 01 09 02 a1 01 85 01 09 01 a1 00"
            "05 09 19 01 29 05 15 00 25 01 95 05 75 01 81 02"
            "95 01 75 03 81 01"
            "05 01 09 30 09 31 09 38 15 81 25 7f 75 08 95 03 81 06"
            "c0 c0"
            "05 0c 09 01 a1 01 85 02 a4 75 10 95 01 0a 38 02 81 06 b4"
            "95 04 81 01"
            "c0") << 7 << 0 << 0;
    }
    void reportLengths()
    {
        QFETCH(QByteArray, descriptor);
        QFETCH(int, input);
        QFETCH(int, output);
        QFETCH(int, feature);
        const std::optional<HidReportLengths> lengths = reportLengthsFromDescriptor(descriptor);
        QVERIFY(lengths);
        QCOMPARE(lengths->input, input);
        QCOMPARE(lengths->output, output);
        QCOMPARE(lengths->feature, feature);
    }

    // A descriptor that cannot be read through gives no lengths at all, never partial ones.
    void malformed_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::newRow("item cut short")
            << QByteArray::fromHex("06 00ff 09 01 a1 01 75 08 95 40 81 02 75");
        QTest::newRow("pop without push")
            << QByteArray::fromHex("06 00ff 09 01 a1 01 75 08 95 40 81 02 b4 c0");
        QTest::newRow("report of 4 GiB")
            << QByteArray::fromHex("06 00ff 09 01 a1 01 77 ffffffff 97 ffffffff 81 02 c0");
    }
    void malformed()
    {
        QFETCH(QByteArray, descriptor);
        QVERIFY(!reportLengthsFromDescriptor(descriptor));
    }

    // The simulated stand tells who it is, as a real one would.
    void simulatedStandIdentity()
    {
        SimulatedTransport transport({});
        QCOMPARE(transport.devices().size(), 1);
        const std::unique_ptr<HidDevice> device = transport.open(0);
        QVERIFY(device);
        const HidIdentity& id = device->identity();
        QCOMPARE(id.product, QStringLiteral("Orvex HID"));
        QVERIFY(!id.manufacturer.isEmpty());
        QVERIFY(!id.serialNumber.isEmpty());
        QCOMPARE(id.vendorId, transport.devices()[0].vendorId);
        QCOMPARE(id.productId, transport.devices()[0].productId);
        QCOMPARE(id.inputReportLength, 65);
        QCOMPARE(id.outputReportLength, device->outputReportLength());
        QCOMPARE(id.featureReportLength, 0);
    }
};

QTEST_GUILESS_MAIN(HidDescriptorTest)
#include "tst_hid_descriptor.moc"
