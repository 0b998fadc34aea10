/*
 * Checks the chart settings looked up by page and sub-page number against a table of expected
 * values. Qt Test calls rows_data to fill the table, then rows once for each row, which fetches
 * the columns by name, looks the settings up and compares them. The table holds plain numbers, and
 * rows turns its negative markers into empty optionals before comparing.
 */
#include "terminal/PageSettings.h"

#include <QTest>

#include <optional>

using namespace orvex;

class TestPageSettings : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
};

void TestPageSettings::rows_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("subPage");
    QTest::addColumn<QString>("bars");
    QTest::addColumn<int>("bottomVisible"); // -1: left as it was
    QTest::addColumn<double>("bottomMax"); // for a window of 25 tenths; -1: left as it was
    QTest::addColumn<bool>("leftFixed");
    QTest::addColumn<bool>("bottomFixed");
    QTest::addColumn<bool>("zoomAllowed");
    QTest::addColumn<bool>("clearsLabel1");

    // Every row sets both ranges (automatic unless fixed); only the bottom axis' look is left.
    QTest::newRow("Rx leaves the bottom axis' look as it was")
        << 0 << 0 << "Сопротивление, Om" << -1 << -1.0 << false << false << false << true;
    QTest::newRow("Tx shows it, keeps Label1")
        << 1 << 0 << "Мин.импульс, ms" << 1 << -1.0 << false << false << false << false;
    QTest::newRow("Cl hides it, allows zoom")
        << 2 << 0 << "Среднее время, ms" << 0 << -1.0 << false << false << true << true;
    QTest::newRow("Gb pressure: window and fixed pressure scale")
        << 8 << 2 << "Время открытия, ms" << 1 << 2.5 << true << true << false << false;
    QTest::newRow("Gb current: window, automatic left axis")
        << 8 << 0 << "Время открытия, ms" << 1 << 2.5 << false << true << false << false;
    // Expects the same as sub-page 0: a number past the pressure view must not pick up its fixed
    // left scale.
    QTest::newRow("Gb sub-page 3 is the current view")
        << 8 << 3 << "Время открытия, ms" << 1 << 2.5 << false << true << false << false;
    QTest::newRow("other page: everything empty, both axes automatic")
        << 5 << 2 << "" << -1 << -1.0 << false << false << false << true;
    // A page number far beyond the known ones must still give usable settings, with the same
    // expectations as page 5.
    QTest::newRow("page beyond the stand's")
        << 200 << 0 << "" << -1 << -1.0 << false << false << false << true;
}

void TestPageSettings::rows()
{
    QFETCH(int, page);
    QFETCH(int, subPage);
    QFETCH(QString, bars);
    QFETCH(int, bottomVisible);
    QFETCH(double, bottomMax);
    QFETCH(bool, leftFixed);
    QFETCH(bool, bottomFixed);
    QFETCH(bool, zoomAllowed);
    QFETCH(bool, clearsLabel1);

    const PageSettings& s = pageSettings(page, subPage);
    QCOMPARE(s.titles.bars, bars);
    QCOMPARE(s.bottomVisible, bottomVisible < 0 ? std::nullopt : std::optional(bottomVisible == 1));
    QCOMPARE(s.bottomMaximum(25), bottomMax < 0 ? std::nullopt : std::optional(bottomMax));
    QCOMPARE(s.leftAutomatic, !leftFixed);
    QCOMPARE(s.bottomAutomatic, !bottomFixed);
    // The limits are compared only for a fixed axis; rows with an automatic one say nothing of
    // them.
    if (leftFixed) {
        QCOMPARE(s.leftMinimum, std::optional(0.0));
        QCOMPARE(s.leftMaximum, std::optional(400.0));
    }
    QCOMPARE(s.zoomAllowed, zoomAllowed);
    QCOMPARE(s.clearsLabel1, clearsLabel1);
    // Every page that draws a time axis labels it with the axis number format.
    QCOMPARE(s.bottomFormat.has_value(), page == 1 || page == 8);
}

QTEST_GUILESS_MAIN(TestPageSettings)
#include "tst_pagesettings.moc"
