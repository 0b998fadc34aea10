#include "Field.h"
#include "GraphBlob.h"
#include "StoreFixture.h"
#include "TableError.h"

#include <QTest>

#include <vector>

using orvex::GraphBlob;
using orvex::TableError;

class TstGraphBlob : public QObject
{
    Q_OBJECT

private slots:
    void bytesAreLittleEndianDoubles()
    {
        const std::vector<double> values {1.0, -2.5};
        const QByteArray bytes = GraphBlob::encode(values);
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
        QTest::newRow("no points") << 0;
        QTest::newRow("one point") << 1;
        QTest::newRow("1000 points") << 1000;
    }
    void curveRoundTrip()
    {
        QFETCH(int, points);
        std::vector<double> x(points), y(points);
        for (int i = 0; i < points; ++i) {
            x[i] = i * 0.05;
            y[i] = 1.0 / (i + 3);
        }
        StoreFixture f;
        {
            auto t = f.open("ot_klient.DB");
            t->Insert();
            GraphBlob::write(*t, "DataTx3", x, y);
            t->Post();
        }
        auto t = f.open("ot_klient.DB");
        QCOMPARE(t->FieldByName("DataTx3_X").asBytes().size(), points * 8);
        QCOMPARE(t->FieldByName("DataTx3_Y").asBytes().size(), points * 8);
        const orvex::GraphCurve c = GraphBlob::read(*t, "DataTx3");
        QCOMPARE(c.x, QVector<double>(x.begin(), x.end()));
        QCOMPARE(c.y, QVector<double>(y.begin(), y.end()));
        // Other curves of the record stay empty.
        QCOMPARE(GraphBlob::read(*t, "DataTx4").x.size(), 0);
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
        GraphBlob::write(*t, "DataGb", shortX, shortY);
        t->Post();
        const orvex::GraphCurve c = GraphBlob::read(*t, "DataGb");
        QCOMPARE(c.x, QVector<double> {9});
        QCOMPARE(c.y, QVector<double> {10});
    }

    void onlyThePointsBothFieldsHold_data()
    {
        QTest::addColumn<int>("xBytes");
        QTest::addColumn<int>("yBytes");
        QTest::addColumn<int>("points");
        QTest::newRow("equal") << 24 << 24 << 3;
        QTest::newRow("Y shorter") << 24 << 16 << 2;
        QTest::newRow("Y empty") << 24 << 0 << 0;
        QTest::newRow("Y longer") << 16 << 24 << 2;
        QTest::newRow("X ragged") << 20 << 24 << 2;
        QTest::newRow("Y ragged") << 24 << 20 << 2;
    }
    void onlyThePointsBothFieldsHold()
    {
        QFETCH(int, xBytes);
        QFETCH(int, yBytes);
        QFETCH(int, points);
        const std::vector<double> xs {1, 2, 3}, ys {4, 5, 6};
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        t->Insert();
        t->FieldByName("DataTx_X").setAsBytes(GraphBlob::encode(xs).left(xBytes));
        t->FieldByName("DataTx_Y").setAsBytes(GraphBlob::encode(ys).left(yBytes));
        t->Post();
        const orvex::GraphCurve c = GraphBlob::read(*t, "DataTx");
        QCOMPARE(c.x, QVector<double>(xs.begin(), xs.begin() + points));
        QCOMPARE(c.y, QVector<double>(ys.begin(), ys.begin() + points));
    }

    void writingNeedsAYForEveryX()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        const std::vector<double> x {1, 2}, y {3}, longY {3, 4, 5};
        QVERIFY_THROWS_EXCEPTION(TableError, GraphBlob::write(*t, "DataTx", x, longY));
        t->Insert();
        QVERIFY_THROWS_EXCEPTION(TableError, GraphBlob::write(*t, "DataTx", x, y));
        QVERIFY_THROWS_EXCEPTION(TableError, GraphBlob::write(*t, "DataCl", x, longY));
        GraphBlob::write(*t, "DataTx", x, longY);
        QCOMPARE(t->FieldByName("DataTx_Y").asBytes().size(), 16);
    }
};

QTEST_GUILESS_MAIN(TstGraphBlob)
#include "tst_graphblob.moc"
