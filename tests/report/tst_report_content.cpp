#include "OrvexApplication.h"
#include "ReportContent.h"
#include "ReportRig.h"
#include "TableError.h"

#include <QFile>
#include <QTest>
#include <QTextStream>
#include <qcustomplot.h>

using namespace orvex;

namespace {

QStringList labels(const Series& bars)
{
    QStringList out;
    for (const SeriesPoint& p : bars.points())
        out << p.label;
    return out;
}

QStringList marks(const Series& bars)
{
    QStringList out;
    for (int i = 0; i < bars.count(); ++i)
        out << ReportContent::percentMark(bars, i);
    return out;
}

// The points without their colours: a shown curve takes its series' colour.
std::vector<std::pair<double, double>> xy(const Series& s)
{
    std::vector<std::pair<double, double>> out;
    for (const SeriesPoint& p : s.points())
        out.emplace_back(p.x, p.y);
    return out;
}

QStringList legend(QCustomPlot* plot)
{
    QStringList out;
    for (int i = 0; i < plot->legend->itemCount(); ++i)
        out << static_cast<QCPPlottableLegendItem*>(plot->legend->item(i))->plottable()->name();
    return out;
}

} // namespace

// What the report makes of a client record: bars, texts, the curve chart per graph choice.
class ReportContentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ORVEX_NONINTERACTIVE", "1");
        QLocale::setDefault(QLocale::c());
    }

    void bars_data()
    {
        QTest::addColumn<QList<double>>("rx");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("rxLabels");
        QTest::addColumn<QStringList>("beforeLabels");
        QTest::addColumn<QStringList>("beforeMarks");

        QTest::newRow("all six") << QList<double> {12.5, 12.6, 12.4, 12.7, 12.5, 12.3}
                                 << QStringList {"100", "100", "100", "100", "100", "100"}
                                 << QStringList {"1", "2", "3", "4", "5", "6"}
                                 << QStringList {"1", "2", "3", "4", "5", "6"}
                                 << QStringList(6, "16.7 %");
        QTest::newRow("zero, negative, empty close up")
            << QList<double> {0, -1.5, 12.4, 0, 12.5, 0.01}
            << QStringList {"", "0", "100", "", "300", ""} << QStringList {"3", "5", "6"}
            << QStringList {"3", "5"} << QStringList {"25 %", "75 %"};
        QTest::newRow("whole shares without a decimal")
            << QList<double> {} << QStringList {"50", "", "", "", "", "150"} << QStringList {}
            << QStringList {"1", "6"} << QStringList {"25 %", "75 %"};
        QTest::newRow("one decimal at most")
            << QList<double> {} << QStringList {"1", "1", "1", "", "", ""} << QStringList {}
            << QStringList {"1", "2", "3"} << QStringList(3, "33.3 %");
        QTest::newRow("negative flow gives no bar")
            << QList<double> {} << QStringList {"-20", "40", "", "", "", ""} << QStringList {}
            << QStringList {"2"} << QStringList {"100 %"};
    }
    void bars()
    {
        QFETCH(QList<double>, rx);
        QFETCH(QStringList, before);
        QFETCH(QStringList, rxLabels);
        QFETCH(QStringList, beforeLabels);
        QFETCH(QStringList, beforeMarks);
        ReportRig rig;
        rig.clients->Edit();
        for (int k = 1; k <= 6; ++k)
            rig.clients->FieldByName(QStringLiteral("Rx%1").arg(k))
                .setAsFloat(k <= rx.size() ? rx[k - 1] : 0);
        rig.clients->Post();
        for (int k = 1; k <= 6; ++k) {
            rig.flow.setCell(k, 1, before[k - 1]);
            rig.flow.setCell(k, 2, before[6 - k]); // row 2 mirrored: read from its own row
        }
        ReportContent c;
        c.refreshTexts(*rig.clients, *rig.settings, rig.flow);
        QCOMPARE(labels(c.rx()), rxLabels);
        for (int i = 0; i < c.rx().count(); ++i)
            QCOMPARE(float(c.rx().yValue(i)), float(rx[c.rx().at(i).label.toInt() - 1]));
        QCOMPARE(labels(c.flowBefore()), beforeLabels);
        QCOMPARE(marks(c.flowBefore()), beforeMarks);
        QStringList mirrored;
        for (const QString& l : beforeLabels)
            mirrored.prepend(QString::number(7 - l.toInt()));
        QCOMPARE(labels(c.flowAfter()), mirrored);
        // The page carries the same marks above the bars.
        ReportPainter page;
        page.setContent(c);
        QCustomPlot* chart = page.chart(ReportPainter::Chart2);
        QCOMPARE(chart->itemCount(), beforeMarks.size());
        for (int i = 0; i < chart->itemCount(); ++i)
            QCOMPARE(static_cast<QCPItemText*>(chart->item(i))->text(), beforeMarks[i]);
    }

    // The bad cell stops the step: bars before it stay, the curves are not built.
    void badFlowCell()
    {
        ReportRig rig;
        rig.flow.setCell(1, 1, "100");
        rig.flow.setCell(1, 2, "90");
        rig.flow.setCell(2, 1, "1x");
        auto tab = rig.tab();
        try {
            tab->TabSheetReportShow();
            QFAIL("the bad cell was accepted");
        } catch (const TableError& e) {
            QCOMPARE(e.message(),
                QStringLiteral("'1x' — не целое число ('1x' is not a valid integer value)"));
        }
        QCOMPARE(tab->content().rx().count(), 6);
        QCOMPARE(labels(tab->content().flowBefore()), QStringList {"1"});
        QCOMPARE(labels(tab->content().flowAfter()), QStringList {"1"});
        QCOMPARE(tab->content().memo3().value(1), QStringLiteral("Клиент:   A123BC Lada Vesta"));
        QVERIFY(tab->content().curve(1).isEmpty());
        QCOMPARE(rig.etalon.selects, 0);
    }

    void texts()
    {
        ReportRig rig;
        ReportContent c;
        c.refreshTexts(*rig.clients, *rig.settings, rig.flow);
        QCOMPARE(c.memo1(), ReportRig::privat().split('\n'));
        QCOMPARE(c.memo2(), (QStringList {"Чистка ультразвуком", "Заменить фильтр топлива"}));
        QCOMPARE(c.memo3(),
            (QStringList {
                "15.12.2026 14:30:05", "Клиент:   A123BC Lada Vesta", "Форсунки: Bosch 0280158"}));
    }

    // A base without clients: empty memos' fields, no bars, no curves, and still a page.
    void noClientRecord()
    {
        StoreFixture f;
        auto clients = f.open("ot_klient.DB");
        auto settings = f.open("ot_orvex.DB");
        FlowGrid flow;
        FakeEtalon etalon;
        ReportTab tab(*clients, *settings, flow, etalon);
        tab.TabSheetReportShow();
        QCOMPARE(tab.content().memo3(), (QStringList {"00:00:00", "Клиент:    ", "Форсунки: "}));
        QVERIFY(tab.content().rx().isEmpty());
        QVERIFY(tab.content().flowBefore().isEmpty());
        for (int k = 1; k <= 6; ++k)
            QVERIFY(tab.content().curve(k).isEmpty());
        QTemporaryDir dir;
        QVERIFY(tab.writePdf(dir.filePath("empty.pdf")));
    }

    void dateGraf_data()
    {
        QTest::addColumn<QDateTime>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight: the date alone")
            << QDateTime(QDate(2026, 12, 15), QTime(0, 0)) << "15.12.2026";
        QTest::newRow("a second past midnight")
            << QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1)) << "15.12.2026 00:00:01";
        QTest::newRow("no curves stored: the time alone") << QDateTime() << "00:00:00";
    }
    void dateGraf()
    {
        QFETCH(QDateTime, stored);
        QFETCH(QString, text);
        ReportRig rig;
        rig.clients->Edit();
        if (stored.isValid())
            rig.clients->FieldByName("DateGraf").setAsDateTime(stored);
        else
            rig.clients->FieldByName("DateGraf").Clear();
        rig.clients->Post();
        ReportContent c;
        c.refreshTexts(*rig.clients, *rig.settings, rig.flow);
        QCOMPARE(c.memo3().value(0), text);
    }

    void chartPerChoice_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("bottom");
        QTest::addColumn<bool>("bottomShown");
        QTest::addColumn<double>("step");
        QTest::newRow("0 Tx") << 0 << "Минимальный импульс открытия. Время реакции."
                              << "Время импульса, ms"
                              << "Время реакции, ms" << true << 0.05;
        QTest::newRow("1 Gb") << 1 << "Нарастание тока. Время полного открытия"
                              << "Ток, А"
                              << "Время, ms" << true << 0.25;
        QTest::newRow("2 Cl") << 2 << "История чистки"
                              << "Время открытия, ms"
                              << "Время, sec" << false << 0.0;
    }
    void chartPerChoice()
    {
        QFETCH(int, choice);
        QFETCH(QString, title);
        QFETCH(QString, left);
        QFETCH(QString, bottom);
        QFETCH(bool, bottomShown);
        QFETCH(double, step);
        ReportRig rig;
        auto tab = rig.tab();
        tab->ComboBoxGraficChange(choice);
        const ReportChartSetup& s = tab->content().setup();
        QCOMPARE(s.title, title);
        QCOMPARE(s.leftTitle, left);
        QCOMPARE(s.bottomTitle, bottom);
        QCOMPARE(s.bottomStep, step);
        QCustomPlot* chart = tab->page().chart(ReportPainter::Chart1);
        QCOMPARE(chart->xAxis->visible(), bottomShown);
        QCOMPARE(chart->yAxis->label(), left);
        const char* mode[] = {"Tx", "Gb", "Cl"};
        for (int k = 1; k <= 6; ++k)
            QVERIFY(xy(tab->content().curve(k)) == xy(ReportRig::curve(k, mode[choice])));
        // The history choice shows no etalon curve; the others the etalon's curve of their kind.
        QCOMPARE(tab->content().etalonCurve().isEmpty(), choice == 2);
        QCOMPARE(chart->graph(6)->dataCount(), tab->content().etalonCurve().count());
        QCOMPARE(legend(chart).mid(0, 6),
            (QStringList {"Форс.1  ", "Форс.2  ", "Форс.3  ", "Форс.4  ", "Форс.5  ", "Форс.6  "}));
    }

    void etalonKindFollowsChoice()
    {
        ReportRig rig;
        auto tab = rig.tab();
        tab->ComboBoxGraficChange(1);
        QCOMPARE(rig.etalon.kind(), EtalonKind::Gb);
        QVERIFY(xy(tab->content().etalonCurve()) == xy(rig.etalon.curve(EtalonKind::Gb)));
        tab->ComboBoxGraficChange(2);
        QCOMPARE(rig.etalon.kind(), EtalonKind::Gb); // the history leaves the etalon tab alone
        tab->ComboBoxGraficChange(0);
        QCOMPARE(rig.etalon.kind(), EtalonKind::Tx);
        QVERIFY(xy(tab->content().etalonCurve()) == xy(rig.etalon.curve(EtalonKind::Tx)));
        QCOMPARE(rig.etalon.selects, 2);
    }

    // Before the first copy the etalon series is the dark red "Эталон" of the legend; a copy
    // gives it the etalon's colour, a thin line and no legend entry.
    void etalonLook()
    {
        ReportRig rig;
        auto tab = rig.tab();
        // Read through page(): the charts are laid out when the page is next drawn.
        const auto chart = [&] { return tab->page().chart(ReportPainter::Chart1); };
        QCOMPARE(legend(chart()).size(), 7);
        QCOMPARE(legend(chart()).last(), QStringLiteral("Эталон"));
        QCOMPARE(chart()->graph(6)->pen().color(), QColor(179, 8, 14));
        tab->ComboBoxGraficChange(2);
        QCOMPARE(legend(chart()).last(), QStringLiteral("Эталон"));
        tab->ComboBoxGraficChange(0);
        QCOMPARE(legend(chart()).size(), 6);
        QCOMPARE(chart()->graph(6)->pen().color(), QColor(Qt::black));
        QCOMPARE(chart()->graph(6)->pen().widthF(), 1.0);
        QCOMPARE(chart()->graph(0)->pen().widthF(), 2.0);
        QCOMPARE(chart()->graph(0)->pen().color(), QColor(255, 0, 0)); // Color1 of a new base
    }

    void tmgbRange_data()
    {
        QTest::addColumn<double>("tmgb");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::newRow("2.5") << 2.5 << 0.0 << 2.5;
        QTest::newRow("zero width") << 0.0 << 0.0 << 0.0;
        QTest::newRow("negative still holds 0") << -1.0 << -1.0 << 0.0;
    }
    void tmgbRange()
    {
        QFETCH(double, tmgb);
        QFETCH(double, lower);
        QFETCH(double, upper);
        ReportRig rig;
        rig.clients->Edit();
        rig.clients->FieldByName("TmGB").setAsFloat(tmgb);
        rig.clients->Post();
        auto tab = rig.tab();
        tab->ComboBoxGraficChange(1);
        QVERIFY(tab->content().setup().bottomFixed);
        QCOMPARE(tab->content().setup().bottomMin, lower);
        QCOMPARE(tab->content().setup().bottomMax, upper);
        const QCPRange drawn = tab->page().chart(ReportPainter::Chart1)->xAxis->range();
        QCOMPARE(drawn.lower, lower);
        QVERIFY(std::abs(drawn.upper - upper) < 1e-6);
        // The other choices scale the bottom axis to the curves.
        tab->ComboBoxGraficChange(0);
        QVERIFY(!tab->content().setup().bottomFixed);
        QCOMPARE(tab->page().chart(ReportPainter::Chart1)->xAxis->range().upper, 0.49);
    }

    // A typed text that names no entry, and the choice restored at start-up, build nothing.
    void choiceWithoutBuild()
    {
        ReportRig rig;
        auto tab = rig.tab();
        tab->setGraphChoice(1);
        QCOMPARE(tab->graphChoice(), 1);
        QVERIFY(tab->content().curve(1).isEmpty());
        QCOMPARE(rig.etalon.selects, 0);
        tab->ComboBoxGraficChange(-1); // no entry: nothing happens
        QCOMPARE(tab->graphChoice(), 1);
        QVERIFY(tab->content().curve(1).isEmpty());
        QCOMPARE(rig.etalon.selects, 0);
    }

    void csvRoundTrip_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("header");
        QTest::newRow("Tx") << 0 << "Форсунка;Время реакции, ms;Время импульса, ms";
        QTest::newRow("Cl") << 2 << "Форсунка;Время, sec;Время открытия, ms";
    }
    void csvRoundTrip()
    {
        QFETCH(int, choice);
        QFETCH(QString, header);
        ReportRig rig;
        // Values that a short decimal text would not give back.
        rig.clients->Edit();
        Series odd;
        odd.add(1.0 / 3, 2.0 / 7);
        odd.add(0.1 + 0.2, 1e-9);
        odd.add(1e6 + 0.5, -3.25);
        CurveBlobs::write(*rig.clients, choice == 0 ? "DataTx2" : "DataCl2", odd);
        CurveBlobs::write(*rig.clients, choice == 0 ? "DataTx5" : "DataCl5", Series());
        rig.clients->Post();
        auto tab = rig.tab();
        tab->ComboBoxGraficChange(choice);
        QTemporaryDir dir;
        const QString path = dir.filePath("curves.csv");
        QVERIFY(tab->writeCsv(path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&file);
        QVERIFY(in.readLine().contains(ReportContent::graphEntries()[choice].trimmed()));
        QCOMPARE(in.readLine(), header);
        std::array<std::vector<std::pair<double, double>>, 6> read;
        while (!in.atEnd()) {
            const QStringList cells = in.readLine().split(';');
            QCOMPARE(cells.size(), 3);
            read[std::size_t(cells[0].toInt() - 1)].push_back(
                {cells[1].toDouble(), cells[2].toDouble()});
        }
        for (int k = 1; k <= 6; ++k) {
            const Series& shown = tab->content().curve(k);
            QCOMPARE(int(read[std::size_t(k - 1)].size()), shown.count());
            for (int i = 0; i < shown.count(); ++i) {
                QCOMPARE(read[std::size_t(k - 1)][std::size_t(i)].first, shown.xValue(i));
                QCOMPARE(read[std::size_t(k - 1)][std::size_t(i)].second, shown.yValue(i));
            }
        }
        QVERIFY(xy(tab->content().curve(2)) == xy(odd));
        QVERIFY(tab->content().curve(5).isEmpty());
    }
};

QTEST_MAIN(ReportContentTest)
#include "tst_report_content.moc"
