/*
 * Stores measured channels and hand-made records in the etalon table and checks how the etalon tab
 * shows them. Measurements go into the rig's store and reach the table through the capture
 * command; other tests write the fields directly and post. The tab and the etalon selection are
 * then read back for labels, curves, axis and grid row. Each row of a test works on a base of its
 * own, and FormCreate() runs before the tables are used.
 */
#include "WindowRig.h"
#include "app/EtalonCaptureCommand.h"
#include "base/CreateBase.h"
#include "clients/ui/ClientTab.h"
#include "etalons/EtalonCapture.h"
#include "etalons/ui/EtalonTab.h"
#include "measure/StandPages.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/DBEdit.h"
#include "widgets/DBGrid.h"
#include "widgets/DBRadioGroup.h"
#include "widgets/OrvexApplication.h"

#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <qcustomplot.h>

using namespace orvex;
using namespace orvex::test;

// Storing a terminal channel as an etalon through the main window's menu, and the etalon tab's
// view of it: the labels, the chart per kind, the type, damaged curves and photos.
class EtalonTabTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The base of the current test row, set anew by init().
    QString m_base;

    // Channel 2 (index 1) measured on the given pages: five points each.
    static void measure(MeasurementStore& s, const QList<int>& pages)
    {
        // These two values come back later: 13.9 as the resistance label, and a window of 30 as a
        // TmGB of 3.0, the upper end of the pulse axis.
        s.ChannelResistance[1] = 13.9f;
        s.ScopeWindow = 30;
        for (int page : pages) {
            // Both pages use the same live series, so each is saved as a snapshot before the next
            // one clears it. The y values start at the page number, which lets a check tell which
            // page a curve came from: point 4 of PageGb is PageGb + 4.
            s.DevicePage = page;
            s.ChannelSeries[1].clear();
            for (int i = 0; i < 5; ++i)
                s.ChannelSeries[1].add(0.1 * i, page + i);
            s.SaveModeSnapshot();
        }
    }

private slots:
    // Qt Test calls this before each data row, not just once per function. The folder is shared by
    // the whole class, so a random name keeps one row's etalons out of the next row's base.
    void init()
    {
        m_base = m_dir.filePath(QString::number(QRandomGenerator::global()->generate()));
        createBase(m_base);
    }

    // A missing response-time curve alone gives a message but the etalon is still posted. With
    // neither curve, both texts come joined by a line break and nothing is posted.
    void storedChannelShownOnTheEtalonTab_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("before"); // etalons stored earlier
        QTest::newRow("both curves") << QList<int> {PageTx, PageGb} << "" << true << 0;
        QTest::newRow("pulse only") << QList<int> {PageGb} << EtalonCapture::NoTxText << true << 0;
        QTest::newRow("nothing measured")
            << QList<int> {} << EtalonCapture::NoTxText + "\n" + EtalonCapture::NoGbText << false
            << 0;
        QTest::newRow("after two etalons, the first shown")
            << QList<int> {PageTx, PageGb} << "" << true << 2;
    }
    // Measures channel 2, stores it through the menu command's handler and follows the new etalon
    // to the tab, its grid and its chart.
    void storedChannelShownOnTheEtalonTab()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QString, said);
        QFETCH(bool, posted);
        QFETCH(int, before);
        WindowRig rig(m_base);
        rig.base.FormCreate();
        rig.window.show();
        Table& et = rig.tables.TableEt;
        for (int i = 0; i < before; ++i) {
            et.Insert();
            et.FieldByName("Injector").setAsString(QString("Bosch %1").arg(i));
            et.Post();
        }
        // The cursor is put on the first etalon, so ending up on the new one below must be the
        // capture's doing.
        et.First();
        auto* tabs = child<QTabWidget>(rig.window, "PageControl1");
        measure(rig.store, pages);
        // Neither curve page is current when the capture runs, so the result must not depend on
        // the page the device is on.
        rig.store.DevicePage = PageRx;
        const int messages = rig.dialogs.messagesShown();
        // The command counts channels from 1, so 2 means index 1 of the store, the one measure()
        // filled.
        rig.terminal.etalonCapture().StoreEtalon1Click(2);
        QCOMPARE(rig.dialogs.messagesShown() - messages, said.isEmpty() ? 0 : 1);
        if (!said.isEmpty())
            QCOMPARE(rig.dialogs.lastMessage(), said);
        QCOMPARE(tabs->currentIndex(),
            posted ? int(MainWindow::TabEtalon) : int(MainWindow::TabTerminal));
        // A refused etalon stays as an open insert and the terminal tab stays in front. There is
        // no stored record to look at, so the row ends here.
        QCOMPARE(et.state(), posted ? Table::State::Browse : Table::State::Insert);
        if (!posted)
            return;
        // The new etalon is the current one, shown by the tab and its grid.
        const QString name = QString("%1 new").arg(before);
        // The name starts with the number of etalons stored earlier: "0 new" on an empty table, "2
        // new" after two.
        QCOMPARE(et.FieldByName("Injector").AsString(), name);
        QCOMPARE(et.recNo(), before + 1);
        EtalonTab& tab = *child<EtalonTab>(rig.window, "TabSheetEtalon");
        // Grid rows count from 0 and records from 1: after two etalons the new one is row 2 and
        // record 3.
        QCOMPARE(tab.DBGridEt->currentIndex().row(), before);
        const EtalonSelection& selection = rig.terminal.etalonSelection();
        QCOMPARE(selection.etalonName(), "Эталон: " + name);
        // The expected text is formatted with the same default locale, so the check holds with
        // either decimal separator.
        QCOMPARE(tab.LabelRx->text(), QLocale().toString(13.9, 'f', 2) + " Ом");
        // The response-time curve is selected: empty when it was not measured.
        QCOMPARE(selection.FastLineSeriesEtalon().count(), pages.contains(PageTx) ? 5 : 0);
        // The click must change the chart only. The kind, the curve and the axis follow it, while
        // the record number checked last stays the same.
        tab.RadioButtonGb->click();
        QCOMPARE(rig.terminal.etalonSelection().kind(), EtalonKind::Gb);
        QVERIFY(tab.RadioButtonGb->isChecked());
        QCOMPARE(selection.FastLineSeriesEtalon().count(), 5);
        QCOMPARE(selection.FastLineSeriesEtalon().yValue(4), double(PageGb + 4));
        QCOMPARE(tab.ChartEtalon->xAxis->range().upper, 3.0); // TmGB
        QCOMPARE(tab.ChartEtalon->xAxis->label(), QString("Время, ms"));
        QCOMPARE(et.recNo(), before + 1);
    }

    // A record with an unreadable curve and photo must still show its name, resistance and type,
    // and must keep the damaged bytes as they are.
    void typeDamagedCurveAndPhoto()
    {
        WindowRig rig(m_base);
        rig.base.FormCreate();
        Table& et = rig.tables.TableEt;
        et.Insert();
        et.FieldByName("Injector").setAsString("Bosch");
        et.FieldByName("Rx").setAsFloat(2.5);
        et.FieldByName("InjType").setAsInteger(3);
        // A double takes 8 bytes, so 7 bytes of x cannot be read as numbers, while the 8 bytes of
        // y would make one.
        et.FieldByName("DataTx_X").setAsBytes(QByteArray(7, '\1')); // not whole doubles
        et.FieldByName("DataTx_Y").setAsBytes(QByteArray(8, '\0'));
        // The length is given explicitly: 8 bytes of PNG signature and 10 of text make the 18 that
        // are checked again below.
        et.FieldByName("Photo").setAsBytes(QByteArray("\x89PNG\r\n\x1a\nnot a jpeg", 18));
        et.Post();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabEtalon);
        EtalonTab& tab = *child<EtalonTab>(rig.window, "TabSheetEtalon");
        QCOMPARE(tab.DBRadioGroup1->checkedValue(), 3); // "GDI"
        // The etalon is shown although its photo and curve cannot be: each says why.
        QCOMPARE(rig.terminal.etalonSelection().etalonName(), QString("Эталон: Bosch"));
        QCOMPARE(tab.LabelRx->text(), QLocale().toString(2.5, 'f', 2) + " Ом");
        QVERIFY2(!tab.photoError().isEmpty(), "a PNG is not shown as the photo");
        QVERIFY(tab.curveError().contains("повреждена"));
        QCOMPARE(rig.terminal.etalonSelection().FastLineSeriesEtalon().count(), 0);
        // Nothing of it is written back.
        QCOMPARE(et.FieldByName("DataTx_X").asBytes().size(), 7);
        QCOMPARE(et.FieldByName("Photo").asBytes().size(), 18);

        // The operator picks another type.
        auto* fsa = tab.DBRadioGroup1->findChildren<QRadioButton*>().at(3);
        // Index 3 is the fourth button and stores 4: the stored types run one ahead of the
        // buttons' positions.
        fsa->click();
        et.Post();
        QCOMPARE(et.FieldByName("InjType").AsInteger(), 4);

        // The grid's columns offer the lookup lists.
        QCOMPARE(tab.DBGridEt->columns()[0].menu,
            child<ClientTab>(rig.window, "TabSheetKl")->PopupMenuInj);
    }

    // An etalon stored while the tab shows it (an import, a capture) is shown as stored, not as
    // the empty row it was when inserted.
    void aStoredEtalonIsShownAsStored()
    {
        // The tab is opened while the table is still empty, so it first shows the inserted row
        // with 0 for the resistance and has to follow the post by itself.
        WindowRig rig(m_base);
        rig.base.FormCreate();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabEtalon);
        EtalonTab& tab = *child<EtalonTab>(rig.window, "TabSheetEtalon");
        Table& et = rig.tables.TableEt;
        et.Insert();
        QCOMPARE(tab.LabelRx->text(), QLocale().toString(0.0, 'f', 2) + " Ом");
        et.FieldByName("Injector").setAsString("Bosch");
        et.FieldByName("Rx").setAsFloat(2.5);
        // 16 bytes are two doubles for each axis, which gives the two points counted below.
        et.FieldByName("DataTx_X").setAsBytes(QByteArray(16, '\0'));
        et.FieldByName("DataTx_Y").setAsBytes(QByteArray(16, '\0'));
        et.Post();
        // The label is polled until it changes, since the tab may catch up only once events are
        // processed.
        QTRY_COMPARE(tab.LabelRx->text(), QLocale().toString(2.5, 'f', 2) + " Ом");
        QCOMPARE(rig.terminal.etalonSelection().etalonName(), QString("Эталон: Bosch"));
        QCOMPARE(rig.terminal.etalonSelection().FastLineSeriesEtalon().count(), 2);
        // Without a photo the slot says how to load one.
        QVERIFY(tab.ImageEt->text().contains("Загрузить картинку"));
    }

    // The none column is needed because a cleared field and a stored 0 both read as 0.0 through
    // AsFloat().
    void nominalFlowTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("none"); // no value stored
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown"); // after the post, read back
        QTest::newRow("whole") << "120" << false << 120.0 << "120";
        QTest::newRow("decimal comma") << "12,5" << false << 12.5 << "12,5";
        QTest::newRow("decimal dot") << "12.5" << false << 12.5 << "12,5";
        QTest::newRow("a separator last") << "12," << false << 12.0 << "12";
        // Letters and a second separator are not taken by the field at all.
        QTest::newRow("letters refused") << "1a2" << false << 12.0 << "12";
        QTest::newRow("second separator refused") << "1,2,5" << false << 1.25 << "1,25";
        QTest::newRow("cleared") << "" << true << 0.0 << "";
    }
    // The etalon's nominal flow beside its needle lift: a number typed by the operator, stored
    // by the navigator's post as a number, shown with a decimal comma.
    void nominalFlowTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, none);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        WindowRig rig(m_base);
        rig.base.FormCreate();
        Table& et = rig.tables.TableEt;
        et.Insert();
        et.FieldByName("Injector").setAsString("Bosch");
        // The field starts with a value, so the "cleared" row really goes from a number to no
        // value.
        et.FieldByName("FlowNom").setAsFloat(99.5);
        et.Post();
        rig.window.show();
        // Keyboard focus works only in an active window; without this wait the key presses could
        // miss the field.
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabEtalon);
        EtalonTab& tab = *child<EtalonTab>(rig.window, "TabSheetEtalon");
        QCOMPARE(tab.DBEditFlowNom->text(), QString("99,5"));
        tab.DBEditFlowNom->setFocus();
        // Select all and Backspace empty the field. In the "cleared" row these are the only keys
        // pressed, and they alone must bring the table into Edit.
        QTest::keyClick(tab.DBEditFlowNom, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(tab.DBEditFlowNom, Qt::Key_Backspace);
        QTest::keyClicks(tab.DBEditFlowNom, typed);
        QCOMPARE(et.state(), Table::State::Edit);
        et.Post();
        QCOMPARE(et.FieldByName("FlowNom").isNull(), none);
        QCOMPARE(et.FieldByName("FlowNom").AsFloat(), stored);
        QCOMPARE(tab.DBEditFlowNom->text(), shown);
        // Another cursor on the file reads the same number.
        Session other(QStringLiteral("other"));
        // A session of its own reads the base afresh, so the check does not rest on values held by
        // the cursor that did the post.
        other.open();
        Table check(other);
        check.setDatabaseName(m_base);
        check.setTableName(QStringLiteral("ot_etalon.db"));
        check.Open();
        QCOMPARE(check.FieldByName("FlowNom").isNull(), none);
        QCOMPARE(check.FieldByName("FlowNom").AsFloat(), stored);
    }

    void aZeroWindowGivesAPulseAxisFromZeroToZero()
    {
        // A stored window of 0 is a legal value and must not leave the axis with the range of an
        // earlier chart.
        WindowRig rig(m_base);
        rig.base.FormCreate();
        Table& et = rig.tables.TableEt;
        et.Insert();
        et.FieldByName("TmGB").setAsFloat(0);
        et.Post();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabEtalon);
        EtalonTab& tab = *child<EtalonTab>(rig.window, "TabSheetEtalon");
        tab.RadioButtonGb->click();
        QCOMPARE(tab.ChartEtalon->xAxis->range().lower, 0.0);
        // QCustomPlot ignores a range of zero width, so the upper end may be a tiny positive
        // number rather than exactly 0.
        QVERIFY(tab.ChartEtalon->xAxis->range().upper < 1e-6);
    }

    void withoutABaseTheChartShowsNoPlaceholder()
    {
        // This folder is never created, so the window starts without tables and no etalon can fill
        // the chart.
        WindowRig rig(m_dir.filePath("no-such-base"));
        rig.base.FormCreate();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabEtalon);
        QCustomPlot* chart = child<EtalonTab>(rig.window, "TabSheetEtalon")->ChartEtalon;
        // A new QCPItemText reads "text" until it is given something else. Each text item on the
        // chart must therefore have been emptied, even with no etalon to show; items of other
        // kinds are skipped.
        for (int i = 0; i < chart->itemCount(); ++i)
            if (auto* text = qobject_cast<QCPItemText*>(chart->item(i)))
                QCOMPARE(text->text(), QString());
    }
};

QTEST_MAIN(EtalonTabTest)
#include "tst_etalon_tab.moc"
