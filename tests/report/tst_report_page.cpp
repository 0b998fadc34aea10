#include "Asker.h"
#include "OrvexApplication.h"
#include "ReportRig.h"

#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace orvex;

namespace {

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
        qputenv("ORVEX_NONINTERACTIVE", "1");
        QLocale::setDefault(QLocale::c());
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
        const QString pdf = dir.filePath(QStringLiteral("report%1.pdf").arg(choice));
        QString error;
        QVERIFY2(tab->writePdf(pdf, &error), qPrintable(error));
        const QString text = words(run("pdftotext", {"-layout", pdf, "-"}));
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
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        const QRegularExpressionMatch size
            = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts \\(A4\\)").match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble()); // landscape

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
        tab->TabSheetReportShow();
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

    // Rasterized for a look: the whole A4 landscape page, something drawn in every chart's area.
    void rasterized()
    {
        ReportRig rig;
        auto tab = rig.tab();
        tab->TabSheetReportShow();
        const QString pdf = dir.filePath("look.pdf");
        QVERIFY(tab->writePdf(pdf));
        const QString stem = qEnvironmentVariable("ORVEX_REPORT_PNG", dir.filePath("look"));
        run("pdftoppm", {"-png", "-r", "60", "-singlefile", pdf, stem});
        QImage png(stem + ".png");
        QVERIFY(!png.isNull());
        QCOMPARE(png.width(), 702);
        QCOMPARE(png.height(), 496);
        const double px = 60 / 25.4;
        for (int c = ReportPainter::ChartRx; c <= ReportPainter::Chart3; ++c) {
            const QRectF mm = ReportPainter::chartArea(ReportPainter::Chart(c));
            const QRect area(
                int(mm.x() * px), int(mm.y() * px), int(mm.width() * px), int(mm.height() * px));
            int dark = 0;
            for (int y = area.top(); y < area.bottom(); ++y)
                for (int x = area.left(); x < std::min(area.right(), png.width()); ++x)
                    dark += qGray(png.pixel(x, y)) < 200;
            QVERIFY2(dark > 200, qPrintable(QString("chart %1: %2 dark pixels").arg(c).arg(dark)));
        }
    }

    void printQuestion()
    {
        ReportRig rig;
        auto tab = rig.tab();
        tab->TabSheetReportShow();
        QCOMPARE(tab->printQuestion(),
            QStringLiteral("Распечатать отчет для клиента:  A123BC Lada Vesta ?"));
        QCOMPARE(tab->defaultPdfName(), QStringLiteral("A123BC_2026-12-15.pdf"));
    }

    void noPrinterSaysSo()
    {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a printer");
        ReportRig rig;
        auto tab = rig.tab();
        tab->TabSheetReportShow();
        Asker::clear();
        const int shown = OrvexApplication::messagesShown();
        tab->ButtonPrintClick();
        QVERIFY(!Asker::pending());
        QCOMPARE(OrvexApplication::messagesShown(), shown + 1);
        QVERIFY(OrvexApplication::lastMessage().contains("Принтер не установлен"));
    }

    // The tab shows the page at 70 % of its size.
    void previewAt70Percent()
    {
        ReportRig rig;
        auto tab = rig.tab();
        QCOMPARE(tab->objectName(), QStringLiteral("TabSheetReport"));
        const double px = tab->preview()->logicalDpiX() / 25.4 * 0.7;
        QVERIFY(std::abs(tab->preview()->width() - 16 - 297 * px) < 1.5);
        QVERIFY(std::abs(tab->preview()->height() - 16 - 210 * px) < 1.5);
        QVERIFY(!tab->preview()->grab().isNull());
    }
};

QTEST_MAIN(ReportPageTest)
#include "tst_report_page.moc"
