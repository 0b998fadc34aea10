#include "ReportRig.h"
#include "report/ReportContent.h"
#include "store/TableSql.h"
#include "widgets/ChartStyle.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <qcustomplot.h>

using namespace orvex;

namespace {

// One record of the base besides the rig's own: its plate, its date and its flows.
struct Visit
{
    QString plate;
    QDateTime date;
    QList<int> before; // PhA_1 .. PhA_6
    QList<int> after; // PhB_1 .. PhB_6
};

const QDateTime Now(QDate(2026, 12, 15), QTime(14, 30, 5));

// The rig's record (plate A123BC, dated Now) with other records of the base around it; the
// cursor back on the rig's record and its flow grid filled.
struct CompareRig : ReportRig
{
    qint64 current = 0;

    explicit CompareRig(const QList<Visit>& others)
    {
        clients->First();
        current = clients->rowId();
        clients->Edit();
        clients->FieldByName(QStringLiteral("Date")).setAsDateTime(Now);
        clients->Post();
        for (const Visit& v : others)
            add(v);
        back();
    }

    qint64 add(const Visit& v)
    {
        clients->Insert();
        set("NrAvto", v.plate);
        clients->FieldByName(QStringLiteral("Date")).setAsDateTime(v.date);
        for (int k = 1; k <= 6; ++k) {
            clients->FieldByName(QStringLiteral("PhA_%1").arg(k))
                .setAsInteger(v.before.value(k - 1));
            clients->FieldByName(QStringLiteral("PhB_%1").arg(k))
                .setAsInteger(v.after.value(k - 1));
        }
        clients->Post();
        return clients->rowId();
    }

    void back()
    {
        QVERIFY(clients->locate(current));
        flow.fillFrom(*clients);
    }

    ReportContent build(bool compare)
    {
        ReportContent c;
        c.build(*clients, *settings, flow, 0, etalon, compare ? &find : nullptr);
        return c;
    }
};

QStringList bars(const Series& s)
{
    QStringList out;
    for (const SeriesPoint& p : s.points())
        out << QStringLiteral("%1:%2").arg(p.label).arg(p.y);
    return out;
}

// The page as the preview draws it, at a size where one bar's pixel shows.
QImage painted(const ReportContent& content)
{
    ReportPainter page;
    page.setContent(content);
    const double px = 4; // per millimetre
    QImage image(int(ReportPainter::PageWidthMm * px), int(ReportPainter::PageHeightMm * px),
        QImage::Format_RGB32);
    image.fill(Qt::white);
    QCPPainter p(&image);
    page.paint(p, px);
    p.end();
    return image;
}

const QList<int> Six100 {100, 100, 100, 100, 100, 100};

} // namespace

// The report's choice «Сравнить с прошлым визитом»: which visit, its bars, the page.
class ReportCompareTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The visit compared with is the car's latest before the current record, as the earlier
    // visits list counts them: same plate whatever the layout and blanks, earlier date only.
    void previousPicked_data()
    {
        QTest::addColumn<QList<Visit>>("others");
        QTest::addColumn<QString>("day"); // empty: none compared
        QTest::addColumn<QStringList>("before");
        const QDateTime march(QDate(2026, 3, 12), QTime(10, 0));
        const QDateTime june(QDate(2026, 6, 1), QTime(9, 0));
        QTest::newRow("none") << QList<Visit> {} << "" << QStringList {};
        QTest::newRow("another car only")
            << QList<Visit> {{"К456МН", march, Six100, Six100}} << "" << QStringList {};
        QTest::newRow("a later visit only")
            << QList<Visit> {{"A123BC", Now.addDays(3), Six100, Six100}} << "" << QStringList {};
        QTest::newRow("one, plate typed in Russian")
            << QList<Visit> {{"а 123 вс", march, {90, 0, 110, 0, 0, 95}, {}}} << "12.03.2026"
            << QStringList {"1:90", "3:110", "6:95"};
        QTest::newRow("several: the latest earlier")
            << QList<Visit> {{"A123BC", march, {90, 90, 90, 90, 90, 90}, {}},
                   {"A123BC", june, {80, 81, 82, 83, 84, 85}, {}},
                   {"A123BC", Now.addDays(1), {1, 1, 1, 1, 1, 1}, {}},
                   {"X999XX", Now.addDays(-1), {7, 7, 7, 7, 7, 7}, {}}}
            << "01.06.2026" << QStringList {"1:80", "2:81", "3:82", "4:83", "5:84", "6:85"};
        QTest::newRow("zero and negative flows give no bar")
            << QList<Visit> {{"A123BC", march, {0, -5, 70, 0, 0, 0}, {}}} << "12.03.2026"
            << QStringList {"3:70"};
    }
    void previousPicked()
    {
        QFETCH(QList<Visit>, others);
        QFETCH(QString, day);
        QFETCH(QStringList, before);
        CompareRig rig(others);
        const ReportContent c = rig.build(true);
        QCOMPARE(c.compared(), !day.isEmpty());
        QCOMPARE(bars(c.previousBefore()), before);
        if (c.compared())
            QCOMPARE(c.previousLegend(), "визит " + day);
        // This visit's bars are the same as without the comparison.
        const ReportContent off = rig.build(false);
        QVERIFY(!off.compared());
        QVERIFY(off.previousBefore().points().empty());
        QCOMPARE(bars(c.flowBefore()), bars(off.flowBefore()));
        QCOMPARE(bars(c.flowAfter()), bars(off.flowAfter()));
        QCOMPARE(c.notes(), off.notes());
    }

    // A previous visit whose stored flow is no whole number: that bar is left out and the page
    // says which, the other bars stand.
    void brokenPreviousCell_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("chart");
        QTest::newRow("text") << "PhA_2" << QVariant("12a") << "Расход до чистки";
        QTest::newRow("fraction") << "PhB_4" << QVariant(12.5) << "Расход после чистки";
        QTest::newRow("beyond int") << "PhA_2" << QVariant(qint64(1) << 40) << "Расход до чистки";
    }
    void brokenPreviousCell()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, stored);
        QFETCH(QString, chart);
        CompareRig rig({});
        const qint64 id = rig.add({"A123BC", Now.addDays(-30), Six100, Six100});
        QSqlQuery q(rig.clients->session().database());
        q.prepare(QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?")
                      .arg(TableSql(*rig.clients).name(QStringLiteral("ot_klient")), field));
        q.addBindValue(stored);
        q.addBindValue(id);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        rig.back();
        const ReportContent c = rig.build(true);
        QVERIFY(c.compared());
        const int injector = field.right(1).toInt();
        const Series& broken = field.startsWith("PhA") ? c.previousBefore() : c.previousAfter();
        const Series& whole = field.startsWith("PhA") ? c.previousAfter() : c.previousBefore();
        QCOMPARE(broken.count(), 5);
        for (const SeriesPoint& p : broken.points())
            QVERIFY(p.label.toInt() != injector);
        QCOMPARE(whole.count(), 6);
        QCOMPARE(c.notes(),
            QStringList {QStringLiteral("%1, визит %2, форсунка %3: расход не число — столбик "
                                        "не показан")
                             .arg(chart, Now.addDays(-30).toString("dd.MM.yyyy"))
                             .arg(injector)});
    }

    // Pairs stand by injector: an injector with a bar in either visit has its place, so a flow
    // missing now but there before is still seen.
    void barGroups_data()
    {
        QTest::addColumn<QList<int>>("now");
        QTest::addColumn<QList<int>>("previous");
        QTest::addColumn<QList<int>>("groups");
        QTest::newRow("same injectors")
            << QList<int> {1, 2, 3} << QList<int> {1, 2, 3} << QList<int> {1, 2, 3};
        QTest::newRow("one missing now")
            << QList<int> {1, 3} << QList<int> {1, 2, 3} << QList<int> {1, 2, 3};
        QTest::newRow("disjoint") << QList<int> {5, 6} << QList<int> {1} << QList<int> {1, 5, 6};
        QTest::newRow("none before") << QList<int> {2, 4} << QList<int> {} << QList<int> {2, 4};
    }
    void barGroups()
    {
        QFETCH(QList<int>, now);
        QFETCH(QList<int>, previous);
        QFETCH(QList<int>, groups);
        Series a(Series::Kind::Bars), b(Series::Kind::Bars);
        for (int k : now)
            a.addBar(100, QString::number(k), 0);
        for (int k : previous)
            b.addBar(90, QString::number(k), 0);
        const std::vector<int> got = ReportContent::barGroups(a, b);
        QCOMPARE(QList<int>(got.begin(), got.end()), groups);
    }

    // Off, or on without an earlier visit, the page is drawn exactly as it is without the
    // choice; on with one, the flow charts carry the pairs and a legend naming the day.
    void pageOnlyChangesWhenCompared()
    {
        QImage today;
        {
            CompareRig alone({});
            today = painted(alone.build(false));
            QCOMPARE(painted(alone.build(true)), today);
        }

        CompareRig withVisit({{"A123BC", Now.addDays(-30), {90, 95, 100, 90, 95, 100}, Six100}});
        QCOMPARE(painted(withVisit.build(false)), today);
        const ReportContent on = withVisit.build(true);
        QVERIFY(painted(on) != today);
        // With ORVEX_REPORT_PNG set, the compared page stays there for a look.
        if (const QString png = qEnvironmentVariable("ORVEX_REPORT_PNG"); !png.isEmpty())
            QVERIFY(painted(on).save(png + QStringLiteral("compare.png")));

        ReportPainter page;
        page.setContent(on);
        for (ReportPainter::Chart chart : {ReportPainter::Chart2, ReportPainter::Chart3}) {
            QCustomPlot* plot = page.chart(chart);
            QVERIFY(plot->legend->visible());
            QCOMPARE(plot->legend->itemCount(), 2);
            QCOMPARE(plot->plottable(0)->name(), ReportContent::currentLegend());
            QCOMPARE(plot->plottable(1)->name(), "визит 15.11.2026");
            QCOMPARE(plot->plottable(1)->interface1D()->dataCount(), 6);
            // Each pair shares its injector's place: the previous bar left, this one right.
            for (int i = 0; i < 6; ++i) {
                const double then = plot->plottable(1)->interface1D()->dataMainKey(i);
                const double now = plot->plottable(0)->interface1D()->dataMainKey(i);
                QVERIFY(then < i + 1 && now > i + 1 && now - then < 0.5);
            }
            // The marks stay this visit's shares.
            QCOMPARE(plot->itemCount(), 6);
        }
        QCOMPARE(static_cast<QCPItemText*>(page.chart(ReportPainter::Chart2)->item(1))->text(),
            ReportContent::percentMark(on.flowBefore(), 1));
        // The resistance chart never compares.
        QVERIFY(!page.chart(ReportPainter::ChartRx)->legend->visible());
        QCOMPARE(page.chart(ReportPainter::ChartRx)->plottable(1)->interface1D()->dataCount(), 0);

        // Back to off on the same painter: the page is today's again.
        page.setContent(withVisit.build(false));
        QVERIFY(!page.chart(ReportPainter::Chart2)->legend->visible());
    }

    // The tab: off at first, a click rebuilds and tells the station; a car without an earlier
    // visit is said on the tab, not on the page.
    void tabChoice()
    {
        CompareRig rig({});
        auto tab = rig.tab();
        QSignalSpy told(tab.get(), &ReportTab::compareChanged);
        QVERIFY(!tab->comparePrevious());
        tab->rebuild();
        auto* box = tab->findChild<QCheckBox*>(QStringLiteral("CheckBoxCompare"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Сравнить с прошлым визитом"));
        QVERIFY(!box->isChecked());
        box->click();
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toBool(), true);
        QVERIFY(tab->comparePrevious());
        QVERIFY(!tab->content().compared());
        auto* note = tab->findChild<QLabel*>();
        bool said = false;
        for (QLabel* l : tab->findChildren<QLabel*>())
            said = said || l->text().contains(QStringLiteral("Прошлых визитов нет"));
        QVERIFY(note && said);
        QVERIFY(tab->content().notes().isEmpty());

        rig.add({"A123BC", Now.addDays(-7), Six100, Six100});
        rig.back();
        tab->rebuild();
        QVERIFY(tab->content().compared());
        box->click();
        QCOMPARE(told.count(), 2);
        QVERIFY(!tab->content().compared());
        // Set from the station at start-up: nothing told back.
        tab->setComparePrevious(true);
        QVERIFY(box->isChecked());
        QCOMPARE(told.count(), 2);
    }
};

QTEST_MAIN(ReportCompareTest)
#include "tst_report_compare.moc"
