/*
 * Drives a real main window against a temporary base and checks what becomes of record edits
 * nobody posted. Each test first has a helper create a base holding one client and one etalon
 * record, then opens it in a rig, changes a record without posting it, and closes the window or
 * moves to the report tab. The two close tests then open the same base in a second rig, so their
 * final checks read what was stored and not what the first rig held in memory. A rig's base needs
 * FormCreate before its tables are used.
 */
#include "WindowRig.h"
#include "base/CreateBase.h"
#include "clients/GraphStore.h"
#include "clients/ui/ClientTab.h"
#include "etalons/ui/EtalonTab.h"
#include "report/ui/ReportTab.h"
#include "store/Field.h"
#include "store/TableModel.h"
#include "widgets/DBGrid.h"
#include "widgets/DBMemo.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// What the operator typed into a record and never posted: stored at close and before the report
// reads the record, never dropped, and a held command's values never stored behind his back.
class PendingEditsTest : public QObject
{
    Q_OBJECT

    // Types `text` the way the operator does: into a memo, or into a grid cell left open.
    static void type(WindowRig& rig, const QString& where, const QString& text)
    {
        // The strings must match those in the data rows and the report test; anything unrecognised
        // falls through to the etalon grid.
        if (where == QLatin1String("client memo")) {
            QTest::keyClicks(child<ClientTab>(rig.window, "TabSheetKl")->DBMemo1, text);
        } else if (where == QLatin1String("etalon memo")) {
            QTest::keyClicks(child<EtalonTab>(rig.window, "TabSheetEtalon")->DBMemo2, text);
        } else {
            // Row 0 is the only record that baseWithOneRecordEach puts in either table.
            DBGrid* grid = where == QLatin1String("client cell")
                ? child<ClientTab>(rig.window, "TabSheetKl")->DBGridKl
                : child<EtalonTab>(rig.window, "TabSheetEtalon")->DBGridEt;
            // Odometr of a client, Engine of an etalon.
            const QModelIndex cell
                = grid->model()->index(0, where == QLatin1String("client cell") ? 3 : 2);
            grid->setFocus();
            // F2 opens the editor of the current cell, so the cell is made current first.
            grid->setCurrentIndex(cell);
            QTest::keyClick(grid, Qt::Key_F2); // the operator opens the cell's editor
            auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
            QVERIFY(editor);
            // With the old content selected, the typed text replaces it instead of being added to
            // it.
            editor->selectAll();
            QTest::keyClicks(editor, text);
        }
    }

    // Sets `base` to the new base's path and returns the directory that holds it. The caller owns
    // the pointer, and must keep it alive while any rig uses the base, because QTemporaryDir
    // deletes its directory when destroyed.
    static QTemporaryDir* baseWithOneRecordEach(QString& base)
    {
        auto* dir = new QTemporaryDir;
        base = dir->filePath(QStringLiteral("base"));
        createBase(base);
        WindowRig rig(base);
        rig.base.FormCreate();
        for (Table* t : {&rig.tables.TableKl, &rig.tables.TableEt}) {
            t->Insert();
            t->FieldByName(QStringLiteral("Injector")).setAsString(QStringLiteral("Bosch"));
            t->Post();
        }
        // Closed here so that the tests open the finished base with a rig of their own.
        rig.base.FormClose();
        return dir;
    }

private slots:

    // `where` picks the widget for type(), while `table` picks both the tab to show and the table
    // to read back.
    void typedTextIsStoredAtClose_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("client comment") << "client memo"
                                        << "ot_klient.DB"
                                        << "Comment";
        QTest::newRow("client mileage, cell still open") << "client cell"
                                                         << "ot_klient.DB"
                                                         << "Odometr";
        QTest::newRow("etalon comment") << "etalon memo"
                                        << "ot_etalon.db"
                                        << "Comment";
        QTest::newRow("etalon engine, cell still open") << "etalon cell"
                                                        << "ot_etalon.db"
                                                        << "Engine";
    }
    void typedTextIsStoredAtClose()
    {
        QFETCH(QString, where);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QString base;
        std::unique_ptr<QTemporaryDir> dir(baseWithOneRecordEach(base));
        {
            WindowRig rig(base);
            rig.base.FormCreate();
            rig.window.show();
            // The tab is switched before typing because a widget on a hidden page cannot take the
            // keyboard focus.
            child<QTabWidget>(rig.window, "PageControl1")
                ->setCurrentIndex(table == QLatin1String("ot_etalon.db") ? MainWindow::TabEtalon
                                                                         : MainWindow::TabKl);
            // Digits suit the mileage as well as the text fields, so one value serves all four
            // rows.
            type(rig, where, QStringLiteral("123456"));
            // close() returns false if the window refuses to close, so this also checks that an
            // open edit does not block it.
            QVERIFY(rig.window.close());
        }
        WindowRig next(base);
        next.base.FormCreate();
        Table& t
            = table == QLatin1String("ot_etalon.db") ? next.tables.TableEt : next.tables.TableKl;
        // Still one record: the edit changed the existing one and did not add another.
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.FieldByName(field).AsString(), QStringLiteral("123456"));
        next.base.FormClose();
    }

    void theReportReadsWhatIsStored()
    {
        QString base;
        std::unique_ptr<QTemporaryDir> dir(baseWithOneRecordEach(base));
        WindowRig rig(base);
        rig.base.FormCreate();
        rig.window.show();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabKl);
        type(rig, QStringLiteral("client memo"), QStringLiteral("Nagar"));
        // Shows that typing opened an edit that is still unposted; without this, the Browse check
        // below could pass with nothing having been posted.
        QCOMPARE(rig.tables.TableKl.state(), Table::State::Edit);
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabReport);
        // The page's comment is the stored one: the edit was posted before the page was built.
        QCOMPARE(rig.tables.TableKl.state(), Table::State::Browse);
        QVERIFY(child<ReportTab>(rig.window, "TabSheetReport")
                    ->content()
                    .memo2()
                    .join(u'\n')
                    .contains(QStringLiteral("Nagar")));
        rig.base.FormClose();
    }

    void heldValuesAreNotStoredAtClose()
    {
        QString base;
        std::unique_ptr<QTemporaryDir> dir(baseWithOneRecordEach(base));
        {
            WindowRig rig(base);
            rig.base.FormCreate();
            // Nonzero, so a stored Rx1 could be told from the 0.0 expected after reopening.
            rig.store.ChannelResistance[0] = 12.5f;
            // Nothing measured: "Нет данных для записи" leaves Rx1 assigned and held.
            QCOMPARE(
                GraphStore::store(rig.tables.TableKl, rig.store, 0), GraphStore::Result::NoData);
            QVERIFY(rig.tables.TableKl.isHeld());
            QVERIFY(rig.window.close());
        }
        WindowRig next(base);
        next.base.FormCreate();
        // The record was created with only Injector set, so Rx1 reads as 0.0 unless closing stored
        // the held value.
        QCOMPARE(next.tables.TableKl.FieldByName(QStringLiteral("Rx1")).AsFloat(), 0.0);
        next.base.FormClose();
    }
};

QTEST_MAIN(PendingEditsTest)
#include "tst_pending_edits.moc"
