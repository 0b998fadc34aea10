/*
 * Checks what the report makes of a client record, the settings table, the flow grid and the
 * etalon, by comparing bars, memo texts, notes, curves and CSV rows with expected values. Some
 * tests call ReportContent::build directly; others go through a tab from ReportRig, where rebuild
 * or ComboBoxGraficChange starts the build and the charts are then read from the tab's page.
 * Records are edited and posted, and flow cells set, before the build that should see them. A test
 * that touches a record makes its own rig or store, so its changes do not reach the next case.
 */
#include "ReportRig.h"
#include "records/CurveColours.h"
#include "report/ReportContent.h"
#include "store/GraphBlob.h"
#include "store/TableError.h"
#include "widgets/ChartStyle.h"
#include "widgets/OrvexApplication.h"

#include <QFile>
#include <QMap>
#include <QTest>
#include <QTextStream>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

using namespace orvex;

namespace {

// Labels carry injector numbers, so a list such as 3, 5, 6 shows at once which bars exist, in what
// order, and that the missing ones left no placeholder.
QStringList labels(const Series& bars)
{
    QStringList out;
    for (const SeriesPoint& p : bars.points())
        out << p.label;
    return out;
}

// percentMark takes a bar's position in the series, not its injector number: for bars labelled 3
// and 5 it is asked for 0 and 1.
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
    // The pairs are compared with == and no tolerance, so a value rounded on its way through a
    // blob or a CSV file makes the comparison fail.
    std::vector<std::pair<double, double>> out;
    for (const SeriesPoint& p : s.points())
        out.emplace_back(p.x, p.y);
    return out;
}

QStringList legend(QCustomPlot* plot)
{
    QStringList out;
    // The cast is unchecked and relies on the legend holding plottable items alone. A text or
    // title element added to a legend would need a dynamic cast here.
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
    // Numbers and dates on the page must not depend on the locale of the machine that runs the
    // tests, so the C locale is set once before the first of them.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Each row gives the winding resistances Rx1 to Rx6, the flow cells before cleaning, and the
    // labels and percent marks expected from them. An empty rx list stands for six zeros, which
    // give no resistance bars.
    void bars_data()
    {
        QTest::addColumn<QList<double>>("rx");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("rxLabels");
        QTest::addColumn<QStringList>("beforeLabels");
        QTest::addColumn<QStringList>("beforeMarks");

        // Six equal flows of 100 out of 600 are 16.67 % each, rounded to one decimal.
        QTest::newRow("all six") << QList<double> {12.5, 12.6, 12.4, 12.7, 12.5, 12.3}
                                 << QStringList {"100", "100", "100", "100", "100", "100"}
                                 << QStringList {"1", "2", "3", "4", "5", "6"}
                                 << QStringList {"1", "2", "3", "4", "5", "6"}
                                 << QStringList(6, "16.7 %");
        // Resistances of 0 and -1.5 give no bar while 0.01 still does, so the limit is above zero,
        // not some plausible minimum. Of the flows, empty cells and "0" drop out, leaving 100 and
        // 300 of 400: 25 % and 75 %.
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
        // The negative cell must stay out of the total as well as out of the bars: 40 of 40 is 100
        // %, while a total of -20 + 40 = 20 would give 200 %.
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
        // Fields past the end of a short list are set to 0 explicitly, since the rig's record
        // comes with resistances of its own.
        for (int k = 1; k <= 6; ++k)
            rig.clients->FieldByName(QStringLiteral("Rx%1").arg(k))
                .setAsFloat(k <= rx.size() ? rx[k - 1] : 0);
        rig.clients->Post();
        // Column k is injector k, row 1 is the flow before cleaning and row 2 the flow after it.
        // Different contents in the two rows reveal a build that reads one row for both charts.
        for (int k = 1; k <= 6; ++k) {
            rig.flow.setCell(k, 1, before[k - 1]);
            rig.flow.setCell(k, 2, before[6 - k]); // row 2 mirrored: read from its own row
        }
        ReportContent c;
        c.build(*rig.clients, *rig.settings, rig.flow, 0, rig.etalon);
        QCOMPARE(labels(c.rx()), rxLabels);
        // The bar's label leads back to its source value: the first bar of the second case is
        // labelled 3, so it is compared with rx[2] = 12.4. Both sides are narrowed to float
        // because agreement in single precision is enough.
        for (int i = 0; i < c.rx().count(); ++i)
            QCOMPARE(float(c.rx().yValue(i)), float(rx[c.rx().at(i).label.toInt() - 1]));
        QCOMPARE(labels(c.flowBefore()), beforeLabels);
        QCOMPARE(marks(c.flowBefore()), beforeMarks);
        // Injector n of row 1 stands at 7 - n in row 2, and prepending restores rising order:
        // labels 3 and 5 become 4, then 2 in front of it, so 2 and 4 are expected.
        QStringList mirrored;
        for (const QString& l : beforeLabels)
            mirrored.prepend(QString::number(7 - l.toInt()));
        QCOMPARE(labels(c.flowAfter()), mirrored);
        // The page carries the same marks above the bars.
        ReportPainter page;
        page.setContent(c);
        QCustomPlot* chart = page.chart(ReportPainter::Chart2);
        // The test counts on the marks being the sole items of this chart, one text per bar in bar
        // order; another item placed on it would break both the count and the cast below.
        QCOMPARE(chart->itemCount(), beforeMarks.size());
        for (int i = 0; i < chart->itemCount(); ++i)
            QCOMPARE(static_cast<QCPItemText*>(chart->item(i))->text(), beforeMarks[i]);
    }

    // A cell that is not a whole number leaves its bar out and says which cell in the notes;
    // the rest of the page is built as ever.
    void badFlowCells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        QTest::newRow("letters after digits")
            << 3 << 1 << "1x"
            << "Расход до чистки, форсунка 3: «1x» не число — столбик не показан";
        QTest::newRow("trailing blank")
            << 1 << 2 << "90 "
            << "Расход после чистки, форсунка 1: «90 » не число — столбик не показан";
        // Eleven nines are digits throughout but exceed 2147483647, the largest 32-bit int, so the
        // cell is treated like one with letters in it.
        QTest::newRow("beyond an integer")
            << 6 << 1 << "99999999999"
            << "Расход до чистки, форсунка 6: «99999999999» не число — столбик не показан";
        // The quotation in a note stops after 24 characters and an ellipsis, so a cell of 500
        // letters cannot flood the page's note.
        QTest::newRow("long text quoted short") << 2 << 2 << QString(500, 'z')
                                                << "Расход после чистки, форсунка 2: «"
                + QString(24, 'z') + "…» не число — столбик не показан";
    }
    void badFlowCells()
    {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(QString, note);
        ReportRig rig;
        rig.flow.setCell(column, row, text);
        auto tab = rig.tab();
        tab->rebuild();
        QVERIFY(tab->isBuilt());
        QCOMPARE(tab->content().notes(), QStringList {note});
        // The bad cell may cost one bar in its own row and nothing else: five bars there, with the
        // bad injector's label missing, and still six in the other row.
        const Series& bars = row == 1 ? tab->content().flowBefore() : tab->content().flowAfter();
        QCOMPARE(bars.count(), 5);
        QVERIFY(!labels(bars).contains(QString::number(column)));
        QCOMPARE((row == 1 ? tab->content().flowAfter() : tab->content().flowBefore()).count(), 6);
        for (int k = 1; k <= 6; ++k)
            QVERIFY(xy(tab->content().curve(k)) == xy(ReportRig::curve(k, "Tx")));
        QVERIFY(!tab->content().etalonCurve().isEmpty());
    }

    // The tab shown on one record, then on another whose flow grid holds a bad cell: texts,
    // bars and curves are all the second record's, as the main window's show steps build them.
    void neverTwoRecords()
    {
        // The rig's own record is the first one; a second is inserted with another plate, other
        // curves and a single resistance. Whatever survives from the first build then shows up as
        // a mismatch.
        ReportRig rig;
        rig.clients->Insert();
        rig.set("NrAvto", QStringLiteral("K777KK"));
        rig.set("Car", QStringLiteral("Kia Rio"));
        // The curves are stored in reverse, number 1 getting the shape of 6 and so on, and from
        // another family than the first record's Tx curves, so no curve of one record can pass for
        // the other's.
        for (int k = 1; k <= 6; ++k)
            CurveBlobs::write(
                *rig.clients, QStringLiteral("DataTx%1").arg(k), ReportRig::curve(7 - k, "Cl"));
        rig.clients->FieldByName("Rx2").setAsFloat(3.5);
        rig.clients->Post();
        auto tab = rig.tab();
        rig.clients->setRecNo(1);
        // The report takes flows from the grid, not from the record, so the grid has to be
        // refilled after each move to another record and before the rebuild.
        rig.flow.fillFrom(*rig.clients);
        tab->rebuild();
        QCOMPARE(tab->content().memo3().value(1), QStringLiteral("Клиент:   A123BC Lada Vesta"));

        rig.clients->setRecNo(2);
        rig.flow.fillFrom(*rig.clients);
        // The second record has no other flows, so with cell 2 unreadable and cell 1 at 40 the one
        // remaining bar is injector 1.
        rig.flow.setCell(2, 1, "1x");
        rig.flow.setCell(1, 1, "40");
        tab->rebuild();
        QCOMPARE(tab->content().memo3().value(1), QStringLiteral("Клиент:   K777KK Kia Rio"));
        QCOMPARE(labels(tab->content().rx()), QStringList {"2"});
        QCOMPARE(labels(tab->content().flowBefore()), QStringList {"1"});
        for (int k = 1; k <= 6; ++k)
            QVERIFY(xy(tab->content().curve(k)) == xy(ReportRig::curve(7 - k, "Cl")));
        QCOMPARE(tab->content().notes(),
            QStringList {"Расход до чистки, форсунка 2: «1x» не число — столбик не показан"});
        QCOMPARE(tab->printQuestion(),
            QStringLiteral("Распечатать отчет для клиента:  K777KK Kia Rio ?"));
    }

    // A table error half way empties the page rather than leave the build before on it, and
    // the page is neither saved nor printed until a build succeeds.
    void failedBuildLeavesNothing()
    {
        ReportRig rig;
        // A lookup table in the settings' place: its row lacks "Privat".
        auto cars = rig.f.open(QStringLiteral("ot_car.DB"));
        // Build the report on the wrong table on purpose. The first rebuild has to succeed, so
        // that there is content which the failing one could leave behind.
        ClientReport report(*rig.clients, *cars, rig.flow, rig.find, rig.etalon);
        ReportTab tab(report, rig.dialogs);
        tab.rebuild(); // no row yet: nothing of it is read
        QVERIFY(tab.isBuilt());
        QVERIFY(!tab.content().curve(1).isEmpty());
        cars->Insert();
        cars->FieldByName("Car").setAsString("Lada");
        cars->Post();
        // Now that there is a row, the build looks for a field the table does not have and throws.
        // The exception reaches the caller, and the checks below see the state it left: not built,
        // with texts, bars and curves empty.
        QVERIFY_THROWS_EXCEPTION(TableError, tab.rebuild());
        QVERIFY(!tab.isBuilt());
        QVERIFY(tab.content().memo2().isEmpty());
        QVERIFY(tab.content().rx().isEmpty());
        QVERIFY(tab.content().plate().isEmpty());
        for (int k = 1; k <= 6; ++k)
            QVERIFY(tab.content().curve(k).isEmpty());
        QTemporaryDir dir;
        QString error;
        // A refused save must return false and also create no file, not even an empty one.
        QVERIFY(!tab.writePdf(dir.filePath("no.pdf"), &error));
        QVERIFY(!QFile::exists(dir.filePath("no.pdf")));
    }

    // Values that are no finite number are drawn as absent, each named in the notes.
    void nonFiniteValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("note");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("Rx1 infinite") << "Rx1" << inf << 0
                                      << "Сопротивление обмотки, форсунка 1: «inf» не число — "
                                         "столбик не показан";
        QTest::newRow("Rx4 minus infinite") << "Rx4" << -inf << 0
                                            << "Сопротивление обмотки, форсунка 4: «-inf» не "
                                               "число — столбик не показан";
        // 1e300 is a finite double but far above the largest float, about 3.4e38. The note
        // therefore speaks of limits here instead of saying that the value is no number.
        QTest::newRow("Rx6 beyond single precision")
            << "Rx6" << 1e300 << 0
            << "Сопротивление обмотки, форсунка 6: «1e+300» вне пределов — столбик не показан";
        QTest::newRow("TmGB infinite")
            << "TmGB" << inf << 1 << "Окно ГБО (TmGB): «inf» не число — ось времени 0 … 0";
        QTest::newRow("TmGB beyond any window")
            << "TmGB" << 1e200 << 1 << "Окно ГБО (TmGB): «1e+200» вне пределов — ось времени 0 … 0";
        // TmGB sets the time axis of choice 1 alone, so with choice 0 the same infinite value must
        // not raise a note.
        QTest::newRow("TmGB infinite, not on the Tx chart") << "TmGB" << inf << 0 << "";
    }
    void nonFiniteValues()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(int, choice);
        QFETCH(QString, note);
        ReportRig rig;
        rig.clients->Edit();
        rig.clients->FieldByName(field).setAsFloat(value);
        rig.clients->Post();
        auto tab = rig.tab();
        tab->ComboBoxGraficChange(choice);
        QCOMPARE(tab->content().notes(), note.isEmpty() ? QStringList() : QStringList {note});
        // A spoilt Rx field takes away its own bar, leaving five; a spoilt TmGB leaves the six
        // bars untouched.
        QCOMPARE(tab->content().rx().count(), field.startsWith("Rx") ? 5 : 6);
        for (int i = 0; i < tab->content().rx().count(); ++i)
            QVERIFY(std::isfinite(tab->content().rx().yValue(i)));
        if (choice == 1) {
            QCOMPARE(tab->content().setup().bottomMin, 0.0);
            QCOMPARE(tab->content().setup().bottomMax, 0.0);
        }
        QCustomPlot* chart = tab->page().chart(ReportPainter::Chart1);
        // The checks go as far as the drawn axes, because one infinite value reaching a range
        // would leave the whole chart without a usable scale.
        QVERIFY(std::isfinite(chart->xAxis->range().size()));
        QVERIFY(std::isfinite(tab->page().chart(ReportPainter::ChartRx)->yAxis->range().upper));
    }

    // A damaged curve is left out and named; the other five are drawn.
    void damagedCurves_data()
    {
        QTest::addColumn<QByteArray>("x");
        QTest::addColumn<QByteArray>("y");
        // Two values of eight bytes make 16 bytes, so the first 12 of them end in the middle of
        // the second value.
        const QByteArray two = GraphBlob::encode(std::vector<double> {1, 2});
        QTest::newRow("ragged length") << two << two.left(12);
        QTest::newRow("X and Y of different lengths")
            << two << GraphBlob::encode(std::vector<double> {1});
        QTest::newRow("a NaN point")
            << two << GraphBlob::encode(std::vector<double> {1, std::nan("")});
        // The infinity stands in X here and the NaN of the row above in Y, so both halves of a
        // curve are checked for such values.
        QTest::newRow("an infinite point")
            << GraphBlob::encode(std::vector<double> {std::numeric_limits<double>::infinity(), 1})
            << two;
        // One point more than a million. X and Y are equally long and hold zeros, which are
        // finite, so the count is the sole reason to reject this curve.
        QTest::newRow("over a million points")
            << QByteArray(8 * 1'000'001, '\0') << QByteArray(8 * 1'000'001, '\0');
    }
    void damagedCurves()
    {
        QFETCH(QByteArray, x);
        QFETCH(QByteArray, y);
        ReportRig rig;
        rig.clients->Edit();
        rig.clients->FieldByName("DataGb3_X").setAsBytes(x);
        rig.clients->FieldByName("DataGb3_Y").setAsBytes(y);
        rig.clients->Post();
        auto tab = rig.tab();
        tab->ComboBoxGraficChange(1);
        // The note names the curve by its legend title without the trailing blanks, and there is
        // one note for the damaged curves, not one for X and another for Y.
        QCOMPARE(tab->content().notes(), QStringList {"Повреждены кривые: Форс.3 — не показаны"});
        QCOMPARE(tab->content().damaged().size(), 1);
        QVERIFY(tab->content().curve(3).isEmpty());
        for (int k : {1, 2, 4, 5, 6})
            QVERIFY(xy(tab->content().curve(k)) == xy(ReportRig::curve(k, "Gb")));
        // The Tx curves of the same record are whole.
        tab->ComboBoxGraficChange(0);
        // Damage counts for the graph family on show. DataGb3 is still broken in the record, but
        // choice 0 draws the Tx curves and so has nothing to report.
        QVERIFY(tab->content().notes().isEmpty());
    }

    // Texts of any length keep a bounded prefix and say they were cut.
    void longTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short comment") << "Comment"
                                       << "Чистка\nпромывка" << false;
        QTest::newRow("a million letters unbroken") << "Comment" << QString(1'000'000, 'W') << true;
        QTest::newRow("ten thousand short lines")
            << "Comment" << QString("ab\n").repeated(10'000) << true;
        // A text of exactly TextLimit characters is kept whole: the limit itself is still allowed.
        QTest::newRow("exactly the limit")
            << "Comment" << QString(ReportContent::TextLimit, 'x') << false;
        QTest::newRow("huge plate") << "NrAvto" << QString(300'000, '7') << true;
        QTest::newRow("huge injector") << "Injector" << QString(300'000, 'i') << true;
    }
    void longTexts()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        ReportRig rig;
        rig.clients->Edit();
        rig.set(field.toLatin1().constData(), text);
        rig.clients->Post();
        auto tab = rig.tab();
        tab->rebuild();
        const ReportContent& c = tab->content();
        const bool memo2 = field == "Comment";
        // The comment goes to memo 2, the plate and the injector to memo 3, and each memo has a
        // cut flag of its own.
        QCOMPARE(memo2 ? c.memo2Cut() : c.memo3Cut(), cut);
        const QStringList& lines = memo2 ? c.memo2() : c.memo3();
        QVERIFY(lines.size() <= ReportContent::LineLimit);
        qsizetype chars = 0;
        for (const QString& l : lines)
            chars += l.size();
        // Memo 3 puts several record texts together, so its bound is three times the limit for one
        // text plus 40 characters for the fixed words and the date. Memo 2 is held to the same
        // loose bound.
        QVERIFY(chars <= 3 * ReportContent::TextLimit + 40);
        // The comment is split at line breaks and nothing else, so joining the lines again must
        // give back the stored text.
        if (!cut && memo2)
            QCOMPARE(lines.join('\n'), text);
        QVERIFY(c.plate().size() <= ReportContent::TextLimit);
        // The suggested file name contains the plate, so it needs a bound of its own: 300 000
        // digits would be no valid file name.
        QVERIFY(tab->defaultPdfName().size() < 60);
        QVERIFY(c.notes().isEmpty()); // a cut text is no missing data
    }

    void texts()
    {
        ReportRig rig;
        ReportContent c;
        c.build(*rig.clients, *rig.settings, rig.flow, 0, rig.etalon);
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
        // The grid is left as constructed, without fillFrom, as there is no record to fill it
        // from.
        FlowGrid flow;
        FakeEtalon etalon;
        test::ScriptedDialogs dialogs;
        ClientFind find(*clients);
        ClientReport report(*clients, *settings, flow, find, etalon);
        ReportTab tab(report, dialogs);
        tab.rebuild();
        // The fixed words stay when the fields are empty. The client line ends in four blanks:
        // three after the colon and the one that separates plate and car.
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
        // A cleared DateGraf gives a time of zeros with no date, whereas a stored midnight gives
        // the date with no time. The two must stay distinguishable on the page.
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
        c.build(*rig.clients, *rig.settings, rig.flow, 0, rig.etalon);
        QCOMPARE(c.memo3().value(0), text);
    }

    // The columns are the graph choice, the chart's titles, whether the bottom axis is drawn, and
    // the step of its ticks. The history's step is 0 and goes with its hidden axis.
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
        // The index is the graph choice, so the order must match the combo box: 0 Tx, 1 Gb, 2 Cl.
        // The same strings name the curve families of the record.
        const char* mode[] = {"Tx", "Gb", "Cl"};
        for (int k = 1; k <= 6; ++k)
            QVERIFY(xy(tab->content().curve(k)) == xy(ReportRig::curve(k, mode[choice])));
        // The history choice shows no etalon curve; the others the etalon's curve of their kind.
        QCOMPARE(tab->content().etalonCurve().isEmpty(), choice == 2);
        // Graphs 0 to 5 are the injectors and graph 6 the etalon, which stays in the chart with no
        // points when the history is shown.
        QCOMPARE(chart->graph(6)->dataCount(), tab->content().etalonCurve().count());
        // The titles end in two blanks. The legend is cut to six entries because a seventh, for
        // the etalon, is there until a first etalon curve has been copied.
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
        // Of the three changes the first and the last select a kind in the etalon; the history
        // makes no call. A count of 3 would mean that it had touched the selection too.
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
        // Nothing has been built yet, and the legend already has seven entries: the six injectors
        // and the etalon.
        QCOMPARE(legend(chart()).size(), 7);
        QCOMPARE(legend(chart()).last(), QStringLiteral("Эталон"));
        QCOMPARE(chart()->graph(6)->pen().color(), QColor(179, 8, 14));
        tab->ComboBoxGraficChange(2);
        // The history copies no etalon curve, so this build must leave the initial look alone. The
        // change comes with the next choice that does copy one.
        QCOMPARE(legend(chart()).last(), QStringLiteral("Эталон"));
        tab->ComboBoxGraficChange(0);
        // From the first copy on, the etalon is told apart by its look instead of a legend entry:
        // black and 1 wide against the injectors' 2.
        QCOMPARE(legend(chart()).size(), 6);
        QCOMPARE(chart()->graph(6)->pen().color(), QColor(Qt::black));
        QCOMPARE(chart()->graph(6)->pen().widthF(), 1.0);
        QCOMPARE(chart()->graph(0)->pen().widthF(), 2.0);
        QCOMPARE(chart()->graph(0)->pen().color(), QColor(255, 0, 0)); // Color1 of a new base
    }

    // The window reaches from the smaller of 0 and TmGB to the larger: 2.5 gives 0 to 2.5, and -1
    // gives -1 to 0.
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
        // QCustomPlot accepts no range of zero width, so for a TmGB of 0 the drawn upper end may
        // lie slightly above the 0 of the setup. Hence the tolerance here and the strict
        // comparison of the lower end.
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
        // setGraphChoice stores the choice without building, unlike ComboBoxGraficChange. The
        // empty curve and the zero count of etalon selections show that no build took place.
        tab->setGraphChoice(1);
        QCOMPARE(tab->graphChoice(), 1);
        QVERIFY(tab->content().curve(1).isEmpty());
        QCOMPARE(rig.etalon.selects, 0);
        tab->ComboBoxGraficChange(-1); // no entry: nothing happens
        QCOMPARE(tab->graphChoice(), 1);
        QVERIFY(tab->content().curve(1).isEmpty());
        QCOMPARE(rig.etalon.selects, 0);
    }

    // The shortest text that reads back the same double, with a decimal comma.
    void csvNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.1") << 0.1 << "0,1";
        // This sum is not the double nearest to 0.3, and it takes 17 significant digits to tell
        // the two apart. A fixed shorter precision would print 0,3 and lose the value.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0,30000000000000004";
        QTest::newRow("a third") << 1.0 / 3 << "0,3333333333333333";
        QTest::newRow("whole") << 100.0 << "100";
        QTest::newRow("negative") << -3.25 << "-3,25";
        // Seven digits before the comma must not switch the text to exponent form or drop the
        // half.
        QTest::newRow("half past a million") << 1e6 + 0.5 << "1000000,5";
        QTest::newRow("tiny") << 1e-9 << "1e-09";
        QTest::newRow("smallest") << 5e-324 << "5e-324";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void csvNumber()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ReportTab::csvNumber(value), text);
        // QString::replace changes the string in place, so the conversion back works on a copy.
        QString back = text;
        QCOMPARE(back.replace(',', '.').toDouble(), value);
    }

    void csvRoundTrip_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("etalon");
        // The columns are the curve's name, X and Y, so the bottom axis title comes before the
        // left one.
        QTest::newRow("Tx") << 0 << "Кривая;Время реакции, ms;Время импульса, ms" << true;
        QTest::newRow("Gb") << 1 << "Кривая;Время, ms;Ток, А" << true;
        QTest::newRow("Cl") << 2 << "Кривая;Время, sec;Время открытия, ms" << false;
    }
    void csvRoundTrip()
    {
        QFETCH(int, choice);
        QFETCH(QString, header);
        QFETCH(bool, etalon);
        ReportRig rig;
        // The choice picks the record's field family; the curve's number is appended to it below.
        const QString prefix = QStringList {"DataTx", "DataGb", "DataCl"}[choice];
        // Values that a short decimal text would not give back.
        rig.clients->Edit();
        Series odd;
        odd.add(1.0 / 3, 2.0 / 7);
        odd.add(0.1 + 0.2, 1e-9);
        odd.add(1e6 + 0.5, -3.25);
        CurveBlobs::write(*rig.clients, prefix + "2", odd);
        // Curve 5 is stored empty to see that a curve without points gives no rows, while the
        // others are still written.
        CurveBlobs::write(*rig.clients, prefix + "5", Series());
        rig.clients->Post();
        auto tab = rig.tab();
        tab->ComboBoxGraficChange(choice);
        QTemporaryDir dir;
        const QString path = dir.filePath("curves.csv");
        QVERIFY(tab->writeCsv(path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&file);
        QCOMPARE(in.readLine(), header); // the first row names the columns
        // Rows are gathered by the name in their first cell, in file order, so both the values and
        // the order of the points are compared.
        QMap<QString, std::vector<std::pair<double, double>>> read;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            const QStringList cells = line.split(';');
            QCOMPARE(cells.size(), 3);
            // A decimal comma only.
            QVERIFY2(!cells[1].contains('.') && !cells[2].contains('.'), qPrintable(line));
            // A cell that cannot be parsed becomes NaN, which equals nothing, not even itself, so
            // the comparison below fails instead of taking it for a 0.
            auto number = [](QString t) {
                bool ok = false;
                const double v = t.replace(',', '.').toDouble(&ok);
                return ok ? v : std::nan("");
            };
            read[cells[0]].push_back({number(cells[1]), number(cells[2])});
        }
        // The file has the names without the legend's trailing blanks, hence trimmed. For the
        // empty curve 5 value() returns an empty vector, which matches; that it has no rows at all
        // is checked separately below.
        for (int k = 1; k <= 6; ++k)
            QVERIFY(
                read.value(ReportContent::legendTitle(k).trimmed()) == xy(tab->content().curve(k)));
        QVERIFY(read.value("Форс.2") == xy(odd));
        QVERIFY(!read.contains("Форс.5"));
        // The history shows no etalon, so its file must not contain one either.
        QCOMPARE(read.contains("Эталон"), etalon);
        if (etalon)
            QVERIFY(read.value("Эталон")
                == xy(rig.etalon.curve(choice == 0 ? EtalonKind::Tx : EtalonKind::Gb)));
    }

    // One colour rule for the report and the terminal: a row without chosen colours gives the
    // base colours, a chosen black stays black.
    void colours_data()
    {
        QTest::addColumn<QVariantList>("stored"); // Color1..Color6, ColorEt; null: no value
        QTest::addColumn<QList<uint>>("expected");
        // The lowest byte is red: 0x0000FF is drawn as QColor(255, 0, 0), so 0xFF0000 is blue. The
        // seventh entry is the etalon's black.
        const QList<uint> base {0x0000FF, 0x008000, 0xFF0000, 0x00FFFF, 0xBFBF00, 0x808080, 0};
        QTest::newRow("all empty") << QVariantList(7) << base;
        // Seven stored zeros count as nothing chosen, the same as seven empty fields, and not as
        // seven black curves.
        QTest::newRow("all zero") << QVariantList(7, 0) << base;
        // One colour other than zero is enough to make the row a chosen one, and the zeros beside
        // it then mean black.
        QTest::newRow("chosen, black kept") << QVariantList {0x123456, 0, 0, 0, 0, 0, 0}
                                            << QList<uint> {0x123456, 0, 0, 0, 0, 0, 0};
        // In a chosen row an empty field is still no black: Color2 falls back to its own base
        // colour, 0x008000, whatever its neighbours hold.
        QTest::newRow("chosen, an empty one takes its base") << QVariantList {
            0x123456, QVariant(), 7, 7, 7, 7, 7} << QList<uint> {0x123456, 0x008000, 7, 7, 7, 7, 7};
    }
    void colours()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QList<uint>, expected);
        ReportRig rig;
        rig.settings->Edit();
        // Fields without a value are cleared explicitly, since an empty field and a stored 0 are
        // different cases here.
        for (int i = 0; i < 7; ++i) {
            Field& f = rig.settings->FieldByName(
                i < 6 ? QStringLiteral("Color%1").arg(i + 1) : QStringLiteral("ColorEt"));
            if (stored[i].isValid())
                f.setAsInteger(stored[i].toInt());
            else
                f.Clear();
        }
        rig.settings->Post();
        const auto colours = curveColours(*rig.settings);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(uint(colours[std::size_t(i)]), expected[i]);
        auto tab = rig.tab();
        tab->rebuild();
        QCustomPlot* chart = tab->page().chart(ReportPainter::Chart1);
        // The same expected number is followed through the curve in the content to the pen in the
        // chart; colourOf turns it into a QColor.
        for (int k = 1; k <= 6; ++k) {
            QCOMPARE(uint(tab->content().curve(k).colour()), expected[k - 1]);
            QCOMPARE(chart->graph(k - 1)->pen().color(), colourOf(ColourNumber(expected[k - 1])));
        }
    }
};

// QTEST_MAIN creates the application object that the tab and its charts need as widgets. The moc
// file is included after it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ReportContentTest)
#include "tst_report_content.moc"
