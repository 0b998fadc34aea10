#include "ClientTabRig.h"
#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "clients/PastDatePermission.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/FlowGridView.h"
#include "measure/MeasurementStore.h"
#include "store/DateTimeText.h"
#include "store/Field.h"
#include "store/TableModel.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"
#include "widgets/OrvexApplication.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace orvex;

// The client tab over a real client table, offscreen: what the operator does with the keyboard
// and the buttons reaches the table, or does not, as the record rules say.
class ClientTabTest : public ClientTabRig
{
    Q_OBJECT

    void addClient(const QString& plate, const QDateTime& date)
    {
        clients->Insert();
        clients->FieldByName("NrAvto").setAsString(plate);
        clients->FieldByName("Car").setAsString("Lada");
        clients->FieldByName("Date").setAsDateTime(date);
        clients->Post();
    }
    // What another connection would read: the row as stored.
    int storedFlow(const QString& field)
    {
        const int at = clients->recNo();
        auto other = f->open("ot_klient.DB");
        other->setRecNo(at);
        return other->FieldByName(field).AsInteger();
    }
    // Types into flow cell (column, row) as an operator does: the first key opens the cell and
    // replaces its value, Enter finishes it.
    void typeIntoFlowCell(int column, int row, const QString& text)
    {
        FlowGridView* grid = tab->StringGrid1;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, column));
        QTest::keyClick(grid, text.at(0).toLatin1());
        QLineEdit* editor = grid->cellEditor();
        if (!editor) // a locked record: the cell does not open
            return;
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }

private slots:

    void init()
    {
        pastDates.setPermitted(false);
        buildTab(520);
        addClient("OLD1", QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 59)));
        addClient("TODAY", QDateTime(QDate::currentDate(), QTime(0, 0)));
        tab->setStarted();
        dialogs->clear();
    }
    void cleanup() { dropTab(); }

    void flowKeysWriteBackOnlyWhileEditable_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<int>("stored"); // PhA_2 afterwards
        QTest::newRow("today") << 2 << false << 15;
        QTest::newRow("yesterday, locked") << 1 << false << 0;
        QTest::newRow("yesterday, past dates permitted") << 1 << true << 15;
    }
    void flowKeysWriteBackOnlyWhileEditable()
    {
        QFETCH(int, record);
        QFETCH(bool, permitted);
        QFETCH(int, stored);
        pastDates.setPermitted(permitted);
        clients->setRecNo(record);
        tab->TabSheetKlShow();
        typeIntoFlowCell(2, 1, "15");
        QCOMPARE(clients->state(), Table::State::Browse);
        QCOMPARE(storedFlow("PhA_2"), stored);
        // Another record and back: the grid shows what the record holds.
        clients->setRecNo(3 - record);
        clients->setRecNo(record);
        QCOMPARE(tab->flowGrid().cell(2, 1), stored ? QString::number(stored) : QString());
    }

    // The flow grid's current cell is sky blue while the record may change, grey while it is
    // locked, and follows a change of record or of the permission.
    void flowGridCurrentCellShowsWhetherTheRecordMayChange_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<bool>("editable");
        QTest::newRow("today") << 2 << false << true;
        QTest::newRow("yesterday, locked") << 1 << false << false;
        QTest::newRow("yesterday, past dates permitted") << 1 << true << true;
    }
    void flowGridCurrentCellShowsWhetherTheRecordMayChange()
    {
        QFETCH(int, record);
        QFETCH(bool, permitted);
        QFETCH(bool, editable);
        // From the other state first: the grid must follow, not keep what it had.
        FlowGridView* grid = tab->StringGrid1;
        pastDates.setPermitted(false);
        clients->setRecNo(editable ? 1 : 2);
        tab->TabSheetKlShow();
        QCOMPARE(grid->editable(), !editable);
        pastDates.setPermitted(permitted);
        clients->setRecNo(record);
        tab->TabSheetKlShow();
        QCOMPARE(grid->editable(), editable);
        const QModelIndex cell = grid->model()->index(1, 1);
        grid->setCurrentIndex(cell);
        const QImage image = grid->viewport()->grab().toImage();
        const QRect r = grid->visualRect(cell);
        QCOMPARE(
            image.pixelColor(r.left() + 2, r.top() + 2), editable ? DBGrid::SkyBlue : DBGrid::Gray);
    }

    void invalidFlowCellIsReportedAndNothingPosted()
    {
        clients->setRecNo(2);
        tab->TabSheetKlShow();
        typeIntoFlowCell(1, 1, "12");
        QCOMPARE(storedFlow("PhA_1"), 12);
        const int before = dialogs->messagesShown();
        typeIntoFlowCell(3, 1, "7 a");
        // Said once for the attempt; the cell stays open with the text to be put right.
        QCOMPARE(dialogs->messagesShown() - before, 1);
        QVERIFY2(dialogs->lastMessage().contains("«7 a» — не целое число"),
            qPrintable(dialogs->lastMessage()));
        QVERIFY(tab->StringGrid1->cellEditor());
        QCOMPARE(tab->StringGrid1->cellEditor()->text(), QString("7 a"));
        // Nothing waits in an open edit, nothing is stored.
        QCOMPARE(clients->state(), Table::State::Browse);
        QCOMPARE(storedFlow("PhA_3"), 0);
        QCOMPARE(storedFlow("PhA_1"), 12);
        // Trying again is said again.
        QTest::keyClick(tab->StringGrid1->cellEditor(), Qt::Key_Return);
        QCOMPARE(dialogs->messagesShown() - before, 2);
    }

    void storeRefusedQuestionedAndStored_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("said"); // the warning shown, if any
        QTest::addColumn<bool>("stored");
        QTest::newRow("locked: refused before any question")
            << 1 << true << true << "Запись для прошлых дат запрещена" << false;
        QTest::newRow("No") << 2 << true << false << "" << false;
        QTest::newRow("Yes") << 2 << true << true << "" << true;
        QTest::newRow("Yes, nothing measured")
            << 2 << false << true << "Нет данных для записи" << false;
    }
    void storeRefusedQuestionedAndStored()
    {
        QFETCH(int, record);
        QFETCH(bool, measured);
        QFETCH(bool, answer);
        QFETCH(QString, said);
        QFETCH(bool, stored);
        clients->setRecNo(record);
        tab->TabSheetKlShow();
        store->ChannelResistance = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
        store->ScopeWindow = 3;
        store->DevicePage = 1;
        if (measured)
            store->ChannelSeries[0].add(1, 2);
        const int messages = dialogs->messagesShown();
        const int asked = dialogs->asked();
        tab->StoreGraphsToClient();
        const bool refused = record == 1;
        QCOMPARE(dialogs->asked(), asked + (refused ? 0 : 1));
        if (!refused) {
            const QStringList lines = dialogs->pendingText().split(u'\n');
            QCOMPARE(lines.value(0),
                QString("Записать графики \"Терминала\" для клиента:  TODAY Lada ?"));
            // What would be stored, under the question: the stand is on page Tx.
            QVERIFY2(lines.value(2).startsWith(measured ? QString("Время реакции: 1 кривая, ")
                                                        : QString("Время реакции: нет данных")),
                qPrintable(lines.value(2)));
            QCOMPARE(dialogs->pendingCaption(), QString("Внимание!"));
            // Points that come while the question is open are stored too.
            if (measured)
                store->ChannelSeries[0].add(2, 3);
            dialogs->answer(answer);
        }
        QCOMPARE(dialogs->messagesShown() - messages, said.isEmpty() ? 0 : 1);
        if (!said.isEmpty())
            QCOMPARE(dialogs->lastMessage(), said);
        // Leaving the record never stores a half-done edit.
        clients->setRecNo(3 - record);
        clients->setRecNo(record);
        QCOMPARE(clients->FieldByName("DataTx1_X").asBytes().size(), stored ? 16 : 0);
        QCOMPARE(clients->FieldByName("Rx1").AsFloat(), stored ? 1.5 : 0.0);
        QCOMPARE(clients->FieldByName("TmGB").AsFloat(), stored ? 0.3 : 0.0);
    }

    void storingIntoAnEmptyTableSaysThereIsNoRecord()
    {
        while (clients->recordCount() > 0)
            clients->Delete();
        tab->TabSheetKlShow();
        const int asked = dialogs->asked();
        tab->StoreGraphsToClient();
        QCOMPARE(dialogs->asked(), asked);
        QVERIFY2(dialogs->lastMessage().startsWith(QString("Нет записи клиента")),
            qPrintable(dialogs->lastMessage()));
        QCOMPARE(clients->recordCount(), 0);
    }

    void newAndCopiedRecordsFollowTheRules()
    {
        clients->setRecNo(1); // yesterday: locked, yet it may be copied
        tab->TabSheetKlShow();
        QVERIFY(!recordEditable.KlEditable());
        QCOMPARE(tab->CopyRecord->text(), QString("Копировать запись:   OLD1"));
        tab->CopyRecord->trigger();
        QCOMPARE(clients->recordCount(), 3);
        QCOMPARE(clients->FieldByName("NrAvto").AsString(), QString("OLD1"));
        QVERIFY(recordEditable.KlEditable());
        QCOMPARE(tab->flowGrid().cell(1, 1), QString());

        tab->DBNavigator1->click(DBNavigator::Insert);
        QCOMPARE(clients->state(), Table::State::Insert);
        QCOMPARE(clients->FieldByName("NrAvto").AsString(), QString());
        QCOMPARE(DateTimeText::dayText(clients->FieldByName("Date").AsDateTime()),
            DateTimeText::dayText(QDateTime::currentDateTime()));
        clients->Cancel();

        // Ctrl+Delete and the navigator ask first, naming the record, with No as the default;
        // No keeps the record.
        clients->setRecNo(1);
        QTest::keyClick(tab->DBGridKl, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs->pendingText(), QString("Удалить запись клиента OLD1 Lada?"));
        QVERIFY(dialogs->pendingDefaultsToNo());
        dialogs->answer(false);
        tab->DBNavigator1->click(DBNavigator::Delete);
        QCOMPARE(dialogs->pendingText(), QString("Удалить запись клиента OLD1 Lada?"));
        QVERIFY(dialogs->pendingDefaultsToNo());
        dialogs->answer(false);
        QCOMPARE(clients->recordCount(), 3);
        QTest::keyClick(tab->DBGridKl, Qt::Key_Delete, Qt::ControlModifier);
        dialogs->answer(true);
        QCOMPARE(clients->recordCount(), 2);
    }

    void lockedRecordHasEveryColumnReadOnly_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("editable");
        QTest::newRow("today: Гос.номер") << 2 << 0 << true;
        QTest::newRow("today: Пробег") << 2 << 3 << true;
        QTest::newRow("today: Дата и время never") << 2 << 4 << false;
        QTest::newRow("yesterday: Гос.номер") << 1 << 0 << false;
    }
    void lockedRecordHasEveryColumnReadOnly()
    {
        QFETCH(int, record);
        QFETCH(int, column);
        QFETCH(bool, editable);
        clients->setRecNo(record);
        tab->TabSheetKlShow();
        const QModelIndex at = tab->DBGridKl->model()->index(record - 1, column);
        tab->DBGridKl->setCurrentIndex(at);
        static_cast<QAbstractItemView*>(tab->DBGridKl)->edit(at);
        QCOMPARE(tab->DBGridKl->findChild<QLineEdit*>() != nullptr, editable);
    }

    // Text from outside is data: stored and shown exactly as typed, whatever SQL it resembles.
    void hostileTextsAreStoredAsTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("plate") << "NrAvto"
                               << "O'Brien'); DROP TABLE ot_car;--";
        QTest::newRow("car") << "Car"
                             << "\"; DELETE FROM ot_klient; --";
        QTest::newRow("injector") << "Injector"
                                  << "Bosch & Co' OR '1'='1";
        QTest::newRow("comment") << "Comment"
                                 << "Robert'); DROP TABLE ot_klient;--\nline 2";
    }
    void hostileTextsAreStoredAsTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        clients->setRecNo(2);
        tab->TabSheetKlShow();
        clients->Edit();
        clients->FieldByName(field).setAsString(text);
        clients->Post();
        auto other = f->open("ot_klient.DB");
        other->setRecNo(2);
        QCOMPARE(other->FieldByName(field).AsString(), text);
        QCOMPARE(other->recordCount(), 2);
        auto cars = f->open("ot_car.DB");
        QVERIFY(cars->isActive());
        if (field == "NrAvto") {
            clients->setRecNo(1); // the caption follows a change of record
            clients->setRecNo(2);
            QCOMPARE(tab->DBGridKl->model()->index(1, 0).data().toString(), text);
            // The caption shows the plate as typed: '&' is no mnemonic.
            QCOMPARE(tab->CopyRecord->text(), "Копировать запись:   " + text);
        }
    }
};

QTEST_MAIN(ClientTabTest)
#include "tst_client_tab.moc"
