/*
 * Checks how a curve of X and Y doubles is kept in a pair of blob fields of a record, from the raw
 * bytes up to the table. The first tests call encode and decode alone; the later ones write
 * through an Insert or Edit, post, and read the fields back. The two readers are held to each
 * other: load returns a state with a reason, read returns the curve or throws that same reason.
 * The blob size tests cover the layer beneath, where bytes have no meaning as points.
 */
#include "StoreFixture.h"
#include "store/BlobStream.h"
#include "store/Field.h"
#include "store/GraphBlob.h"
#include "store/TableError.h"

#include <QTest>

#include <limits>
#include <vector>

using orvex::GraphBlob;
using orvex::TableError;

class TstGraphBlob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_TEST_ENGINE(); }

    void bytesAreLittleEndianDoubles()
    {
        const std::vector<double> values {1.0, -2.5};
        const QByteArray bytes = GraphBlob::encode(values);
        // 1.0 is 3ff0000000000000 in IEEE 754, so with the lowest byte first it ends in f03f; -2.5
        // is c004000000000000 and ends in 04c0. A change of byte order would make stored curves
        // unreadable.
        QCOMPARE(bytes.toHex(), QByteArray("000000000000f03f00000000000004c0"));
        QCOMPARE(GraphBlob::decode(bytes), (QVector<double> {1.0, -2.5}));
    }

    void partialValuesAreDropped_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("points");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("less than one") << 7 << 0;
        QTest::newRow("one") << 8 << 1;
        // 12 bytes hold one double and 4 bytes over, which decode ignores. It is load that reports
        // such a length as damage.
        QTest::newRow("one and a half") << 12 << 1;
        QTest::newRow("two") << 16 << 2;
    }
    void partialValuesAreDropped()
    {
        QFETCH(int, length);
        QFETCH(int, points);
        const std::vector<double> three {3.0, 4.0, 5.0};
        const QByteArray bytes = GraphBlob::encode(three).left(length);
        const QVector<double> decoded = GraphBlob::decode(bytes);
        QCOMPARE(decoded, QVector<double>(three.begin(), three.begin() + points));
    }

    void curveRoundTrip_data()
    {
        QTest::addColumn<int>("points");
        QTest::newRow("one point") << 1;
        QTest::newRow("1000 points") << 1000;
        // The limit itself is still a valid curve; one point more is refused in
        // damagedFieldsAreReported.
        QTest::newRow("the limit") << int(GraphBlob::maxPoints);
    }
    void curveRoundTrip()
    {
        QFETCH(int, points);
        std::vector<double> x(points), y(points);
        for (int i = 0; i < points; ++i) {
            x[i] = i * 0.05;
            // Values such as 1/3 have no finite binary form, so the exact comparison below would
            // fail if they passed through rounded text. Adding 3 also keeps the divisor from being
            // zero at i = 0.
            y[i] = 1.0 / (i + 3);
        }
        StoreFixture f;
        {
            // The writing table lives in its own block, so it is gone before the record is read
            // through a newly opened one.
            auto t = f.open("ot_klient.DB");
            t->Insert();
            GraphBlob::write(*t, "DataTx3", x, y);
            t->Post();
        }
        auto t = f.open("ot_klient.DB");
        // Eight bytes a point in each field: 1000 points make 8000 bytes of X and 8000 of Y.
        QCOMPARE(t->FieldByName("DataTx3_X").asBytes().size(), points * 8);
        QCOMPARE(t->FieldByName("DataTx3_Y").asBytes().size(), points * 8);
        const orvex::GraphRead r = GraphBlob::load(*t, "DataTx3");
        QVERIFY2(r.isGood(), qPrintable(r.reason));
        QCOMPARE(r.curve.x, QVector<double>(x.begin(), x.end()));
        QCOMPARE(r.curve.y, QVector<double>(y.begin(), y.end()));
        QCOMPARE(GraphBlob::read(*t, "DataTx3").y, r.curve.y);
    }

    // Fields never written and fields written with no points both mean no curve.
    void noCurve()
    {
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        t->Insert();
        GraphBlob::write(*t, "DataTx3", {}, {});
        t->Post();
        for (const char* name : {"DataTx3", "DataTx4"}) {
            const orvex::GraphRead r = GraphBlob::load(*t, name);
            QVERIFY2(r.isEmpty(), name);
            QVERIFY(r.reason.isEmpty());
            // With no curve read returns an empty one and does not throw; it throws for a damaged
            // curve.
            QCOMPARE(GraphBlob::read(*t, name).x.size(), 0);
        }
    }

    void aShorterCurveReplacesALongerOne()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        const std::vector<double> longX {1, 2, 3, 4}, longY {5, 6, 7, 8};
        const std::vector<double> shortX {9}, shortY {10};
        t->Insert();
        GraphBlob::write(*t, "DataGb", longX, longY);
        t->Post();
        t->Edit();
        // The first curve took 32 bytes a field and this one takes 8. Bytes left over from the
        // first would come back as extra points.
        GraphBlob::write(*t, "DataGb", shortX, shortY);
        t->Post();
        const orvex::GraphCurve c = GraphBlob::read(*t, "DataGb");
        QCOMPARE(c.x, QVector<double> {9});
        QCOMPARE(c.y, QVector<double> {10});
    }

    void damagedFieldsAreReported_data()
    {
        QTest::addColumn<QByteArray>("xField");
        QTest::addColumn<QByteArray>("yField");
        QTest::addColumn<QString>("why");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const QByteArray three = GraphBlob::encode(std::vector<double> {1, 2, 3});
        const QByteArray two = three.left(16);
        // Zero bytes decode to the finite value 0.0, and X and Y get equal whole counts, so the
        // number of points is the one thing wrong with this curve.
        const QByteArray huge((GraphBlob::maxPoints + 1) * 8, '\0');
        // 20 bytes are two doubles and 4 bytes over. The reason names the field at fault and its
        // size, so X and Y each have a row.
        QTest::newRow("X ragged") << three.left(20) << three << "DataTx_X holds 20 bytes";
        QTest::newRow("Y ragged") << three << three.left(23) << "DataTx_Y holds 23 bytes";
        QTest::newRow("Y shorter") << three << two << "3 X values but 2 Y values";
        QTest::newRow("Y longer") << two << three << "2 X values but 3 Y values";
        // One empty side is damage; a curve counts as absent when both sides are empty.
        QTest::newRow("Y empty") << three << QByteArray() << "3 X values but 0 Y values";
        QTest::newRow("X empty") << QByteArray() << two << "0 X values but 2 Y values";
        QTest::newRow("X NaN") << GraphBlob::encode(std::vector<double> {1, nan, 3}) << three
                               << "not a finite number";
        QTest::newRow("Y infinite")
            << three << GraphBlob::encode(std::vector<double> {1, 2, inf}) << "not a finite number";
        QTest::newRow("X minus infinite") << GraphBlob::encode(std::vector<double> {-inf, 2, 3})
                                          << three << "not a finite number";
        QTest::newRow("over the limit")
            << huge << huge << QStringLiteral("%1 points").arg(GraphBlob::maxPoints + 1);
    }
    void blobSizeWithoutReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("storeNull");
        QTest::newRow("null") << QByteArray() << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("ragged") << QByteArray(13, 'a') << false;
        // 8 * 2470 is 19760 bytes, a whole number of doubles, unlike the 13 of the row above. The
        // size is reported the same way for both.
        QTest::newRow("a curve") << QByteArray(8 * 2470, '\x01') << false;
    }
    void blobSizeWithoutReading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, storeNull);
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        t->Insert();
        // The null row leaves the field unassigned, while the empty row assigns zero bytes. Both
        // must measure 0.
        if (!storeNull)
            t->FieldByName("DataTx_X").setAsBytes(bytes);
        const int x = t->FieldByName("DataTx_X").index();
        QCOMPARE(t->blobSize(x), qint64(bytes.size())); // the row being inserted
        t->Post();
        QCOMPARE(t->blobSize(x), qint64(bytes.size())); // measured in the file
        orvex::BlobStream s(t->FieldByName("DataTx_X"), orvex::BlobStream::Mode::Read);
        QCOMPARE(s.Size(), qint64(bytes.size()));
        // The buffer is 4 bytes longer than the value, so Read has to return the count it really
        // delivered, not the count asked for: 13 for the ragged row, not 17.
        QByteArray back(bytes.size() + 4, '\0');
        QCOMPARE(s.Read(back.data(), back.size()), qint64(bytes.size()));
        QCOMPARE(back.left(bytes.size()), bytes);
        QCOMPARE(s.Size(), qint64(bytes.size()));
    }

    void damagedFieldsAreReported()
    {
        QFETCH(QByteArray, xField);
        QFETCH(QByteArray, yField);
        QFETCH(QString, why);
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        t->Insert();
        t->FieldByName("DataTx_X").setAsBytes(xField);
        t->FieldByName("DataTx_Y").setAsBytes(yField);
        // The post accepts damaged bytes as they are; the checks belong to reading.
        t->Post();
        const orvex::GraphRead r = GraphBlob::load(*t, "DataTx");
        QVERIFY(r.isDamaged());
        QVERIFY2(r.reason.contains(why), qPrintable(r.reason));
        // No partial curve reaches a caller that could store it back.
        QVERIFY(r.curve.x.isEmpty() && r.curve.y.isEmpty());
        try {
            GraphBlob::read(*t, "DataTx");
            QFAIL("a damaged curve was read");
        } catch (const TableError& e) {
            QCOMPARE(e.message(), r.reason);
        }
        // The record itself is untouched.
        QCOMPARE(t->FieldByName("DataTx_X").asBytes(), xField);
    }

    void writingNeedsAYForEveryX()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        const std::vector<double> x {1, 2}, y {3}, longY {3, 4, 5};
        // The table is still browsing, and that is what refuses this write: the same arguments
        // succeed at the end of the test, after Insert.
        QVERIFY_THROWS_EXCEPTION(TableError, GraphBlob::write(*t, "DataTx", x, longY));
        t->Insert();
        QVERIFY_THROWS_EXCEPTION(TableError, GraphBlob::write(*t, "DataTx", x, y));
        // The same values are refused for this field name and accepted for DataTx, so the name is
        // checked too.
        QVERIFY_THROWS_EXCEPTION(TableError, GraphBlob::write(*t, "DataCl", x, longY));
        GraphBlob::write(*t, "DataTx", x, longY);
        // Two X against three Y: the surplus Y is dropped and 2 * 8 = 16 bytes are stored. Too few
        // Y, as with y above, is an error.
        QCOMPARE(t->FieldByName("DataTx_Y").asBytes().size(), 16);
    }
};

QTEST_GUILESS_MAIN(TstGraphBlob)
#include "tst_graphblob.moc"
