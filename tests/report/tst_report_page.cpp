/*
 * Saves the report page as PDF, or prints it into a PDF file, and reads it back with poppler's
 * command-line tools, so the checks are about the finished page: words and their places, page
 * size, fonts and drawn areas. A test makes its own tab, has it build with rebuild or
 * ComboBoxGraficChange, and then writes into a temporary directory shared by the tests. Page
 * geometry is in millimetres, while the PDF is measured in points, 72 to the inch, so positions
 * are converted before they are compared. The last tests leave the PDF aside and check the print
 * question, the missing printer and the size of the preview.
 */
#include "ReportRig.h"
#include "widgets/OrvexApplication.h"

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>

using namespace orvex;

namespace {

// A failure comes back as text instead of stopping the test: if the tool is missing, exits with an
// error or takes over 60 seconds, the caller gets "<pdfinfo failed: …>", finds none of its
// expected words in it and prints it in its own message.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// pdftotext breaks and spaces the page its own way: compare words in order.
QString words(const QString& text)
{
    return text.simplified();
}

} // namespace

// The page as it leaves the program: through PDF, read back with poppler.
class ReportPageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        // The PDFs are written into this directory. If it cannot be created, Qt Test skips the
        // test functions after this failure, so it is reported once.
        QVERIFY(dir.isValid());
    }

    void texts_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bottom");
        QTest::newRow("Tx") << 0 << "Минимальный импульс открытия. Время реакции."
                            << "Время реакции, ms";
        QTest::newRow("Gb") << 1 << "Нарастание тока. Время полного открытия"
                            << "Время, ms";
        QTest::newRow("Cl") << 2 << "История чистки"
                            << "";
    }
    void texts()
    {
        QFETCH(int, choice);
        QFETCH(QString, title);
        QFETCH(QString, bottom);
        ReportRig rig;
        auto tab = rig.tab();
        tab->ComboBoxGraficChange(choice);
        // Each choice gets a file of its own; the tests further down reuse one name and overwrite
        // it from case to case.
        const QString pdf = dir.filePath(QStringLiteral("report%1.pdf").arg(choice));
        QString error;
        QVERIFY2(tab->writePdf(pdf, &error), qPrintable(error));
        const QString text = words(run("pdftotext", {"-layout", pdf, "-"}));
        // The expected pieces are looked up one at a time, not as one text, because the order in
        // which memos and charts appear in the extracted text is up to pdftotext.
        QStringList expected = ReportRig::privat().split('\n');
        expected << "15.12.2026 14:30:05"
                 << "Клиент: A123BC Lada Vesta"
                 << "Форсунки: Bosch 0280158"
                 << "Чистка ультразвуком"
                 << "Заменить фильтр топлива"
                 << "Сопротивление обмотки"
                 << "Расход до чистки"
                 << "Расход после чистки"
                 << "12.50"
                 << "12.70"
                 << "16.7 %"
                 << "20 %"
                 << "13.3 %"
                 << "Форс.1"
                 << "Форс.6" << title << tab->content().setup().leftTitle;
        if (!bottom.isEmpty())
            expected << bottom;
        for (const QString& e : expected)
            QVERIFY2(text.contains(words(e)), qPrintable(e + " not in: " + text));
        if (bottom.isEmpty()) // the hidden bottom axis prints no title
            QVERIFY(!text.contains("Время, sec"));

        const QString info = run("pdfinfo", {pdf});
        // The line break right after the 1 matters: without it, 10 or 12 pages would match as
        // well.
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        const QRegularExpressionMatch size
            = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts \\(A4\\)").match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // pdfinfo gives the width first. In landscape 297 mm come to about 842 points and 210 mm
        // to about 595, so the first number must be the larger one.
        QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble()); // landscape

        // The first two lines of pdffonts are the column titles and a row of dashes, so the fonts
        // start at the third. At least one must remain, otherwise the loop would pass without
        // having checked anything.
        const QStringList fonts = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!fonts.isEmpty());
        for (const QString& line : fonts) {
            QVERIFY2(line.contains("LiberationSans"), qPrintable(line));
            // name, type..., then the "emb" column: yes for every font.
            QVERIFY2(line.contains(
                         QRegularExpression("\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$")),
                qPrintable(line));
        }
        QVERIFY(QFileInfo(pdf).size() < 1024 * 1024);
    }

    // What the printer gets is the same page: printed to a PDF file it reads the same.
    void printedPage()
    {
        ReportRig rig;
        auto tab = rig.tab();
        tab->rebuild();
        // With the PDF format and a file name set, QPrinter needs no installed printer, so the
        // printing path can be tested on a machine that has none.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = dir.filePath("printed.pdf");
        printer.setOutputFileName(pdf);
        QVERIFY(tab->printOn(printer));
        const QString text = words(run("pdftotext", {"-layout", pdf, "-"}));
        QVERIFY2(text.contains("Клиент: A123BC Lada Vesta"), qPrintable(text));
        QVERIFY(text.contains("Минимальный импульс открытия. Время реакции."));
        QVERIFY(run("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\n")));
    }

    // Rasterized for a look: the whole A4 landscape page, something drawn in every chart's area
    // (with ORVEX_REPORT_PNG set, the pictures stay there).
    void rasterized_data()
    {
        QTest::addColumn<int>("choice");
        QTest::newRow("Tx") << 0;
        QTest::newRow("Gb") << 1;
        QTest::newRow("Cl") << 2;
    }
    void rasterized()
    {
        QFETCH(int, choice);
        ReportRig rig;
        auto tab = rig.tab();
        rig.judged(); // the first page as the terminal prints it, with its «Итог» line
        tab->ComboBoxGraficChange(choice);
        const QString pdf = dir.filePath("look.pdf");
        QVERIFY(tab->writePdf(pdf));
        // The variable is a prefix, not a directory: the choice's number is added to it, and
        // pdftoppm adds the ending, giving look0.png, for example. With -singlefile no page number
        // comes in between.
        const QString stem = qEnvironmentVariable("ORVEX_REPORT_PNG", dir.filePath("look"))
            + QString::number(choice);
        run("pdftoppm", {"-png", "-r", "60", "-singlefile", pdf, stem});
        QImage png(stem + ".png");
        QVERIFY(!png.isNull());
        // At 60 dots per inch 297 mm are 701.6 pixels and 210 mm are 496.1, so a whole A4
        // landscape page is 702 by 496.
        QCOMPARE(png.width(), 702);
        QCOMPARE(png.height(), 496);
        // Pixels per millimetre at 60 dots per inch, about 2.36, to turn the chart areas into
        // pixels. It must follow the -r value given to pdftoppm.
        const double px = 60 / 25.4;
        // The loop counts through the enum from ChartRx to Chart3, so a chart added between them
        // is checked too, provided that the values stay consecutive.
        for (int c = ReportPainter::ChartRx; c <= ReportPainter::Chart3; ++c) {
            const QRectF mm = ReportPainter::chartArea(ReportPainter::Chart(c));
            const QRect area(
                int(mm.x() * px), int(mm.y() * px), int(mm.width() * px), int(mm.height() * px));
            int dark = 0;
            // Pixels darker than gray 200 are counted. White paper is 255, so an empty area counts
            // 0, and more than 200 dark pixels mean that something was drawn there. The right edge
            // is limited to the picture, as reading a pixel outside a QImage is not valid.
            for (int y = area.top(); y < area.bottom(); ++y)
                for (int x = area.left(); x < std::min(area.right(), png.width()); ++x)
                    dark += qGray(png.pixel(x, y)) < 200;
            QVERIFY2(dark > 200, qPrintable(QString("chart %1: %2 dark pixels").arg(c).arg(dark)));
        }
    }

    // No memo's place overlaps a chart or leaves the printable area.
    void memoPlaces()
    {
        // A4 landscape less a margin of 10 mm on each side: 297 - 20 = 277 and 210 - 20 = 190.
        const QRectF printable(10, 10, 277, 190);
        for (auto m : {ReportPainter::Memo3, ReportPainter::Memo1, ReportPainter::Memo2}) {
            const QRectF memo = ReportPainter::memoArea(m);
            QVERIFY(memo.width() > 90);
            QVERIFY(printable.contains(memo));
            for (int c = ReportPainter::ChartRx; c <= ReportPainter::Chart3; ++c)
                QVERIFY(!memo.intersects(ReportPainter::chartArea(ReportPainter::Chart(c))));
        }
    }

    // A long text of the station's details wraps and shrinks, and whatever still does not fit is
    // left out: no word of it lands on the curve chart or beyond the right margin.
    void longDetailsStayOffTheChart_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("printedAtLeast");
        QTest::newRow("four lines, all printed") << 4 << 4;
        QTest::newRow("twelve lines, cut at the chart") << 12 << 4;
    }
    void longDetailsStayOffTheChart()
    {
        QFETCH(int, lines);
        QFETCH(int, printedAtLeast);
        ReportRig rig;
        QStringList privat;
        // Every line starts with a numbered word, so the numbers found in the PDF tell which lines
        // were printed even when a line wraps.
        for (int i = 1; i <= lines; ++i)
            privat << QStringLiteral("Реквизит%1 ИНН 631234567890 р/с 40702810000000012345 в "
                                     "ПАО Сбербанк г. Самара, БИК 043601607")
                          .arg(i);
        rig.settings->Edit();
        rig.settings->FieldByName("Privat").setAsString(privat.join('\n'));
        rig.settings->Post();
        auto tab = rig.tab();
        tab->rebuild();
        const QString pdf = dir.filePath("details.pdf");
        QVERIFY(tab->writePdf(pdf));
        // With -bbox pdftotext writes one element per word with its box in points, measured from
        // the top left corner of the page.
        const QString html = run("pdftotext", {"-bbox", pdf, "-"});
        const double pt = 72 / 25.4;
        const QRectF allowed = ReportPainter::memoArea(ReportPainter::Memo1);
        static const QRegularExpression word(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
            "yMax=\"([\\d.]+)\">Реквизит(\\d+)</word>");
        // A set, because the question is which lines appear, not how often. It may hold fewer than
        // were written, as the lines that do not fit are left out.
        QSet<int> printed;
        for (const QRegularExpressionMatch& m : word.globalMatch(html)) {
            printed << m.captured(5).toInt();
            // Half a point of tolerance, under 0.2 mm, covers rounding in the written coordinates.
            QVERIFY(m.captured(1).toDouble() >= allowed.left() * pt - 0.5);
            QVERIFY(m.captured(4).toDouble() <= allowed.bottom() * pt + 0.5);
        }
        QVERIFY2(printed.size() >= printedAtLeast, qPrintable(html.left(2000)));
        QVERIFY(printed.size() <= lines);
        static const QRegularExpression anyWord(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
            "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
        // The words after the first have no mark of their own, so the place decides: what starts
        // above the memo's bottom and to the right of its left edge is taken as part of it and
        // must end before its right edge.
        for (const QRegularExpressionMatch& m : anyWord.globalMatch(html))
            if (m.captured(2).toDouble() < allowed.bottom() * pt
                && m.captured(1).toDouble() > allowed.left() * pt)
                QVERIFY2(m.captured(3).toDouble() <= allowed.right() * pt + 0.5,
                    qPrintable(m.captured(5)));
    }

    // What the page lacks stands in its note area, and a text cut for its place ends with the
    // cut mark; nothing runs out of its place.
    void notesAndCutMark_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("badCell");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<bool>("cut");
        QTest::newRow("a whole page") << "Чистка ультразвуком"
                                      << "" << false << QStringList() << false;
        QTest::newRow("bad cell and damaged curve")
            << "Чистка ультразвуком"
            << "1x" << true
            << QStringList {"Расход до чистки, форсунка 3: «1x» не число — столбик не показан",
                   "Повреждены кривые: Форс.2 — не показаны"}
            << false;
        QTest::newRow("a comment of 2 MB unbroken")
            << QString(2'000'000, 'W') << "" << false << QStringList() << true;
        QTest::newRow("a long comment in words and a note")
            << QStringLiteral("Форсунка промыта, распыл ровный. ").repeated(5000) << "1x" << false
            << QStringList {"Расход до чистки, форсунка 3: «1x» не число — столбик не показан"}
            << true;
        QTest::newRow("all at once")
            << QStringLiteral("Форсунка промыта, распыл ровный. ").repeated(5000) << "1x" << true
            << QStringList {"Расход до чистки, форсунка 3: «1x» не число — столбик не показан",
                   "Повреждены кривые: Форс.2 — не показаны"}
            << true;
    }
    void notesAndCutMark()
    {
        QFETCH(QString, comment);
        QFETCH(QString, badCell);
        QFETCH(bool, damaged);
        QFETCH(QStringList, notes);
        QFETCH(bool, cut);
        ReportRig rig;
        rig.clients->Edit();
        rig.set("Comment", comment);
        // Twelve bytes are one and a half values of eight bytes, which makes Tx curve 2
        // unreadable.
        if (damaged)
            rig.clients->FieldByName("DataTx2_Y").setAsBytes(QByteArray(12, '\1'));
        rig.clients->Post();
        if (!badCell.isEmpty())
            rig.flow.setCell(3, 1, badCell);
        auto tab = rig.tab();
        tab->rebuild();
        const QString pdf = dir.filePath("notes.pdf");
        QVERIFY(tab->writePdf(pdf));
        if (qEnvironmentVariableIsSet("ORVEX_REPORT_PNG"))
            run("pdftoppm",
                {"-png", "-r", "100", "-singlefile", pdf,
                    qEnvironmentVariable("ORVEX_REPORT_PNG") + "-notes-"
                        + QString(QTest::currentDataTag()).replace(' ', '_')});

        // Word boxes are turned back into millimetres below, so that they can be compared directly
        // with the areas that the painter reports.
        const QString html = run("pdftotext", {"-bbox", pdf, "-"});
        static const QRegularExpression word(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
            "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
        const double pt = 72 / 25.4;
        // The note area belongs to the page as it was just drawn, so it is read after writePdf. It
        // is empty when there are no notes, and the words then all count as memo text.
        const QRectF noteArea = tab->page().noteArea();
        const QRectF memo = ReportPainter::memoArea(ReportPainter::Memo2);
        QStringList inNotes, inMemo;
        for (const QRegularExpressionMatch& m : word.globalMatch(html)) {
            const QRectF box(QPointF(m.captured(1).toDouble() / pt, m.captured(2).toDouble() / pt),
                QPointF(m.captured(3).toDouble() / pt, m.captured(4).toDouble() / pt));
            // Words that do not touch the memo's place belong to other parts of the page. One that
            // touches it must lie inside completely, within half a millimetre; a word sticking out
            // is the overflow this test looks for.
            if (!memo.adjusted(-0.5, -0.5, 0.5, 0.5).intersects(box))
                continue;
            QVERIFY2(memo.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box), qPrintable(m.captured(5)));
            if (!noteArea.isEmpty() && box.center().y() > noteArea.top())
                inNotes << m.captured(5);
            else
                inMemo << m.captured(5);
        }
        // The notes must be there in full and in order, even with a huge comment above them: the
        // comment gives way, not the notes.
        QCOMPARE(inNotes.join(' ').simplified(), notes.join(' ').simplified());
        const QString memoText = inMemo.join(' ');
        QCOMPARE(memoText.contains(QStringLiteral("сокращён")), cut);
        // Once is enough: a text shortened both when the content is built and again when it is
        // drawn must not carry two marks.
        QCOMPARE(memoText.count(QStringLiteral("сокращён")), cut ? 1 : 0);
        // The first eight characters, "Чистка у", reach into the second word, so this also shows
        // that the words stand in their order.
        if (!cut)
            QVERIFY(memoText.contains(comment.left(8)));
    }

    void printQuestion()
    {
        ReportRig rig;
        auto tab = rig.tab();
        tab->rebuild();
        QCOMPARE(tab->printQuestion(),
            QStringLiteral("Распечатать отчет для клиента:  A123BC Lada Vesta ?"));
        // The name is made of the plate and the date of the curves, year first; the time of
        // 14:30:05 is left out.
        QCOMPARE(tab->defaultPdfName(), QStringLiteral("A123BC_2026-12-15.pdf"));
    }

    void noPrinterSaysSo()
    {
        // The message appears just where no printer is installed, so elsewhere the case is
        // skipped, not failed.
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a printer");
        ReportRig rig;
        auto tab = rig.tab();
        tab->rebuild();
        rig.dialogs.clear();
        // Messages are counted as a difference, so one shown earlier does not matter; the click
        // must add exactly one.
        const int shown = rig.dialogs.messagesShown();
        tab->ButtonPrintClick();
        QVERIFY(!rig.dialogs.pending());
        QCOMPARE(rig.dialogs.messagesShown(), shown + 1);
        QVERIFY(rig.dialogs.lastMessage().contains("Принтер не установлен"));
    }

    // In a larger tab the page grows to be seen whole: as large as fits, never below 70 %.
    void previewZoom_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QString>("limit"); // what stops it growing: "70 %", "width", "height"
        QTest::newRow("the smallest window's tab") << QSize(765, 480) << "70 %";
        QTest::newRow("no room at all") << QSize(0, 0) << "70 %";
        QTest::newRow("a Full HD window's tab") << QSize(1896, 990) << "height";
        QTest::newRow("1280 x 800") << QSize(1256, 710) << "height";
        QTest::newRow("narrow and tall") << QSize(900, 1600) << "width";
        // At 70 % the page is 785.8 pixels wide, rounded up to 786, and 802 with the desk. A room
        // of 803 is therefore just above the floor, and the width decides.
        QTest::newRow("just wide enough at 70 %") << QSize(803, 2000) << "width";
    }
    void previewZoom()
    {
        QFETCH(QSize, room);
        QFETCH(QString, limit);
        const double dotsPerMm = 96 / 25.4;
        const double zoom = ReportTab::previewZoom(room, dotsPerMm);
        // The preview's size at a zoom: the page rounded up and the desk round it.
        const auto page = [&](double z) {
            return QSize(int(std::ceil(297 * dotsPerMm * z)) + 2 * ReportTab::PreviewDesk,
                int(std::ceil(210 * dotsPerMm * z)) + 2 * ReportTab::PreviewDesk);
        };
        // At the floor the page may be larger than the room, so whether it fits is not asked.
        if (limit == QLatin1String("70 %")) {
            QCOMPARE(zoom, 0.7);
            return;
        }
        QVERIFY(zoom >= 0.7);
        QVERIFY2(page(zoom).width() <= room.width() && page(zoom).height() <= room.height(),
            qPrintable(QStringLiteral("%1 x %2").arg(page(zoom).width()).arg(page(zoom).height())));
        // A step larger no longer fits, the way the limit says.
        const QSize larger = page(zoom + 0.005);
        if (limit == QLatin1String("width"))
            QVERIFY(larger.width() > room.width());
        else
            QVERIFY(larger.height() > room.height());
    }

    // The tab shows the page at 70 % of its size.
    void previewAt70Percent()
    {
        ReportRig rig;
        auto tab = rig.tab();
        QCOMPARE(tab->objectName(), QStringLiteral("TabSheetReport"));
        // The page's charts are no windows of their own.
        const int windows = QApplication::topLevelWidgets().size();
        auto another = rig.tab();
        QCOMPARE(QApplication::topLevelWidgets().size(), windows + 1);
        // The screen's own resolution is used instead of a fixed 96, so the test holds on other
        // displays too. The 16 below is the desk, 8 pixels on either side, and the 1.5 allows for
        // rounding to whole pixels.
        const double px = tab->preview()->logicalDpiX() / 25.4 * 0.7;
        QVERIFY(std::abs(tab->preview()->width() - 16 - 297 * px) < 1.5);
        QVERIFY(std::abs(tab->preview()->height() - 16 - 210 * px) < 1.5);
        tab->rebuild();
        // grab draws the widget into a pixmap without showing it, so no window has to be open for
        // this.
        const QPixmap shown = tab->preview()->grab();
        QVERIFY(!shown.isNull());
        if (qEnvironmentVariableIsSet("ORVEX_REPORT_PNG"))
            shown.save(qEnvironmentVariable("ORVEX_REPORT_PNG") + "-preview.png");
    }
};

// The application object made here is needed for the tab's widgets and also for drawing text into
// the PDF.
QTEST_MAIN(ReportPageTest)
#include "tst_report_page.moc"
