/*
 * Checks how a record's figures, its verdict and the visit's facts become the conclusion: first as
 * text, then as CSV lines, PDF and printed pages, a preview and a painted image. The text tests
 * call compose() directly with a verdict set by hand, so their expected strings don't depend on
 * any judging. The CSV and PDF tests go through a tab from ReportRig, which is rebuilt after the
 * rig's record is judged. All output files share one temporary directory under different names.
 * The page counts and page texts come from the external tools pdfinfo and pdftotext, which must be
 * found by name.
 */
#include "ReportRig.h"
#include "report/ConclusionContent.h"
#include "report/ui/ConclusionPage.h"

#include <QComboBox>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <qcustomplot.h>

using namespace orvex;

namespace {

// A response-time curve of n points whose last pulse time (the Tx bar) is `bar`.
CurvePoints response(double bar, int n = 10)
{
    // The y values fall by 0.03 a step and end exactly at `bar`: with bar 0.75 and n 10 they run
    // from 1.02 down to 0.75, while x goes from 0.4 to 0.85. Tests read the last y as the minimum
    // pulse.
    CurvePoints c;
    for (int i = 0; i < n; ++i) {
        c.x.push_back(0.4 + 0.05 * i);
        c.y.push_back(bar + 0.03 * (n - 1 - i));
    }
    return c;
}

// A record's figures: each position in `positions` has a resistance, a response curve and flows.
VerdictInput figuresAt(const QList<int>& positions)
{
    // Positions count from 1 and the array from 0, hence the k - 1 below. Every number depends on
    // k, so a value shown in the wrong row is noticed: position 1 gets 12.5 for the resistance, a
    // curve ending at 0.75 and flows 91 and 101. Positions not listed keep their default figures.
    VerdictInput in;
    in.injector = QStringLiteral("Bosch 0280158");
    in.type = InjectorType::Petrol;
    in.norms = Norms::defaults(InjectorType::Petrol);
    for (int k : positions) {
        InjectorFigures& f = in.injectors[std::size_t(k - 1)];
        f.rx = 12.0 + 0.5 * k;
        f.tx = response(0.5 + 0.25 * k);
        f.flowBefore = 90 + k;
        f.flowAfter = 100 + k;
    }
    return in;
}

ConclusionFacts facts()
{
    // The time of day is set as well, though the head is expected to show the date alone.
    ConclusionFacts f;
    f.visit = QDateTime(QDate(2026, 12, 15), QTime(14, 30, 5));
    f.mileage = QStringLiteral("123456");
    f.plate = QStringLiteral("A123BC");
    f.car = QStringLiteral("Lada Vesta");
    f.injector = QStringLiteral("Bosch 0280158");
    f.station = {QStringLiteral("СТО «Форсаж»")};
    return f;
}

QString run(const QString& program, const QStringList& args)
{
    // Runs the program to its end and returns its standard output; error output is not included.
    QProcess p;
    p.start(program, args);
    // A program that can't be started, runs longer than 60 seconds or exits with a non-zero code
    // gives a marker text instead of output. The marker matches none of the expected phrases, so
    // the calling test fails and its message can name the program.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The «Заключение» page: its composition from a record's verdict (the rows, the texts for the
// owner, the CSV lines), and its drawing on one page whatever the data.
class ReportConclusionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // Runs once before the other slots. Fixing the default locale keeps the machine's regional
        // settings out of the results, so the decimal commas expected below have to come from the
        // formatting code itself.
        QLocale::setDefault(QLocale::c());
        QVERIFY(dir.isValid());
    }

    // One row per position with any figure, in order; a position judged with nothing stored
    // still shows (its verdict says why).
    void rows_data()
    {
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<int>("judgedEmpty"); // a position graded without figures, 0: none
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("six") << QList<int> {1, 2, 3, 4, 5, 6} << 0 << QList<int> {1, 2, 3, 4, 5, 6};
        QTest::newRow("four") << QList<int> {1, 2, 3, 4} << 0 << QList<int> {1, 2, 3, 4};
        QTest::newRow("gaps") << QList<int> {2, 5} << 0 << QList<int> {2, 5};
        QTest::newRow("none") << QList<int> {} << 0 << QList<int> {};
        // Position 4 has a grade but no figures, so it must appear after 1 and 2, while the
        // ungraded 3, 5 and 6 stay out.
        QTest::newRow("judged without figures") << QList<int> {1, 2} << 4 << QList<int> {1, 2, 4};
    }
    void rows()
    {
        QFETCH(QList<int>, positions);
        QFETCH(int, judgedEmpty);
        QFETCH(QList<int>, rows);
        const VerdictInput in = figuresAt(positions);
        // A default verdict has no grades set by the test; only the positions with figures, and
        // then the one judged without them, receive a grade.
        RecordVerdict v;
        for (int k : positions)
            v.injectors[std::size_t(k - 1)].grade = Grade::Normal;
        if (judgedEmpty)
            v.injectors[std::size_t(judgedEmpty - 1)].grade = Grade::Replace;
        const ConclusionContent c = ConclusionContent::compose(facts(), in, v);
        QVERIFY(c.isComposed());
        // Collecting the injector numbers checks both which rows exist and their order in one
        // comparison.
        QList<int> shown;
        for (const ConclusionRow& r : c.rows())
            shown << r.injector;
        QCOMPARE(shown, rows);
        QCOMPARE(int(c.csvLines().size()), int(rows.size()));
        // Replace is given only to the position judged without figures, so the flag must be true
        // in that data row and false in the others.
        QCOMPARE(c.anyReplace(), judgedEmpty != 0);
    }

    // The owner's texts: the head, the flow and timing cells, the spread and the eye note.
    void texts_data()
    {
        // Each data row describes injector 1 and the whole-set values; -1 and the empty string
        // stand for "absent" and are turned into unset optionals in texts(). The minimum pulse is
        // 0,75 wherever no opening is given, since the curve of position 1 ends at 0.5 + 0.25.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("etalon"); // empty: none chosen
        QTest::addColumn<int>("before"); // -1: not typed
        QTest::addColumn<int>("after");
        QTest::addColumn<double>("spreadBefore"); // -1: none
        QTest::addColumn<double>("spreadAfter");
        QTest::addColumn<double>("opening"); // -1: none
        QTest::addColumn<bool>("unsure");
        QTest::addColumn<QList<int>>("leak");
        QTest::addColumn<QList<int>>("spray");
        QTest::addColumn<QString>("etalonLine");
        QTest::addColumn<QString>("flowCell");
        QTest::addColumn<QString>("timingCell");
        QTest::addColumn<QString>("spread");
        QTest::addColumn<QString>("eye");
        const QString bosch = QStringLiteral("Эталон для сравнения: Bosch 0280158");
        const QString noEye = QStringLiteral("Подтекание и факел на глаз не проверялись.");
        // The spreads are rounded to whole percents: 14.2 reads as 14 and 3.4 as 3. The empty unit
        // falls back to «мл».
        QTest::newRow("before and after")
            << ""
            << "Bosch 0280158" << 95 << 118 << 14.2 << 3.4 << -1.0 << false << QList<int> {}
            << QList<int> {} << bosch << "95 → 118 мл"
            << "мин. импульс 0,75"
            << "Разброс подачи: до очистки 14 %, после — 3 % (норма — не более 5 %)" << noEye;
        // Differs from the row above in the unit alone, which must reach the flow cell and leave
        // the spread line as it was.
        QTest::newRow("the workshop's unit")
            << "см³"
            << "Bosch 0280158" << 95 << 118 << 14.2 << 3.4 << -1.0 << false << QList<int> {}
            << QList<int> {} << bosch << "95 → 118 см³"
            << "мин. импульс 0,75"
            << "Разброс подачи: до очистки 14 %, после — 3 % (норма — не более 5 %)" << noEye;
        // With no flow after cleaning the arrow form gives way to «до очистки», and the spread
        // line drops its second half. 14.6 rounds up to 15 here, so cutting off the decimals would
        // fail.
        QTest::newRow("before only")
            << ""
            << "Bosch 0280158" << 95 << -1 << 14.6 << -1.0 << -1.0 << false << QList<int> {}
            << QList<int> {} << bosch << "до очистки 95 мл"
            << "мин. импульс 0,75"
            << "Разброс подачи: до очистки 15 % (норма — не более 5 %)" << noEye;
        // Only injector 1 loses its flows; 2 and 3 keep 92/102 and 93/103. The spread line must
        // still be empty, because it follows the verdict's spread and is not worked out again from
        // the flows.
        QTest::newRow("no flows") << ""
                                  << "Bosch 0280158" << -1 << -1 << -1.0 << -1.0 << -1.0 << false
                                  << QList<int> {} << QList<int> {} << bosch << "—"
                                  << "мин. импульс 0,75"
                                  << "" << noEye;
        QTest::newRow("no etalon")
            << ""
            << "" << 95 << 118 << 14.2 << 3.4 << -1.0 << false << QList<int> {} << QList<int> {}
            << "Эталон для сравнения: эталон не выбран"
            << "95 → 118 мл"
            << "мин. импульс 0,75"
            << "Разброс подачи: до очистки 14 %, после — 3 % (норма — не более 5 %)" << noEye;
        // The name's ending " 0" is a signal to texts(), which then adds the verdict's note about
        // the type. The etalon itself is still entered as petrol, so the remark in brackets can
        // come only from that note.
        QTest::newRow("an etalon of another type")
            << ""
            << "Bosch 0280158 0" << 95 << 118 << 14.2 << 3.4 << -1.0 << false << QList<int> {}
            << QList<int> {}
            << "Эталон для сравнения: Bosch 0280158 0 (эталон другого типа, не сравнивались)"
            << "95 → 118 мл"
            << "мин. импульс 0,75"
            << "Разброс подачи: до очистки 14 %, после — 3 % (норма — не более 5 %)" << noEye;
        // A measured opening takes the place of the minimum pulse in the timing cell: 1.234 is
        // shown with two decimals as 1,23, followed by the mark of doubt.
        QTest::newRow("LPG opening, unsure")
            << ""
            << "Bosch 0280158" << 95 << 118 << 14.2 << 3.4 << 1.234 << true << QList<int> {}
            << QList<int> {} << bosch << "95 → 118 мл"
            << "открытие 1,23 (неуверенно)"
            << "Разброс подачи: до очистки 14 %, после — 3 % (норма — не более 5 %)" << noEye;
        // An opening of 2.0 keeps both decimals. The eye note lists the positions that were looked
        // at for each check, whatever the result: the leak ticks are set to Good and the spray
        // tick to Fault, yet both are listed.
        QTest::newRow("eye ticks")
            << ""
            << "Bosch 0280158" << 95 << 118 << 14.2 << 3.4 << 2.0 << false << QList<int> {1, 2, 3}
            << QList<int> {2} << bosch << "95 → 118 мл"
            << "открытие 2,00"
            << "Разброс подачи: до очистки 14 %, после — 3 % (норма — не более 5 %)"
            << "Оценено мастером на глаз: подтекание — форсунки 1, 2, 3; факел — форсунки 2.";
    }
    void texts()
    {
        QFETCH(QString, unit);
        QFETCH(QString, etalon);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(double, spreadBefore);
        QFETCH(double, spreadAfter);
        QFETCH(double, opening);
        QFETCH(bool, unsure);
        QFETCH(QList<int>, leak);
        QFETCH(QList<int>, spray);
        VerdictInput in = figuresAt({1, 2, 3});
        // Setting the norm here ties the «не более 5 %» in the expected texts to this test and not
        // to the default norms.
        in.norms.set(NormKey::FlowSetNormal, 5, NormSource::WorkshopRule);
        InjectorFigures& first = in.injectors[0];
        // These two replace the flows that figuresAt() gave to injector 1, the row whose cells are
        // compared below.
        first.flowBefore = before < 0 ? std::nullopt : std::optional<int>(before);
        first.flowAfter = after < 0 ? std::nullopt : std::optional<int>(after);
        for (int k : leak)
            in.injectors[std::size_t(k - 1)].leak = EyeCheck::Good;
        for (int k : spray)
            in.injectors[std::size_t(k - 1)].spray = EyeCheck::Fault;
        if (!etalon.isEmpty()) {
            // The etalon's figures and the choice are set together; without a name neither is
            // touched, which is the "none chosen" case.
            in.etalon = EtalonFigures {};
            in.etalon->nr = 3;
            in.etalon->name = etalon;
            in.etalon->type = InjectorType::Petrol;
            in.choice = EtalonChoice::Stored;
        }
        RecordVerdict v;
        for (int k = 1; k <= 3; ++k)
            v.injectors[std::size_t(k - 1)].grade = Grade::Normal;
        // The verdict's own note on an etalon it did not compare.
        if (etalon.endsWith(" 0"))
            v.notes << QStringLiteral("эталон другого типа");
        // A spread or opening that is absent must stay an unset optional. Storing -1 would make it
        // a value to be shown.
        if (spreadBefore >= 0)
            v.spreadBefore = spreadBefore;
        if (spreadAfter >= 0)
            v.spreadAfter = spreadAfter;
        if (opening >= 0)
            v.injectors[0].openingMs = opening;
        v.injectors[0].openingUnsure = unsure;
        ConclusionFacts f = facts();
        f.flowUnit = unit;
        const ConclusionContent c = ConclusionContent::compose(f, in, v);
        // The size is compared first because a failed QCOMPARE leaves the test, so the indexing
        // below can't run past the end of a shorter head.
        QCOMPARE(c.head().size(), 4);
        QCOMPARE(c.head()[0], QStringLiteral("Дата визита: 15.12.2026, пробег: 123456 км"));
        QCOMPARE(c.head()[1], QStringLiteral("Автомобиль: A123BC Lada Vesta"));
        QCOMPARE(c.head()[2], QStringLiteral("Форсунки: Bosch 0280158, тип: Бензиновая"));
        // QTEST compares with the named column of the current data row, so the expected texts need
        // no QFETCH of their own.
        QTEST(c.head()[3], "etalonLine");
        QTEST(c.rows().front().flowText(c.flowUnit()), "flowCell");
        QTEST(c.rows().front().timingText(), "timingCell");
        QTEST(c.spread(), "spread");
        QTEST(c.eyeNote(), "eye");
        QVERIFY2(c.notes().isEmpty(), qPrintable(c.notes().join(';'))); // said in the head
        QCOMPARE(c.rows().front().resistanceText(), QStringLiteral("12,50"));
    }

    // The CSV's lines: numbers as the curves' export writes them, empty where a figure is
    // missing, the reasons joined and quoted so a ';' or a quote in them keeps its field.
    void csvLines()
    {
        VerdictInput in = figuresAt({1, 2});
        // A resistance stored in single precision reads as the float's digits, not the double's.
        in.injectors[0].rx = double(14.55f);
        // Position 2 lacks its resistance and its flow after cleaning, so fields 2 and 6 of its
        // line must be empty while their separators stay; otherwise later fields would shift to
        // the left.
        in.injectors[1].rx.reset();
        in.injectors[1].flowAfter.reset();
        RecordVerdict v;
        v.injectors[0].grade = Grade::Normal;
        InjectorVerdict& second = v.injectors[1];
        second.grade = Grade::Replace;
        second.openingMs = 1.25;
        // The reasons are stored by figure and joined in the order resistance, then flow, with ";
        // " between them.
        second.figures[std::size_t(Figure::Resistance)].reasons = {QStringLiteral("обрыв обмотки")};
        second.figures[std::size_t(Figure::Flow)].reasons
            = {QStringLiteral("подаёт на 12 % меньше; «\"см\" ниже»")};
        const ConclusionContent c = ConclusionContent::compose(facts(), in, v);
        QCOMPARE(ConclusionContent::csvHeader(),
            QStringLiteral("Форсунка;Сопротивление, Ом;Мин. импульс, ms;Открытие, ms;Расход до;"
                           "Расход после;Итог;Причины"));
        const QStringList lines = c.csvLines();
        QCOMPARE(lines.size(), 2);
        // An unset opening leaves an empty field between two separators, and a row without reasons
        // ends with a bare ';' and no quotes.
        QCOMPARE(lines[0], QStringLiteral("1;14,55;0,75;;91;101;норма;"));
        // The curve of position 2 ends at 0.5 + 0.25 * 2 = 1, written as 1 without decimals,
        // unlike the two fixed decimals of the page's cells. The reasons hold both ';' and quotes,
        // so the whole field is wrapped in quotes and each inner quote is doubled: "см" becomes
        // ""см"".
        QCOMPARE(lines[1],
            QStringLiteral("2;;1;1,25;92;;замена;\"обрыв обмотки; подаёт на 12 % меньше; "
                           "«\"\"см\"\" ниже»\""));
        QVERIFY(c.anyReplace());
    }

    // The norms said are those of the type, each with its source.
    void norms_data()
    {
        // The enum values travel through the data table as int and are cast back in norms().
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("absent");
        QTest::newRow("petrol: the low-impedance window, no LPG opening")
            << int(InjectorType::Petrol) << int(NormKey::RxLowMin) << int(NormKey::GbEtalonNormal);
        QTest::newRow("LPG: the opening, no petrol spread")
            << int(InjectorType::Lpg) << int(NormKey::GbEtalonNormal) << int(NormKey::RxSetSpread);
        // figuresAt() sets no etalon, so a norm measured against a nominal flow has nothing to
        // refer to and must not be listed.
        QTest::newRow("no nominal flow without an etalon's")
            << int(InjectorType::Petrol) << int(NormKey::FlowSetNormal)
            << int(NormKey::FlowNominalNormal);
    }
    void norms()
    {
        QFETCH(int, type);
        QFETCH(int, present);
        QFETCH(int, absent);
        VerdictInput in = figuresAt({1});
        // Type and norms are replaced together, as figuresAt() always fills both for petrol.
        in.type = InjectorType(type);
        in.norms = Norms::defaults(in.type);
        // The empty verdict is enough here: the lines on norms have to come from the input alone.
        const ConclusionContent c = ConclusionContent::compose(facts(), in, RecordVerdict {});
        // Returns the first norm line that starts with the key's label, or an empty string if
        // there is none. Including ": " in the prefix keeps a label from matching a longer one
        // that begins with the same words.
        auto said = [&](int key) {
            for (const QString& line : c.norms())
                if (line.startsWith(normKeyLabel(NormKey(key)) + QStringLiteral(": ")))
                    return line;
            return QString();
        };
        const QString line = said(present);
        QVERIFY2(!line.isEmpty(), qPrintable(c.norms().join('\n')));
        // The source is looked up in the same norms that were composed, so the test holds whatever
        // source a default has.
        QVERIFY2(line.endsWith(
                     QStringLiteral(" — ") + normSourceText(in.norms.source(NormKey(present)))),
            qPrintable(line));
        QVERIFY2(said(absent).isEmpty(), qPrintable(said(absent)));
    }

    // The CSV export: the curves, then a blank line and the verdict table, the same lines as the
    // page's rows; without a verdict the file ends with the curves as before.
    void csvVerdictTable()
    {
        ReportRig rig;
        auto tab = rig.tab();
        tab->rebuild();
        // This export has to be written before rig.judged(), while the record has no verdict yet.
        const QString plain = dir.filePath("plain.csv");
        QVERIFY(tab->writeCsv(plain));
        QFile p(plain);
        QVERIFY(p.open(QIODevice::ReadOnly));
        QVERIFY(!QString::fromUtf8(p.readAll()).contains(ConclusionContent::csvHeader()));

        // The rebuild after judging makes the tab's content take up the verdict before the second
        // export.
        rig.judged();
        tab->rebuild();
        const QString path = dir.filePath("verdict.csv");
        QVERIFY(tab->writeCsv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        // indexOf() compares whole lines and gives -1 if the header is missing. Asking for more
        // than 1 covers that and also makes the two lines read before the header valid.
        const qsizetype head = lines.indexOf(ConclusionContent::csvHeader());
        QVERIFY(head > 1);
        QCOMPARE(lines[head - 1], QString()); // after the curves, a blank line between
        QVERIFY(lines[head - 2].startsWith("Эталон;") || lines[head - 2].startsWith("Форс.6;"));
        const QStringList rows = lines.mid(head + 1, 6);
        QCOMPARE(rows, tab->content().conclusion().csvLines());
        for (int k = 1; k <= 6; ++k) {
            // A plain split ignores quoting, so reasons that contain ';' break into extra cells.
            // That is why at least 8 cells are asked for and not exactly 8; the cells compared
            // below come before the reasons and keep their places.
            const QStringList cells = rows[k - 1].split(';');
            QVERIFY2(cells.size() >= 8, qPrintable(rows[k - 1]));
            QCOMPARE(cells[0], QString::number(k));
            QCOMPARE(cells[1], ReportTab::csvNumber(ReportRig::rx[k - 1]));
            // The last point of the Tx curve is the minimum pulse, the same rule response()
            // follows.
            QCOMPARE(cells[2], ReportTab::csvNumber(ReportRig::curve(k, "Tx").points().back().y));
            QCOMPARE(cells[4], QString::number(ReportRig::before[k - 1]));
            QCOMPARE(cells[5], QString::number(ReportRig::after[k - 1]));
            QVERIFY2(QStringList({"норма", "внимание", "замена"}).contains(cells[6]),
                qPrintable(rows[k - 1]));
        }
        // value() returns an empty string for an index out of range, so this check alone would
        // also pass on a file without a final newline; the size below settles it. With the header
        // at index 60 the rows take 61 to 66, the empty piece after the last newline is 67, and
        // the size must be 68.
        QCOMPARE(lines.value(head + 7), QString()); // the file ends there
        QCOMPARE(lines.size(), head + 8);
    }

    // With a verdict the PDF and the print have two pages, the second «Заключение», and the
    // preview shows both; «Печатать: только отчёт», chosen on the tab, leaves it out of all three.
    void pdfPagesAndPrintChoice()
    {
        ReportRig rig;
        auto tab = rig.tab();
        rig.judged();
        tab->rebuild();
        // Reads the page count from pdfinfo's output. If the tool fails, the marker text from
        // run() has no match and the result is -1, which equals no expected count.
        auto pages = [&](const QString& pdf) {
            const QRegularExpressionMatch m
                = QRegularExpression("Pages:\\s+(\\d+)\\n").match(run("pdfinfo", {pdf}));
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        const QString both = dir.filePath("both.pdf");
        QVERIFY(tab->writePdf(both));
        QCOMPARE(pages(both), 2);
        // "-f" and "-l" limit the text to one page, and "-" sends it to standard output.
        // simplified() turns line breaks and runs of spaces into single spaces, so a phrase
        // wrapped on the page can still be found.
        const QString first = run("pdftotext", {"-f", "1", "-l", "1", both, "-"}).simplified();
        // The verdict's total has to stand on the report page too, not only on the conclusion.
        QVERIFY2(first.contains(tab->content().conclusion().total()), qPrintable(first));
        const QString second = run("pdftotext", {"-f", "2", "-l", "2", both, "-"}).simplified();
        for (const QString& said :
            {QStringLiteral("Заключение"), QStringLiteral("Автомобиль: A123BC Lada Vesta"),
                QStringLiteral("Сопротивление, Ом"), QStringLiteral("Разброс подачи: до очистки"),
                tab->content().conclusion().total()})
            QVERIFY2(second.contains(said), qPrintable(said + " in: " + second));
        // Kept as the measure for the preview with one page and, at the end, with both pages
        // again.
        const int twoPages = tab->preview()->height();

        auto* choice = tab->findChild<QComboBox*>("ComboBoxPrintPages");
        QVERIFY(choice);
        QCOMPARE(choice->currentText(), QStringLiteral("обе страницы"));
        // The choice is changed by key presses, as a user would do it, so the path from the widget
        // to the tab's setting is tested as well.
        choice->setFocus();
        QTest::keyClick(choice, Qt::Key_Down);
        QCOMPARE(choice->currentText(), QStringLiteral("только отчёт"));
        QCOMPARE(tab->printPages(), ReportPainter::Pages::ReportOnly);
        const QString alone = dir.filePath("alone.pdf");
        QVERIFY(tab->writePdf(alone));
        QCOMPARE(pages(alone), 1);
        // The PDF output format lets printOn() be tested without a real printer and its result be
        // counted like the exported file.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString printed = dir.filePath("printed.pdf");
        printer.setOutputFileName(printed);
        QVERIFY(tab->printOn(printer));
        QCOMPARE(pages(printed), 1);
        // One page must be clearly shorter than two, with room left for spacing around the pages:
        // a two-page height of 900 requires less than 600.
        QVERIFY(tab->preview()->height() < twoPages * 2 / 3);

        // Going back must restore both pages for print and preview, so the choice can't be a
        // one-way switch.
        QTest::keyClick(choice, Qt::Key_Up);
        QPrinter again(QPrinter::HighResolution);
        again.setOutputFormat(QPrinter::PdfFormat);
        again.setOutputFileName(dir.filePath("printed2.pdf"));
        QVERIFY(tab->printOn(again));
        QCOMPARE(pages(dir.filePath("printed2.pdf")), 2);
        QCOMPARE(tab->preview()->height(), twoPages);
    }

    // One page whatever the data: the longest texts every field can hold, reasons by the dozen,
    // stay in their places (the margins and the gaps between the blocks stay white), and every
    // row keeps inside the table.
    void onePageWithTheLongestTexts()
    {
        const QString word = QStringLiteral("Длинноеслово");
        // Builds a text of exactly n characters by repeating the word and cutting off what goes
        // past n.
        auto longText = [&](int n) {
            QString t;
            while (t.size() < n)
                t += word + (t.size() % 3 ? QStringLiteral(" ") : QString());
            return t.left(n);
        };
        ConclusionFacts f = facts();
        f.plate = longText(255);
        f.car = longText(255);
        f.injector = longText(255);
        f.mileage = longText(255);
        f.flowUnit = longText(255);
        // The station uses up its number of lines, and the limit on its total text is divided
        // evenly among them.
        for (int i = 0; i < ReportContent::LineLimit; ++i)
            f.station << longText(ReportContent::TextLimit / ReportContent::LineLimit);
        VerdictInput in = figuresAt({1, 2, 3, 4, 5, 6});
        in.etalon = EtalonFigures {};
        in.etalon->name = longText(255);
        in.etalon->flowNominal = 100;
        in.choice = EtalonChoice::Stored;
        RecordVerdict v;
        // Every position gets the fullest verdict: a cleaning remark, an unsure opening and four
        // reasons of 250 characters for each figure, so the remarks have far more text than usual.
        for (InjectorVerdict& iv : v.injectors) {
            iv.grade = Grade::Attention;
            iv.cleaning = CleaningEffect::Worse;
            iv.openingMs = 1.5;
            iv.openingUnsure = true;
            for (FigureVerdict& fv : iv.figures)
                for (int r = 0; r < 4; ++r)
                    fv.reasons << longText(250);
        }
        for (int i = 0; i < 12; ++i)
            v.notes << longText(300);
        // A nine-digit percentage tests the width of the spread line, not a realistic value.
        v.spreadBefore = 123456789.0;
        v.spreadAfter = 99.4;
        const ConclusionContent c = ConclusionContent::compose(f, in, v);
        ConclusionPage page;
        page.setContent(c);
        // The rows are laid out once the content is set; their areas are read here before anything
        // is painted.
        QCOMPARE(int(page.rowAreas().size()), 6);
        const QRectF table = ConclusionPage::area(ConclusionPage::Table);
        // Each row is shrunk by 0.01 mm on every side, so rounding in the floating-point edges
        // doesn't count as leaving the table.
        for (const QRectF& row : page.rowAreas())
            QVERIFY(table.contains(row.adjusted(0.01, 0.01, -0.01, -0.01)));

        // Fine enough to notice stray ink: one pixel is a quarter of a millimetre.
        constexpr double PxPerMm = 4;
        QImage image(int(ReportPainter::PageWidthMm * PxPerMm),
            int(ReportPainter::PageHeightMm * PxPerMm), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that it is finished before the image's pixels
            // are read.
            QCPPainter p(&image);
            // The page draws in ReportPainter's units, so the scale turns UnitsPerMm units into
            // PxPerMm pixels and the areas given in millimetres can be looked up in the image.
            p.scale(PxPerMm / ReportPainter::UnitsPerMm, PxPerMm / ReportPainter::UnitsPerMm);
            page.paint(p);
        }
        // Saves the picture for viewing only when the variable is set. Its value is put directly
        // before the file name, so a directory needs its closing slash.
        if (qEnvironmentVariableIsSet("ORVEX_REPORT_PNG"))
            image.save(qEnvironmentVariable("ORVEX_REPORT_PNG") + QStringLiteral("longest.png"));
        // Counts the pixels in an area given in millimetres that are not pure white, so even a
        // pale edge of a letter counts. The area is clipped to the image, which keeps pixel()
        // within range at the page's borders.
        auto inked = [&](const QRectF& mm) {
            int n = 0;
            const QRect px = QRectF(mm.topLeft() * PxPerMm, mm.size() * PxPerMm)
                                 .toRect()
                                 .intersected(image.rect());
            // QRect's bottom() and right() are the last row and column inside the rectangle, hence
            // <= in both loops.
            for (int y = px.top(); y <= px.bottom(); ++y)
                for (int x = px.left(); x <= px.right(); ++x)
                    n += image.pixel(x, y) != qRgb(255, 255, 255);
            return n;
        };
        // The strips are 0.3 mm narrower than the margin, so a line drawn right on the margin's
        // edge doesn't count as ink within it.
        const double m = ReportPainter::MarginMm - 0.3;
        QCOMPARE(inked({0, 0, ReportPainter::PageWidthMm, m}), 0);
        QCOMPARE(inked({0, 0, m, ReportPainter::PageHeightMm}), 0);
        QCOMPARE(inked({ReportPainter::PageWidthMm - m, 0, m, ReportPainter::PageHeightMm}), 0);
        QCOMPARE(inked({0, ReportPainter::PageHeightMm - m, ReportPainter::PageWidthMm, m}), 0);
        const QRectF remarks = page.remarksArea();
        // The remarks start where the rows end or lower, so long reasons can't run over the table.
        QVERIFY(remarks.top() >= page.rowAreas().back().bottom());
        const QRectF norms = ConclusionPage::area(ConclusionPage::Norms);
        // Between the blocks (the table's rules end at its last row).
        const double rowsEnd = page.rowAreas().back().bottom();
        // The strip leaves out 0.3 mm at each end, hence 0.6 less height: with the rows ending at
        // 100 and the remarks starting at 104 it covers 100.3 to 103.7. The same is done below
        // with 0.2 mm.
        QCOMPARE(inked({10, rowsEnd + 0.3, 277, remarks.top() - rowsEnd - 0.6}), 0);
        QCOMPARE(inked({10, remarks.bottom() + 0.2, 277, norms.top() - remarks.bottom() - 0.4}), 0);
        // The checks for white would also pass on an empty page, so each block must show more than
        // 100 inked pixels, about 6 square millimetres at this scale.
        for (auto b : {ConclusionPage::Title, ConclusionPage::Station, ConclusionPage::Head,
                 ConclusionPage::Total, ConclusionPage::Table, ConclusionPage::Remarks,
                 ConclusionPage::Norms})
            QVERIFY2(inked(ConclusionPage::area(b)) > 100, qPrintable(QString::number(b)));
    }
};

// Supplies main() with the application object that the tab and its widgets need, then runs the
// test slots. The .moc include after it is required because a class with Q_OBJECT is defined in a
// .cpp file.
QTEST_MAIN(ReportConclusionTest)
#include "tst_report_conclusion.moc"
