#include "ClientTab.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "EarlierVisits.h"
#include "EarlierVisitsDialog.h"
#include "Field.h"
#include "FlowGridView.h"
#include "MeasurementStore.h"
#include "PastDatePermission.h"
#include "RunUntil.h"
#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "TableModel.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace orvex;

// The search and the earlier visits on the client tab, offscreen over a real client table:
// every record operation works on the list the search left as on the whole list.
class ClientSearchTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;
    std::unique_ptr<Table> clients;
    std::unique_ptr<MeasurementStore> store;
    PastDatePermission pastDates;
    std::unique_ptr<test::ScriptedDialogs> dialogs;
    std::unique_ptr<ClientTab> tab;

    void addClient(const QString& plate, const QString& car, const QDateTime& date, int flow)
    {
        clients->Insert();
        clients->FieldByName("NrAvto").setAsString(plate);
        clients->FieldByName("Car").setAsString(car);
        clients->FieldByName("Injector").setAsString("Bosch");
        clients->FieldByName("Date").setAsDateTime(date);
        clients->FieldByName("PhA_1").setAsInteger(flow);
        clients->Post();
    }
    QString plate() { return clients->FieldByName("NrAvto").AsString(); }
    void type(const QString& text)
    {
        tab->FindFocus();
        // Key by key, as from the keyboard (QTest types ASCII only).
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(tab->EditFind, &press);
        }
    }
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(8, 0));

private slots:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        clients = f->open("ot_klient.DB");
        store = std::make_unique<MeasurementStore>();
        dialogs = std::make_unique<test::ScriptedDialogs>();
        tab = std::make_unique<ClientTab>(*clients, *store, pastDates, *dialogs);
        tab->resize(787, 550);
        tab->show();
        addClient("А123ВС77", "Lada Vesta", QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 101);
        addClient("К456МН99", "Kia Rio", QDateTime(QDate(2024, 4, 1), QTime(9, 0)), 102);
        addClient("a123bc77", "Lada Vesta", QDateTime(QDate(2024, 5, 1), QTime(9, 0)), 103);
        addClient("Е001ХТ50", "Форд Фокус", today, 104);
        addClient("A 123 BC 77", "Lada Vesta", today.addSecs(60), 105);
        tab->setStarted();
        clients->setRecNo(2);
    }
    void cleanup()
    {
        tab.reset();
        dialogs.reset();
        clients.reset();
        f.reset();
    }

    void visitWords_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("caption");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "Ранее: 1 визит";
        QTest::newRow("2") << 2 << "Ранее: 2 визита";
        QTest::newRow("4") << 4 << "Ранее: 4 визита";
        QTest::newRow("5") << 5 << "Ранее: 5 визитов";
        QTest::newRow("11") << 11 << "Ранее: 11 визитов";
        QTest::newRow("12") << 12 << "Ранее: 12 визитов";
        QTest::newRow("21") << 21 << "Ранее: 21 визит";
        QTest::newRow("22") << 22 << "Ранее: 22 визита";
        QTest::newRow("111") << 111 << "Ранее: 111 визитов";
        QTest::newRow("101") << 101 << "Ранее: 101 визит";
    }
    void visitWords()
    {
        QFETCH(int, count);
        QFETCH(QString, caption);
        QCOMPARE(EarlierVisits::caption(count), caption);
    }

    void typingFilters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("latin for cyrillic")
            << "a123bc" << QStringList {"А123ВС77", "a123bc77", "A 123 BC 77"};
        QTest::newRow("cyrillic lower, blanks") << "к 456" << QStringList {"К456МН99"};
        QTest::newRow("car") << "ФОРД" << QStringList {"Е001ХТ50"};
        QTest::newRow("nothing") << "zz" << QStringList {};
    }
    void typingFilters()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        type(typed);
        QCOMPARE(clients->recordCount(), int(listed.size()));
        QCOMPARE(tab->DBGridKl->model()->rowCount(), int(listed.size()));
        QStringList shown;
        for (int r = 0; r < tab->DBGridKl->model()->rowCount(); ++r)
            shown << tab->DBGridKl->model()->index(r, 0).data().toString();
        QCOMPARE(shown, listed);
        QCOMPARE(tab->LabelFound->text(), QStringLiteral("Найдено: %1 из 5").arg(listed.size()));
        // Enter keeps the filter; Escape returns to the whole list and the row before.
        QTest::keyClick(tab->EditFind, Qt::Key_Return);
        QCOMPARE(clients->recordCount(), int(listed.size()));
        if (!listed.isEmpty())
            clients->setRecNo(clients->recordCount());
        tab->FindFocus();
        QTest::keyClick(tab->EditFind, Qt::Key_Escape);
        QVERIFY(!clients->isFiltered());
        QVERIFY(tab->EditFind->text().isEmpty());
        QCOMPARE(clients->recNo(), 2);
        QCOMPARE(plate(), QString("К456МН99"));
        QCOMPARE(tab->LabelFound->text(), QString("Записей: 5"));
    }

    void datesNarrowAndEmptyingKeepsTheRow()
    {
        tab->DateFrom->setDate(QDate(2024, 4, 1));
        tab->DateTo->setDate(QDate(2024, 5, 1));
        QCOMPARE(clients->recordCount(), 2);
        type("lada");
        QCOMPARE(clients->recordCount(), 1);
        QCOMPARE(plate(), QString("a123bc77"));
        // Taking the words and dates away again leaves the operator on the record found.
        tab->EditFind->clear();
        tab->DateFrom->setDate(ClientTab::NoDate);
        tab->DateTo->setDate(ClientTab::NoDate);
        QVERIFY(!clients->isFiltered());
        QCOMPARE(plate(), QString("a123bc77"));
        QCOMPARE(clients->recNo(), 3);
    }

    void recordOperationsOnTheFilteredList()
    {
        type("a123");
        QCOMPARE(clients->recordCount(), 3);
        // The flow grid shows and writes the record current in the filtered list.
        clients->setRecNo(3);
        QCOMPARE(plate(), QString("A 123 BC 77"));
        QCOMPARE(tab->flowGrid().cell(1, 1), QString("105"));
        tab->StringGrid1->setFocus();
        tab->StringGrid1->setCurrentIndex(tab->StringGrid1->model()->index(1, 2));
        QTest::keyClick(tab->StringGrid1, Qt::Key_F2);
        auto* editor = tab->StringGrid1->findChild<QLineEdit*>();
        QVERIFY(editor);
        QTest::keyClicks(editor, "77");
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(clients->FieldByName("PhA_2").AsInteger(), 77);
        // Storing the terminal's graphs into it.
        store->ChannelResistance = {1.5f, 0, 0, 0, 0, 0};
        store->DevicePage = 1;
        store->ChannelSeries[0].add(1, 2);
        tab->StoreGraphsToClient();
        dialogs->answer(true);
        QCOMPARE(clients->FieldByName("Rx1").AsFloat(), 1.5);
        QCOMPARE(plate(), QString("A 123 BC 77"));
        // Copying it: the copy joins the filtered list and is current.
        tab->CopyRecordClick();
        QCOMPARE(clients->recordCount(), 4);
        QCOMPARE(clients->recNo(), 4);
        QCOMPARE(plate(), QString("A 123 BC 77"));
        QCOMPARE(clients->FieldByName("PhA_2").AsInteger(), 0);
        // A new record from the navigator joins it too.
        clients->Insert();
        clients->Post();
        QCOMPARE(clients->recordCount(), 5);
        QCOMPARE(clients->unfilteredCount(), 7);
        // Deleting from the filtered list.
        tab->DBNavigator1->setFocus();
        clients->setRecNo(1);
        QCOMPARE(plate(), QString("А123ВС77"));
        clients->Delete();
        QCOMPARE(clients->recordCount(), 4);
        QCOMPARE(clients->unfilteredCount(), 6);
        QCOMPARE(tab->LabelFound->text(), QString("Найдено: 4 из 6"));
        QTest::keyClick(tab->EditFind, Qt::Key_Escape);
        QCOMPARE(clients->recordCount(), 6);
        // Every change is stored, as a new look at the table shows.
        auto other = f->open("ot_klient.DB");
        QCOMPARE(other->recordCount(), 6);
        other->setRecNo(4);
        QCOMPARE(other->FieldByName("PhA_2").AsInteger(), 77);
        QCOMPARE(other->FieldByName("Rx1").AsFloat(), 1.5);
    }

    void earlierVisits()
    {
        clients->setRecNo(5); // A 123 BC 77, the third visit of that car
        // A server base's count comes once its keys, read aside, arrive: the move never waits.
        if (f->onServer())
            QVERIFY(test::runUntil([&] { return tab->ButtonEarlier->isVisible(); }, 10000));
        QVERIFY(tab->ButtonEarlier->isVisible());
        QCOMPARE(tab->ButtonEarlier->text(), QString("Ранее: 2 визита"));
        clients->setRecNo(2);
        QVERIFY(!tab->ButtonEarlier->isVisible());
        clients->setRecNo(5);
        // Looking for another car first: the earlier visit is not in the list.
        type("A 123");
        tab->DateFrom->setDate(QDate::currentDate());
        QCOMPARE(clients->recordCount(), 1);
        QTest::mouseClick(tab->ButtonEarlier, Qt::LeftButton);
        EarlierVisitsDialog* list = tab->earlierVisitsDialog();
        QVERIFY(list);
        QCOMPARE(list->list()->rowCount(), 2);
        QCOMPARE(list->list()->item(0, 0)->text(), QString("01.05.2024 09:00:00"));
        QCOMPARE(list->list()->item(1, 0)->text(), QString("01.03.2024 09:00:00"));
        QVERIFY(list->list()->item(0, 3)->text().startsWith("103"));
        list->pick(1);
        // The search gave way; the cursor is on that visit.
        QVERIFY(!clients->isFiltered());
        QVERIFY(tab->EditFind->text().isEmpty());
        QCOMPARE(clients->recNo(), 1);
        QCOMPARE(plate(), QString("А123ВС77"));
        QVERIFY(!tab->ButtonEarlier->isVisible());
    }
};

QTEST_MAIN(ClientSearchTest)
#include "tst_client_search.moc"
