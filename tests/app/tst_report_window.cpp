#include "WindowRig.h"
#include "app/FormSetup.h"
#include "base/CreateBase.h"
#include "report/ui/ReportTab.h"
#include "store/Field.h"
#include "widgets/ChartStyle.h"
#include "widgets/OrvexApplication.h"

#include <QAction>
#include <QComboBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <qcustomplot.h>

using namespace orvex;
using namespace orvex::test;

// The report tab as the main window drives it: the graph choice restored at start-up builds
// nothing, the operator's choice does, and printing without a printer says so.
class ReportWindowTest : public QObject
{
    Q_OBJECT

    static int storedPosQr(const QString& base)
    {
        // Comes back unchanged when the file does not open, the query fails or the table has no
        // row, so such a failure cannot pass for a stored choice.
        int value = -1;
        {
            // The inner scope destroys the query and the database handle before removeDatabase,
            // which Qt requires to be called with no handle of that connection left. The name
            // "read" keeps it apart from the default connection.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "read");
            db.setDatabaseName(base + "/ot_orvex.DB");
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec("SELECT PosQr FROM ot_orvex") && q.next())
                    value = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase("read");
        return value;
    }

    // A new base with one client "A123BC" and the settings row as `settings` leaves it.
    static void baseWithOneClient(const QString& base, const std::function<void(Table&)>& settings)
    {
        createBase(base);
        Tables tables(base);
        tables.openAll();
        // The settings row is edited and not inserted, so it must already be there once the base
        // has been created and opened.
        tables.TableOrvex.Edit();
        settings(tables.TableOrvex);
        tables.TableOrvex.Post();
        tables.TableKl.Insert();
        tables.TableKl.FieldByName("NrAvto").setAsString("A123BC");
        tables.TableKl.Post();
    }

private slots:

    // A settings row without colours (an old base, or one whose colours were never set): the
    // terminal and the report draw the same base colours, not the terminal black.
    void terminalAndReportAgreeOnColours()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        baseWithOneClient(base, [](Table& settings) {
            for (const char* field :
                {"Color1", "Color2", "Color3", "Color4", "Color5", "Color6", "ColorEt"})
                settings.FieldByName(field).setAsInteger(0);
        });
        WindowRig rig(base);
        rig.base.FormCreate();
        rig.base.FormActivate();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabReport);
        const ReportContent& page = child<ReportTab>(rig.window, "TabSheetReport")->content();
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(rig.store.ChannelSeries[std::size_t(c)].colour(),
                ColourNumber(BaseColours[std::size_t(c)].number));
            QCOMPARE(page.curve(c + 1).colour(), rig.store.ChannelSeries[std::size_t(c)].colour());
        }
        rig.base.FormClose();
    }

    // A colour picked in the settings while the report is shown: coming back to the main window
    // recolours the page the operator prints, as it does the terminal, without a rebuild.
    void newColoursReachTheShownReport()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        baseWithOneClient(base, [](Table&) {});
        WindowRig rig(base);
        rig.terminal.show();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabReport);
        auto& report = *child<ReportTab>(rig.window, "TabSheetReport");
        QCPGraph* second = report.page().chart(ReportPainter::Chart1)->graph(1);
        QCOMPARE(second->pen().color(), colourOf(ColourNumber(BaseColours[1].number)));

        FormSetup& setup = *rig.terminal.formSetup();
        setup.pickColour = [](QColor, std::function<void(QColor)> done) { done(QColor(1, 2, 3)); };
        child<QAction>(rig.window, "Setup")->trigger();
        QTRY_VERIFY(holdsFocus(setup));
        QTest::mouseClick(setup.Shapes[1], Qt::LeftButton);
        // The report is not recoloured while the settings are open.
        QCOMPARE(report.content().curve(2).colour(), ColourNumber(BaseColours[1].number));
        // The operator clicks into the main window; the settings stay open beside it.
        rig.window.activateWindow();
        QTRY_VERIFY(holdsFocus(rig.window));
        QCOMPARE(rig.store.ChannelSeries[1].colour(), colourNumber(1, 2, 3));
        QCOMPARE(report.content().curve(2).colour(), colourNumber(1, 2, 3));
        second = report.page().chart(ReportPainter::Chart1)->graph(1);
        QCOMPARE(second->pen().color(), QColor(1, 2, 3));
        // The others keep theirs.
        QCOMPARE(report.content().curve(1).colour(), ColourNumber(BaseColours[0].number));
    }

    void choiceRestoredThenChosen()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        baseWithOneClient(
            base, [](Table& settings) { settings.FieldByName("PosQr").setAsInteger(2); });
        WindowRig rig(base);
        rig.base.FormCreate();
        rig.window.show();
        QCOMPARE(child<QComboBox>(rig.window, "ComboBoxGrafic")->currentIndex(), 2);
        QCOMPARE(child<ReportTab>(rig.window, "TabSheetReport")->graphChoice(), 2);
        QVERIFY(!child<QComboBox>(rig.window, "ComboBoxGrafic")->isVisible());

        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabReport);
        QVERIFY(child<QComboBox>(rig.window, "ComboBoxGrafic")->isVisible());
        QVERIFY(child<QPushButton>(rig.window, "ButtonPrint")->isVisible());
        QVERIFY(!child<QPushButton>(rig.window, "ButtonClear")->isVisible());
        QCOMPARE(rig.window.HelpContext(), 10400);

        // The operator's choice (not a programmatic one) reaches the report.
        child<QComboBox>(rig.window, "ComboBoxGrafic")->setCurrentIndex(0);
        QCOMPARE(child<ReportTab>(rig.window, "TabSheetReport")->graphChoice(), 2);
        child<QComboBox>(rig.window, "ComboBoxGrafic")->setCurrentIndex(1);
        emit child<QComboBox>(rig.window, "ComboBoxGrafic")->activated(1);
        QCOMPARE(child<ReportTab>(rig.window, "TabSheetReport")->graphChoice(), 1);

        if (QPrinterInfo::availablePrinters().isEmpty()) {
            const int before = rig.dialogs.messagesShown();
            child<QPushButton>(rig.window, "ButtonPrint")->click();
            QCOMPARE(rig.dialogs.messagesShown(), before + 1);
            QVERIFY(rig.dialogs.lastMessage().startsWith("Принтер не установлен"));
        }
        rig.base.FormClose();
        QCOMPARE(storedPosQr(base), 1);
    }
};

QTEST_MAIN(ReportWindowTest)
#include "tst_report_window.moc"
