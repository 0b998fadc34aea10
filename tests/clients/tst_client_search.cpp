/*
 * Drives the client tab's search box, date bounds, navigator, flow grid and earlier-visits dialog,
 * and checks the outcome in both the table and what the widgets show. Five records are built anew
 * for every test, three of them the same car with its plate spelled differently, so a search must
 * fold alphabets, case and blanks to list them together. The tests lean on the record numbers and
 * on the cursor starting at record 2. Local-base and server-base behaviour differ, so some tests
 * skip or wait depending on where the fixture's base lives.
 */
#include "ClientTabRig.h"
#include "RunUntil.h"
#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "clients/EarlierVisits.h"
#include "clients/PastDatePermission.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/EarlierVisitsDialog.h"
#include "clients/ui/FlowGridView.h"
#include "measure/MeasurementStore.h"
#include "store/ClientIndexBuild.h"
#include "store/Field.h"
#include "store/TableModel.h"
#include "store/TableSql.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace orvex;

// The search and the earlier visits on the client tab, offscreen over a real client table:
// every record operation works on the list the search left as on the whole list.
class ClientSearchTest : public ClientTabRig
{
    Q_OBJECT

    void addClient(const QString& plate, const QString& car, const QDateTime& date, int flow)
    {
        clients->Insert();
        clients->FieldByName("NrAvto").setAsString(plate);
        clients->FieldByName("Car").setAsString(car);
        // Every record gets the same injector, so a search word for it matches all five and
        // narrows nothing by itself.
        clients->FieldByName("Injector").setAsString("Bosch");
        clients->FieldByName("Date").setAsDateTime(date);
        // The flow value differs for each record, 101 to 105, so a test can tell from the flow
        // shown which record a view is really on.
        clients->FieldByName("PhA_1").setAsInteger(flow);
        clients->Post();
    }
    QString plate() { return clients->FieldByName("NrAvto").AsString(); }
    void type(const QString& text)
    {
        // The box is given the focus first, then each character goes to it as a key press that
        // carries only text. sendEvent() delivers synchronously, so callers check the list right
        // after this returns.
        tab->FindFocus();
        // Key by key, as from the keyboard (QTest types ASCII only).
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(tab->EditFind, &press);
        }
    }
    // Set once when the test object is made, so all tests share one value. Records 4 and 5 take
    // their dates from it, and a record of today may be edited without the permission for past
    // dates.
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(8, 0));

private slots:
    // Qt Test runs this before every test function and every data row, so no row sees the records
    // another one added or deleted.
    void init()
    {
        buildTab(550);
        // Records 1, 3 and 5 are one car: the plate in Cyrillic capitals, in Latin small letters
        // and in Latin capitals with blanks. Reordering or adding records here shifts the record
        // numbers and totals that the tests below spell out.
        addClient("А123ВС77", "Lada Vesta", QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 101);
        addClient("К456МН99", "Kia Rio", QDateTime(QDate(2024, 4, 1), QTime(9, 0)), 102);
        addClient("a123bc77", "Lada Vesta", QDateTime(QDate(2024, 5, 1), QTime(9, 0)), 103);
        addClient("Е001ХТ50", "Форд Фокус", today, 104);
        addClient("A 123 BC 77", "Lada Vesta", today.addSecs(60), 105);
        tab->setStarted();
        // The row that Escape must come back to in typingFilters(). It is neither the first nor
        // the last, so landing on either end by default would be noticed.
        clients->setRecNo(2);
    }
    void cleanup() { dropTab(); }

    // The Russian noun follows the last digit, except that numbers ending in 11 or 12 take the
    // form for many: 21 gives "визит" and 22 "визита", but 11, 12 and 111 give "визитов". No
    // visits give an empty caption.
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
        // The Latin letters typed must match the Cyrillic look-alikes of record 1 and skip the
        // blanks of record 5.
        QTest::newRow("latin for cyrillic")
            << "a123bc" << QStringList {"А123ВС77", "a123bc77", "A 123 BC 77"};
        QTest::newRow("cyrillic lower, blanks") << "к 456" << QStringList {"К456МН99"};
        QTest::newRow("car") << "ФОРД" << QStringList {"Е001ХТ50"};
        QTest::newRow("nothing") << "zz" << QStringList {};
        const QStringList a123 {"А123ВС77", "a123bc77", "A 123 BC 77"};
        // Read by key position: f, d and c on QWERTY are а, в and с on ЙЦУКЕН, so "f123dc" means
        // "а123вс". The next row goes the other way, where ф, и and с sit on the keys a, b and c.
        QTest::newRow("plate on QWERTY, meant on ЙЦУКЕН") << "f123dc" << a123;
        QTest::newRow("plate on ЙЦУКЕН, meant on QWERTY") << "ф123ис" << a123;
        QTest::newRow("plate half on each layout") << "f123вс" << a123;
        // The keys a, j, h, l carry ф, о, р, д, which makes "форд". In the next row д, ф, в, ф sit
        // on l, a, d, a and make "lada", and the three Ladas are the same records as the a123
        // list.
        QTest::newRow("car on QWERTY") << "ajhl" << QStringList {"Е001ХТ50"};
        QTest::newRow("car on ЙЦУКЕН") << "дфвф" << a123;
        // "ищыср" lies on the keys of "bosch". All five records have that injector, so a single
        // record is listed only if both words must match.
        QTest::newRow("car and injector, one on each layout")
            << "kia ищыср" << QStringList {"К456МН99"};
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
        // Compares the order as well as the content: the filtered list keeps the order of the
        // table.
        QCOMPARE(shown, listed);
        QCOMPARE(tab->LabelFound->text(), QStringLiteral("Найдено: %1 из 5").arg(listed.size()));
        // Enter keeps the filter; Escape returns to the whole list and the row before.
        QTest::keyClick(tab->EditFind, Qt::Key_Return);
        QCOMPARE(clients->recordCount(), int(listed.size()));
        // Moves off the row the search chose, so that the return to record 2 below is the work of
        // Escape. An empty list has no row to move to.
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

    // A base of an earlier version, without the search's index: it is made aside while the
    // tab is up, the search says it is not ready and filters nothing meanwhile, then finds
    // what was typed once the index is there.
    void anOlderBaseSearchesOnceItsIndexIsMade()
    {
        if (f->onServer())
            QSKIP("a server base keeps no index table of the search");
        {
            // The inner block ends the query object before the table is closed and opened again.
            QSqlQuery q(f->session.database());
            for (const char* name :
                {"ot_klient_find_insert", "ot_klient_find_update", "ot_klient_find_delete"})
                QVERIFY(q.exec(QStringLiteral("DROP TRIGGER ")
                    + TableSql(*clients).name(QLatin1String(name))));
            QVERIFY(q.exec(QStringLiteral("DROP TABLE ")
                + TableSql(*clients).name(QStringLiteral("ot_klient_find"))));
        }
        // Reopened after the drop, so that the search starts from a base that lacks the index, as
        // ready() confirms below.
        clients->Close();
        clients->Open();
        clients->setRecNo(2);
        // The spy is set before the build starts, otherwise an early signal could be missed and
        // the wait below would run out.
        QSignalSpy ready(find.get(), &ClientFind::indexReady);
        ClientIndexBuild build(clients->filePath());
        QVERIFY(!find->ready());
        type("a123bc");
        QCOMPARE(tab->LabelFound->text(), QStringLiteral("Поиск готовится…"));
        QCOMPARE(tab->EditFind->placeholderText(), QStringLiteral("Поиск готовится…"));
        QVERIFY(!clients->isFiltered());
        QCOMPARE(find->earlierVisitCount(), 0);
        // Runs the event loop for up to 20 seconds. Nothing is typed again afterwards: the three
        // records below come from the text entered while the index was still missing.
        QVERIFY(ready.wait(20000));
        QVERIFY(find->ready());
        QVERIFY(find->hasIndex());
        QCOMPARE(clients->recordCount(), 3);
        QCOMPARE(tab->LabelFound->text(), QStringLiteral("Найдено: 3 из 5"));
        // The "not ready" text begins with the same six characters, so this check alone would pass
        // too early; the one below it rules that text out.
        QCOMPARE(tab->EditFind->placeholderText().left(6), QStringLiteral("Поиск "));
        QVERIFY(tab->EditFind->placeholderText() != QStringLiteral("Поиск готовится…"));
    }

    // The byte that ends a key in memory can only be pasted; it finds nothing.
    void pastedKeyEndFindsNothing_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("alone") << QStringLiteral("\x01");
        QTest::newRow("after a plate's end") << QStringLiteral("7\x01");
        // A hex escape takes in every hex digit that follows it. К here and the s in "sta" are not
        // hex digits, so the escape ends where it should; a letter from a to f in that place would
        // change the character.
        QTest::newRow("before a plate's start") << QStringLiteral("\x01К");
        QTest::newRow("after a car's end") << QStringLiteral("Rio\x01");
        QTest::newRow("inside a word") << QStringLiteral("Ve\x01sta");
    }
    void pastedKeyEndFindsNothing()
    {
        QFETCH(QString, pasted);
        tab->FindFocus();
        // insert() puts the text in at once, as a paste does, without key presses.
        tab->EditFind->insert(pasted);
        QCOMPARE(clients->recordCount(), 0);
        QCOMPARE(tab->DBGridKl->model()->rowCount(), 0);
        QCOMPARE(tab->LabelFound->text(), QString("Найдено: 0 из 5"));
    }

    // The counter and the navigator follow each record stored, dropped and deleted here, in the
    // whole list and in a searched one.
    void countAndNavigatorFollowEveryChange_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("counted");
        QTest::addColumn<bool>("forward"); // ▶ and ▶| enabled after it
        QTest::newRow("new record") << ""
                                    << "insert"
                                    << "Записей: 6" << false;
        // The new record's plate is left blank and does not match "a123", yet it counts as found:
        // three matches and the new one make 4 of 6.
        QTest::newRow("new record in a search") << "a123"
                                                << "insert"
                                                << "Найдено: 4 из 6" << false;
        QTest::newRow("copy of a record") << ""
                                          << "copy"
                                          << "Записей: 6" << false;
        QTest::newRow("new record dropped") << ""
                                            << "cancel"
                                            << "Записей: 5" << true;
        QTest::newRow("record deleted") << ""
                                        << "delete"
                                        << "Записей: 4" << true;
        QTest::newRow("record deleted in a search") << "a123"
                                                    << "delete"
                                                    << "Найдено: 2 из 4" << true;
    }
    void countAndNavigatorFollowEveryChange()
    {
        QFETCH(QString, search);
        QFETCH(QString, action);
        QFETCH(QString, counted);
        QFETCH(bool, forward);
        if (!search.isEmpty())
            type(search);
        // Starting on the first row makes the forward buttons telling. A new or copied record
        // becomes the last one and turns them off, while a cancel or a delete leaves rows ahead.
        clients->First();
        auto* nav = tab->DBNavigator1;
        if (action == "insert" || action == "cancel") {
            nav->click(DBNavigator::Insert);
            nav->click(action == "insert" ? DBNavigator::Post : DBNavigator::Cancel);
        } else if (action == "copy") {
            tab->CopyRecordClick();
        } else {
            nav->click(DBNavigator::Delete);
            // The navigator's delete only asks; the record goes once the question is answered with
            // yes.
            dialogs->answer(true);
        }
        QCOMPARE(tab->LabelFound->text(), counted);
        QCOMPARE(nav->button(DBNavigator::Next)->isEnabled(), forward);
        QCOMPARE(nav->button(DBNavigator::Last)->isEnabled(), forward);
        QCOMPARE(nav->button(DBNavigator::Prior)->isEnabled(), clients->recNo() > 1);
    }

    // Another station's posts, changes and deletes reach the counter, the navigator and a
    // searched list at once, without a keystroke here.
    void otherStationsReachTheCountAndTheList()
    {
        if (!f->onServer())
            QSKIP("other stations share a server base");
        // A second session plays the other station. The table opened in it is declared later and
        // is therefore destroyed first, while its session still exists.
        Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto there = f->openIn(otherSession, "ot_klient.DB");
        auto* nav = tab->DBNavigator1;
        // On the last of five records Next is off. When the sixth arrives the cursor stays at 5,
        // and Next must turn on by itself.
        clients->setRecNo(5);
        QVERIFY(!nav->button(DBNavigator::Next)->isEnabled());
        const auto add = [&](const QString& plate) {
            there->Insert();
            there->FieldByName("NrAvto").setAsString(plate);
            there->FieldByName("Date").setAsDateTime(today);
            there->Post();
            return there->rowId();
        };
        add("Т321ТТ11");
        // News from the other session arrives through the event loop, so the checks retry until it
        // is in; a plain comparison could run too early.
        QTRY_COMPARE(tab->LabelFound->text(), QString("Записей: 6"));
        QCOMPARE(clients->recNo(), 5);
        QVERIFY(nav->button(DBNavigator::Next)->isEnabled());
        QVERIFY(nav->button(DBNavigator::Last)->isEnabled());

        type("a123");
        QCOMPARE(tab->LabelFound->text(), QString("Найдено: 3 из 6"));
        clients->setRecNo(2);
        // The row id is kept because the record number will change: the current record is second
        // now and becomes first once the one above it is deleted.
        const qint64 current = clients->rowId();
        const auto shown = [&] {
            QStringList out;
            for (int r = 0; r < tab->DBGridKl->model()->rowCount(); ++r)
                out << tab->DBGridKl->model()->index(r, 0).data().toString();
            return out;
        };
        // A new visit of a car found: listed.
        const qint64 added = add("а123вс77");
        QTRY_COMPARE(tab->LabelFound->text(), QString("Найдено: 4 из 7"));
        QCOMPARE(shown(), QStringList({"А123ВС77", "a123bc77", "A 123 BC 77", "а123вс77"}));
        // A listed record given another plate there: gone from the list.
        QVERIFY(there->locate(added));
        there->Edit();
        there->FieldByName("NrAvto").setAsString("М555ММ55");
        there->Post();
        // Only the found count falls. The record still exists with its new plate, so the total
        // stays at 7 until the delete below.
        QTRY_COMPARE(tab->LabelFound->text(), QString("Найдено: 3 из 7"));
        // A listed record deleted there.
        there->First();
        QCOMPARE(there->FieldByName("NrAvto").AsString(), QString("А123ВС77"));
        there->Delete();
        QTRY_COMPARE(tab->LabelFound->text(), QString("Найдено: 2 из 6"));
        QCOMPARE(shown(), QStringList({"a123bc77", "A 123 BC 77"}));
        // The record the operator stood on stays current all along.
        QCOMPARE(clients->rowId(), current);
        // Grid rows count from 0 and record numbers from 1.
        QCOMPARE(tab->DBGridKl->currentIndex().row(), clients->recNo() - 1);
        QCOMPARE(nav->button(DBNavigator::Next)->isEnabled(), clients->recNo() < 2);
    }

    void datesNarrowAndEmptyingKeepsTheRow()
    {
        // Both bounds are inclusive, and the upper one covers its whole day: the visit of 1 May at
        // 09:00 is still listed. That leaves records 2 and 3, and "lada" keeps only record 3.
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
        // cell() takes column then row, while the model's index() below takes row then column, so
        // index(1, 2) is the cell of PhA_2.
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
        // At least one measured point is needed, or the tab reports that there is no data and
        // stores nothing even after a yes.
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
        // A copy keeps the plate but not the flows: the 77 just typed stays with the original.
        QCOMPARE(clients->FieldByName("PhA_2").AsInteger(), 0);
        // A new record from the navigator joins it too.
        clients->Insert();
        clients->Post();
        QCOMPARE(clients->recordCount(), 5);
        // The five from init(), the copy and the blank record make 7 in the whole table, of which
        // 5 are listed.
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
        // The edited record was number 5; deleting record 1 moved it up to 4.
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
        // That car came only once, so the button must hide, and show again on the return to record
        // 5.
        clients->setRecNo(2);
        QVERIFY(!tab->ButtonEarlier->isVisible());
        clients->setRecNo(5);
        // Looking for another car first: the earlier visit is not in the list.
        type("A 123");
        // Today's bound hides the visits of March and May, yet the dialog must still list both: it
        // does not depend on the filter.
        tab->DateFrom->setDate(QDate::currentDate());
        QCOMPARE(clients->recordCount(), 1);
        QTest::mouseClick(tab->ButtonEarlier, Qt::LeftButton);
        EarlierVisitsDialog* list = tab->earlierVisitsDialog();
        QVERIFY(list);
        QCOMPARE(list->list()->rowCount(), 2);
        // The newest visit comes first: row 0 is record 3 with flow 103, row 1 is record 1.
        QCOMPARE(list->list()->item(0, 0)->text(), QString("01.05.2024 09:00:00"));
        QCOMPARE(list->list()->item(1, 0)->text(), QString("01.03.2024 09:00:00"));
        QVERIFY(list->list()->item(0, 3)->text().startsWith("103"));
        list->pick(1);
        // The search gave way; the cursor is on that visit.
        QVERIFY(!clients->isFiltered());
        QVERIFY(tab->EditFind->text().isEmpty());
        QCOMPARE(clients->recNo(), 1);
        QCOMPARE(plate(), QString("А123ВС77"));
        // The visit picked is the car's first, so it has no earlier ones to offer.
        QVERIFY(!tab->ButtonEarlier->isVisible());
    }
};

// Supplies main(). The .moc file has to be included after it because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_MAIN(ClientSearchTest)
#include "tst_client_search.moc"
