/*
 * Drives LookupMenus over tables from a StoreFixture and checks what ends up in the tables, the
 * menus and the memo. The test class is itself the LookupTarget, so two plain flags decide which
 * record a pick goes to and whether the client is locked. init() fills the tables, hands tables,
 * menus, memo and scripted dialogs to LookupMenus and builds the menus; a test then moves the
 * shared clients table to a record and picks an item, posts a change or asks for a deletion.
 * Stored results are read through a second table object, so a change left unposted in the first
 * one does not pass.
 */
#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "clients/ui/LookupMenus.h"
#include "records/Lookups.h"
#include "store/Field.h"
#include "widgets/DBMemo.h"
#include "widgets/OrvexApplication.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <memory>

using namespace orvex;

// The lookup menus over real tables, offscreen: what a pick, a stored record, a memo selection
// and a delete request do to the tables and to the menus.
class LookupMenusTest : public QObject, public LookupTarget
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;
    // etalons stays null unless a test opens it; init() opens the other four.
    std::unique_ptr<Table> inj, cars, comments, clients, etalons;
    std::unique_ptr<QMenu> menuInj, menuCar, menuComment;
    std::unique_ptr<DBMemo> memo;
    std::unique_ptr<test::ScriptedDialogs> dialogs;
    std::unique_ptr<LookupMenus> lookups;
    // Both flags are read through the overrides below, so a test can flip them after LookupMenus
    // is built and the next pick follows the new value.
    bool etalonTab = false;
    bool editable = true;

    bool etalonTabActive() const override { return etalonTab; }
    bool clientRecordEditable() const override { return editable; }

    // Sets one field and posts; the other fields stay as Insert() leaves them.
    static void add(Table& t, const QString& field, const QString& value)
    {
        t.Insert();
        t.FieldByName(field).setAsString(value);
        t.Post();
    }
    // Collects the values behind the items and not their texts, because a caption doubles each
    // ampersand: "Rolls & Royce" is shown from the text "Rolls && Royce".
    static QStringList values(const QMenu* menu)
    {
        QStringList v;
        for (const QAction* item : menu->actions())
            v << LookupMenus::itemValue(item);
        return v;
    }
    // The current client as stored, read through another connection.
    QString storedClient(const QString& field)
    {
        // The second table object has its own position, so it is moved to the record number the
        // shared table stands on. Set the record in the test before calling this.
        const int at = clients->recNo();
        auto other = f->open("ot_klient.DB");
        other->setRecNo(at);
        return other->FieldByName(field).AsString();
    }
    // Goes through the table and not through the memo; selectInMemo() relies on the memo showing
    // the field's new text after the post.
    void setClientComment(const QString& text)
    {
        clients->Edit();
        clients->FieldByName("Comment").setAsString(text);
        clients->Post();
    }
    // Leaves the text selected in the memo of the current client. A failed comparison at the end
    // returns only from this helper, so the calling test runs on, though it is marked as failed.
    void selectInMemo(const QString& text)
    {
        setClientComment("до " + text + " после");
        QTextCursor c = memo->textCursor();
        // "до " takes three characters, so the selection starts at 3; "грязь" runs from 3 to 8. An
        // empty text leaves a cursor without a selection.
        c.setPosition(3);
        c.setPosition(3 + int(text.size()), QTextCursor::KeepAnchor);
        memo->setTextCursor(c);
        // selectedText() gives U+2029 for a line break, so a text containing "\n" would not
        // compare equal here.
        QCOMPARE(memo->textCursor().selectedText(), text);
    }

private slots:

    // Runs before each test function and again for each data row, so no row sees what another one
    // stored.
    void init()
    {
        // The class object lives through the whole run, so flags changed by an earlier test have
        // to be set back.
        etalonTab = false;
        editable = true;
        f = std::make_unique<StoreFixture>();
        inj = f->open("ot_inj.DB");
        cars = f->open("ot_car.DB");
        comments = f->open("ot_comment.DB");
        clients = f->open("ot_klient.DB");
        for (const char* v : {"Bosch 0280", "Denso 23250"})
            add(*inj, "Injector", v);
        // The exact counts in the tests start from these rows: two injectors, three cars, two
        // comments. One car has an ampersand for the caption test.
        for (const char* v : {"BMW", "Lada", "Rolls & Royce"})
            add(*cars, "Car", v);
        for (const char* v : {"грязь", "замена уплотнений"})
            add(*comments, "Comment", QString::fromUtf8(v));
        // Record 1 is A001AA and record 2 is B002BB. Car and injector are the same in both, so the
        // plate tells which record was written.
        for (const char* plate : {"A001AA", "B002BB"}) {
            clients->Insert();
            clients->FieldByName("NrAvto").setAsString(plate);
            clients->FieldByName("Car").setAsString("Lada");
            clients->FieldByName("Injector").setAsString("Bosch 0280");
            clients->Post();
        }
        menuInj = std::make_unique<QMenu>();
        menuCar = std::make_unique<QMenu>();
        menuComment = std::make_unique<QMenu>();
        memo = std::make_unique<DBMemo>(*clients, "Comment");
        memo->setPopupMenu(menuComment.get());
        dialogs = std::make_unique<test::ScriptedDialogs>();
        lookups = std::make_unique<LookupMenus>(LookupTables {*inj, *cars, *comments, *clients},
            LookupMenuSet {menuInj.get(), menuCar.get(), menuComment.get(), memo.get()}, *this,
            *dialogs);
        // Comes after the two clients are stored, so that growth in the lists can come only from
        // what a test posts itself.
        lookups->growFrom(*clients);
        lookups->BuildMenus();
    }

    // Also runs after a test that stopped at a failed check, so it can't count on the test having
    // released anything.
    void cleanup()
    {
        // LookupMenus was built on the dialogs, the menus, the memo and the tables, so it goes
        // before them. The memo is bound to the clients table and has to go before that too.
        lookups.reset();
        dialogs.reset();
        memo.reset();
        menuInj.reset();
        menuCar.reset();
        menuComment.reset();
        // Loops over the addresses of the owners, not of the tables, so each member ends up null.
        // Resetting etalons when no test opened it does nothing.
        for (auto* t : {&etalons, &clients, &comments, &cars, &inj})
            t->reset();
        // One session at a time: the next test's fixture opens its own.
        f.reset();
    }

    void menusListTheTablesInOrder()
    {
        // init() already inserts in this order; that a build sorts by key shows in
        // growthAppendsAtTheEndUntilTheNextBuild(), where a later row comes out first.
        QCOMPARE(values(menuInj.get()), QStringList({"Bosch 0280", "Denso 23250"}));
        QCOMPARE(values(menuCar.get()), QStringList({"BMW", "Lada", "Rolls & Royce"}));
        QCOMPARE(values(menuComment.get()), QStringList({"грязь", "замена уплотнений"}));
        // A rebuild replaces the items, it does not add to them.
        lookups->BuildCarMenu();
        QCOMPARE(menuCar->actions().size(), 3);
    }

    // In a menu text a single & marks the next letter as a shortcut and is not drawn, so each one
    // in the value must appear twice in the caption: "A&&B" with two becomes four.
    void captionsShowTheValueAndAPickWritesIt_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("caption");
        QTest::newRow("ampersand") << "Rolls & Royce"
                                   << "Rolls && Royce";
        QTest::newRow("mnemonic-like") << "&Audi"
                                       << "&&Audi";
        QTest::newRow("double") << "A&&B"
                                << "A&&&&B";
        // The blank must survive both in the caption and in the stored client; an item is not
        // trimmed on its way to the record.
        QTest::newRow("leading blank") << " Niva"
                                       << " Niva";
    }
    void captionsShowTheValueAndAPickWritesIt()
    {
        QFETCH(QString, value);
        QFETCH(QString, caption);
        // "Rolls & Royce" is in the table already, so nothing is added for that row; the other
        // values are new and show up through the rebuild.
        Lookups::addIfNew(*cars, "Car", value);
        lookups->BuildCarMenu();
        QAction* item = nullptr;
        for (QAction* a : menuCar->actions())
            if (LookupMenus::itemValue(a) == value)
                item = a;
        QVERIFY(item);
        QCOMPARE(item->text(), caption);
        QCOMPARE(menuCar->property("_kde_no_accelerators").toBool(), true);
        // The second client is chosen so that a write to the first record would be noticed by the
        // plate check below.
        clients->setRecNo(2);
        item->trigger();
        // The pick has posted its own edit. A table still in Edit would leave the value unstored.
        QCOMPARE(clients->state(), Table::State::Browse);
        QCOMPARE(storedClient("Car"), value);
        QCOMPARE(storedClient("NrAvto"), "B002BB");
    }

    void injectorPickWritesTheClient()
    {
        clients->setRecNo(1);
        QVERIFY(LookupMenus::pick(menuInj.get(), "Denso 23250"));
        QCOMPARE(storedClient("Injector"), "Denso 23250");
        // An injector pick writes its one field and leaves the car alone.
        QCOMPARE(storedClient("Car"), "Lada");
    }

    void pickOnALockedRecordDoesNothing_data()
    {
        QTest::addColumn<bool>("injector");
        QTest::newRow("injector") << true;
        QTest::newRow("car") << false;
    }
    void pickOnALockedRecordDoesNothing()
    {
        QFETCH(bool, injector);
        editable = false;
        clients->setRecNo(1);
        // pick() returns true here although nothing gets written: the result says that the item
        // was found, not that the record took the value.
        QVERIFY(injector ? LookupMenus::pick(menuInj.get(), "Denso 23250")
                         : LookupMenus::pick(menuCar.get(), "BMW"));
        // A refused pick must not leave an edit open on the client.
        QCOMPARE(clients->state(), Table::State::Browse);
        QCOMPARE(storedClient("Injector"), "Bosch 0280");
        QCOMPARE(storedClient("Car"), "Lada");
    }

    void pickOnTheEtalonTabWritesTheEtalon()
    {
        etalons = f->open("ot_etalon.db");
        // Two etalons, so that a write to the wrong one can be told: the first is made current and
        // should change, the second should stay "Kia".
        for (const char* c : {"Opel", "Kia"}) {
            etalons->Insert();
            etalons->FieldByName("Car").setAsString(c);
            etalons->Post();
        }
        etalons->setRecNo(1);
        lookups->setEtalonTable(etalons.get());
        etalonTab = true;
        // The client record is locked: the etalon is written all the same.
        editable = false;
        // Car and injector are picked one after the other into the same etalon; the second pick
        // must not undo the first.
        QVERIFY(LookupMenus::pick(menuCar.get(), "BMW"));
        QVERIFY(LookupMenus::pick(menuInj.get(), "Denso 23250"));
        auto stored = f->open("ot_etalon.db");
        stored->setRecNo(1);
        QCOMPARE(stored->FieldByName("Car").AsString(), "BMW");
        QCOMPARE(stored->FieldByName("Injector").AsString(), "Denso 23250");
        stored->setRecNo(2);
        QCOMPARE(stored->FieldByName("Car").AsString(), "Kia");
        // The current client still has the values from init(), so the picks went to the etalon
        // instead of to both tables.
        QCOMPARE(storedClient("Car"), "Lada");
        QCOMPARE(storedClient("Injector"), "Bosch 0280");
        // Off the etalon tab the client gets it again.
        etalonTab = false;
        // Needed for the last pick: with the client still locked it would do nothing, as
        // pickOnALockedRecordDoesNothing() shows.
        editable = true;
        QVERIFY(LookupMenus::pick(menuCar.get(), "BMW"));
        QCOMPARE(storedClient("Car"), "BMW");
        etalons.reset();
    }

    // A comment pick appends to the client record, locked or not; on the etalon tab, where the
    // list is the etalon memo's menu, to the etalon's comment.
    void commentPickAppendsToTheShownRecord_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("onEtalonTab");
        QTest::newRow("editable") << false << false;
        QTest::newRow("locked") << true << false;
        QTest::newRow("etalon tab") << false << true;
    }
    void commentPickAppendsToTheShownRecord()
    {
        QFETCH(bool, locked);
        QFETCH(bool, onEtalonTab);
        etalons = f->open("ot_etalon.db");
        // The etalon has a comment of its own, which shows that a pick adds to the text and does
        // not replace it.
        add(*etalons, "Comment", "эталон");
        lookups->setEtalonTable(etalons.get());
        clients->setRecNo(2);
        setClientComment("течь");
        editable = !locked;
        etalonTab = onEtalonTab;
        // Two picks in a row, each adding a blank and its value: "течь" becomes "течь грязь", then
        // "течь грязь замена уплотнений". The lock does not stop this, unlike a car or injector
        // pick.
        QVERIFY(LookupMenus::pick(menuComment.get(), "грязь"));
        QVERIFY(LookupMenus::pick(menuComment.get(), "замена уплотнений"));
        const QString client = onEtalonTab ? "течь" : "течь грязь замена уплотнений";
        const QString etalon = onEtalonTab ? "эталон грязь замена уплотнений" : "эталон";
        QCOMPARE(storedClient("Comment"), client);
        // The memo has to show the text just stored, and the old text when the pick went to the
        // etalon.
        QCOMPARE(memo->toPlainText(), client);
        QCOMPARE(f->open("ot_etalon.db")->FieldByName("Comment").AsString(), etalon);
        etalons.reset();
    }

    void commentPickIntoAnEmptyComment()
    {
        clients->setRecNo(1);
        QVERIFY(LookupMenus::pick(menuComment.get(), "грязь"));
        // The separating blank is put in even when there is nothing before it, so the stored
        // comment starts with one.
        QCOMPARE(storedClient("Comment"), " грязь");
    }

    // Posting a client adds its new car and injector to the lookup tables and to the open menus
    // without a rebuild.
    void growthAppendsAtTheEndUntilTheNextBuild()
    {
        clients->setRecNo(1);
        clients->Edit();
        // The blanks around the value are dropped for the list: "  Audi A4 " becomes the item
        // "Audi A4".
        clients->FieldByName("Car").setAsString("  Audi A4 ");
        clients->FieldByName("Injector").setAsString(" Delphi 28");
        clients->Post();
        // By key "Audi A4" would be first; it stands last because growth appends instead of
        // building the menu again.
        QCOMPARE(values(menuCar.get()), QStringList({"BMW", "Lada", "Rolls & Royce", "Audi A4"}));
        QCOMPARE(values(menuInj.get()), QStringList({"Bosch 0280", "Denso 23250", "Delphi 28"}));
        QVERIFY(f->open("ot_car.DB")->FindKey("Audi A4"));
        // The appended item is a pick like the others.
        clients->setRecNo(2);
        QVERIFY(LookupMenus::pick(menuCar.get(), "Audi A4"));
        QCOMPARE(storedClient("Car"), "Audi A4");
        // Storing the same values again adds nothing.
        QCOMPARE(menuCar->actions().size(), 4);
        // A build reads the table in key order, so the appended item moves from the end to the
        // front.
        lookups->BuildCarMenu();
        QCOMPARE(values(menuCar.get()), QStringList({"Audi A4", "BMW", "Lada", "Rolls & Royce"}));
    }

    // Another copy on the base stores the same car and comment first: no "UNIQUE constraint
    // failed", one row each, and each menu gets the item once.
    void valueAnotherWriterStoredMeanwhile()
    {
        auto otherCars = f->open("ot_car.DB");
        // The row is now in the table but not in the menu built by init(). A check of the menu
        // alone would take the car for new and insert the key twice.
        add(*otherCars, "Car", "Audi A4");
        auto otherComments = f->open("ot_comment.DB");
        add(*otherComments, "Comment", QStringLiteral("течь по уплотнению"));
        // Taken as a base, so that only messages shown from here on count.
        const int shown = dialogs->messagesShown();
        // The first client meets a value that the table has and the menu lacks; the second meets
        // one that both have. Either way the item must be there once.
        for (int i = 1; i <= 2; ++i) {
            clients->setRecNo(i);
            clients->Edit();
            clients->FieldByName("Car").setAsString("Audi A4");
            clients->Post();
        }
        QCOMPARE(values(menuCar.get()), QStringList({"BMW", "Lada", "Rolls & Royce", "Audi A4"}));
        QCOMPARE(f->open("ot_car.DB")->recordCount(), 4);
        // The same two cases for comments, this time through the add command. selectInMemo()
        // stores the comment again, which restores the selection for the second round.
        for (int i = 0; i < 2; ++i) {
            selectInMemo(QStringLiteral("течь по уплотнению"));
            lookups->AddToBaseCommentClick();
        }
        QCOMPARE(values(menuComment.get()),
            QStringList({"грязь", "замена уплотнений", "течь по уплотнению"}));
        QCOMPARE(f->open("ot_comment.DB")->recordCount(), 3);
        QCOMPARE(dialogs->messagesShown() - shown, 0);
    }

    // Growth needs three characters after trimming. "  VW  " has six as typed but two that count,
    // so neither the menu nor the table takes it.
    void shortValuesDoNotGrow_data()
    {
        QTest::addColumn<QString>("car");
        QTest::newRow("two letters") << "VW";
        QTest::newRow("two letters in blanks") << "  VW  ";
        QTest::newRow("blank") << "   ";
    }
    void shortValuesDoNotGrow()
    {
        QFETCH(QString, car);
        clients->setRecNo(1);
        clients->Edit();
        clients->FieldByName("Car").setAsString(car);
        clients->Post();
        QCOMPARE(menuCar->actions().size(), 3);
        QCOMPARE(f->open("ot_car.DB")->recordCount(), 3);
    }

    // Asking for a deletion arms a mode; the next pick names the entry, and only a yes to the
    // question removes it.
    void deleteRequest_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void deleteRequest()
    {
        QFETCH(bool, yes);
        // Gives the test an entry to delete that neither client uses; the menu has four items
        // after the rebuild.
        add(*cars, "Car", "Audi A4");
        lookups->BuildCarMenu();
        clients->setRecNo(1);
        lookups->DeleteRecordClick(2, QPoint(10, 10));
        QVERIFY(lookups->LookupDeleteMode);
        QVERIFY(menuCar->isVisible());
        // The list says what a pick does now; the title is no entry.
        QCOMPARE(menuCar->actions().value(0)->text(),
            QString("Удаление из базы «Автомобиль»: выберите запись"));
        // As a separator the title can't be picked. It is there while the armed menu is open and
        // must be gone once the menu hides.
        QVERIFY(menuCar->actions().value(0)->isSeparator());
        menuCar->hide();
        QVERIFY(!values(menuCar.get()).contains("Удаление из базы «Автомобиль»: выберите запись"));
        // The menu is already hidden, but the mode is still on, so this pick asks for a deletion
        // instead of writing the client.
        QVERIFY(LookupMenus::pick(menuCar.get(), "Audi A4"));
        QCOMPARE(dialogs->pendingText(), "Удалить запись \"Audi A4\"");
        QCOMPARE(dialogs->pendingCaption(), "Внимание!");
        QVERIFY(dialogs->pendingDefaultsToNo());
        // The request is answered by the pick: the mode is off while the question is open.
        QVERIFY(!lookups->LookupDeleteMode);
        // The question stays open until the script answers it, so the checks above see the state
        // in between and those below the outcome.
        dialogs->answer(yes);
        QVERIFY(!dialogs->pending());
        QCOMPARE(f->open("ot_car.DB")->FindKey("Audi A4"), !yes);
        QCOMPARE(values(menuCar.get()).contains("Audi A4"), !yes);
        // Three cars from init() plus "Audi A4" make four after a no. The title is not among them,
        // or the count would be five.
        QCOMPARE(menuCar->actions().size(), yes ? 3 : 4);
        // The pick was no choice for the record.
        QCOMPARE(storedClient("Car"), "Lada");
        // The next pick is a pick again.
        QVERIFY(LookupMenus::pick(menuCar.get(), "BMW"));
        QVERIFY(!dialogs->pending());
        QCOMPARE(storedClient("Car"), "BMW");
    }

    void deleteRequestOpensItsMenu_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("shown"); // 1 injectors, 2 cars, 3 comments
        QTest::newRow("injectors") << 1 << 1;
        QTest::newRow("cars") << 2 << 2;
        QTest::newRow("comments") << 3 << 3;
        // A tag with no list of its own opens the comments, just as 3 does.
        QTest::newRow("other") << 7 << 3;
    }
    void deleteRequestOpensItsMenu()
    {
        QFETCH(int, tag);
        QFETCH(int, shown);
        lookups->DeleteRecordClick(tag, QPoint(20, 30));
        QCOMPARE(menuInj->isVisible(), shown == 1);
        QCOMPARE(menuCar->isVisible(), shown == 2);
        QCOMPARE(menuComment->isVisible(), shown == 3);
        QVERIFY(lookups->LookupDeleteMode);
    }

    // The mode belongs to all three lists and not to the one it was asked for: armed on the cars,
    // it takes effect on an injector pick.
    void dismissedDeleteRequestStaysArmed()
    {
        clients->setRecNo(1);
        lookups->DeleteRecordClick(2, QPoint(10, 10));
        // Hiding the menu stands for closing it without a choice, which does not call the request
        // off.
        menuCar->hide();
        QVERIFY(lookups->LookupDeleteMode);
        // Opened again, any list shows that it is armed.
        menuInj->popup(QPoint(10, 10));
        QVERIFY(menuInj->actions().value(0)->text().startsWith("Удаление из базы «Форсунка»"));
        menuInj->hide();
        // Later the injector column's menu: its pick is the delete request.
        QVERIFY(LookupMenus::pick(menuInj.get(), "Denso 23250"));
        QCOMPARE(dialogs->pendingText(), "Удалить запись \"Denso 23250\"");
        QCOMPARE(storedClient("Injector"), "Bosch 0280");
        dialogs->answer(true);
        QVERIFY(!f->open("ot_inj.DB")->FindKey("Denso 23250"));
        QCOMPARE(values(menuInj.get()), QStringList({"Bosch 0280"}));
        // The cars keep their entries although the request was made for them.
        QCOMPARE(values(menuCar.get()), QStringList({"BMW", "Lada", "Rolls & Royce"}));
    }

    void deletingAnEntryAlreadyGone()
    {
        lookups->DeleteRecordClick(3, QPoint(10, 10));
        QVERIFY(LookupMenus::pick(menuComment.get(), "грязь"));
        // Deleted elsewhere while the question is open: the menu follows the table.
        QVERIFY(Lookups::deleteKey(*f->open("ot_comment.DB"), "грязь"));
        dialogs->answer(true);
        QCOMPARE(values(menuComment.get()), QStringList({"замена уплотнений"}));
    }

    void memoMenuFollowsTheSelection_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("addMenu");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("two letters") << "ab" << false;
        QTest::newRow("two letters in blanks") << "  ab " << false;
        QTest::newRow("three letters") << "abc" << true;
    }
    void memoMenuFollowsTheSelection()
    {
        QFETCH(QString, selection);
        QFETCH(bool, addMenu);
        clients->setRecNo(1);
        // Cleared so that the menu found at the end was set by the click and is not left over from
        // init().
        memo->setPopupMenu(nullptr);
        selectInMemo(selection);
        emit memo->clicked();
        // Three characters after trimming bring up the add command; anything shorter gives the
        // plain comment list, so "  ab " counts as two.
        QCOMPARE(memo->popupMenu(), addMenu ? lookups->PopupMenuAddComment : menuComment.get());
    }

    // A double click brings the add command without looking at the selection, which is empty here.
    void memoDoubleClickOffersTheAddCommand()
    {
        clients->setRecNo(1);
        selectInMemo("");
        emit memo->doubleClicked();
        QCOMPARE(memo->popupMenu(), lookups->PopupMenuAddComment);
        QCOMPARE(
            lookups->AddToBaseComment->text(), "Добавить выделенный текст в базу \"Комментарий\"");
        QVERIFY(lookups->PopupMenuAddComment->actions().contains(lookups->AddToBaseComment));
    }

    void addSelectionToTheComments_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("added"); // empty: nothing
        // Two blanks and 298 letters. The cut at 239 characters comes first and the trimming then
        // takes the two blanks, which leaves 237 letters.
        const QString long300 = "  " + QString(298, QChar(0x0436));
        QTest::newRow("300 characters") << long300 << long300.mid(2, 237);
        QTest::newRow("trimmed") << " \tзапах бензина "
                                 << "запах бензина";
        QTest::newRow("blank") << "     "
                               << "";
        QTest::newRow("two letters") << " ab "
                                     << "";
        QTest::newRow("already there") << "грязь"
                                       << "";
    }
    void addSelectionToTheComments()
    {
        QFETCH(QString, selection);
        QFETCH(QString, added);
        clients->setRecNo(1);
        selectInMemo(selection);
        // Triggers the action itself, without opening its menu.
        lookups->AddToBaseComment->trigger();
        QStringList expected = {"грязь", "замена уплотнений"};
        if (!added.isEmpty())
            expected << added;
        // The new comment stands at the end of the menu. The row of ж would come second by key, so
        // this is an append and not a rebuild.
        QCOMPARE(values(menuComment.get()), expected);
        QCOMPARE(f->open("ot_comment.DB")->recordCount(), int(expected.size()));
        if (!added.isEmpty())
            QVERIFY(f->open("ot_comment.DB")->FindKey(added));
        // The memo keeps its text and its menu.
        QCOMPARE(memo->toPlainText(), "до " + selection + " после");
        QCOMPARE(memo->popupMenu(), menuComment.get());
    }
};

// Menus and the memo are widgets and need a full application object. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(LookupMenusTest)
#include "tst_lookup_menus.moc"
