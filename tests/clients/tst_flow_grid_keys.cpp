/*
 * Drives a real client tab with simulated keys and clicks and compares what comes of it in four
 * places: the table the tab works on, a second table opened on the same data, the grid's model and
 * the open cell editor. The usual path is to pick a record with setRecNo(), put the focus on a
 * cell with startAt() and type with press(). stored(), shown() and flows() then give twelve
 * numbers in one common order, so they compare directly. Keys land where the focus is, so the
 * window must be active and a cell focused or opened before press().
 */
#include "ClientTabRig.h"
#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "clients/GraphStore.h"
#include "clients/PastDatePermission.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/FlowGridView.h"
#include "measure/MeasurementStore.h"
#include "store/Field.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace orvex;

// The flow grid of a real client tab, typed into with the keyboard as an operator does: which
// keys go where, what is refused and why, and what reaches PhA_1..PhB_6 of the record.
class FlowGridKeysTest : public ClientTabRig
{
    Q_OBJECT

    static QString field(int column, int row)
    {
        // Row 1 is the upper row and any other number counts as the lower one, so callers pass 1
        // or 2, with a column from 1 to 6: field(2, 2) is PhB_2.
        return (row == 1 ? QStringLiteral("PhA_") : QStringLiteral("PhB_"))
            + QString::number(column);
    }
    // "130 157 120 151 118 150 | 0 0 0 0 0 0": PhA_1..PhA_6, then PhB_1..PhB_6.
    static QList<int> flows(const QString& text)
    {
        // Taking out the bar leaves two spaces side by side. SkipEmptyParts keeps the gap from
        // becoming an extra 0 in the middle, which would shift PhB_1 and all after it.
        QList<int> v;
        for (const QString& n : QString(text).remove(u'|').split(u' ', Qt::SkipEmptyParts))
            v << n.toInt();
        return v;
    }
    static const QString& before()
    {
        static const QString b = QStringLiteral("130 157 120 151 118 150 | 0 0 0 0 0 0");
        return b;
    }
    // Inserts and posts one record. A flow of 0 is left unassigned instead of being written as 0.
    // value(i) gives 0 past the end of the list, so a list shorter than twelve works too.
    void addClient(const QString& plate, const QDateTime& date, const QList<int>& values)
    {
        clients->Insert();
        clients->FieldByName("NrAvto").setAsString(plate);
        clients->FieldByName("Date").setAsDateTime(date);
        // The index runs through the upper row first: i = 5 is column 6 of row 1, and i = 6 gives
        // 6 % 6 + 1 = 1 and 6 / 6 + 1 = 2, that is PhB_1. stored() and shown() count the same way;
        // change one and the others must follow.
        for (int i = 0; i < 12; ++i)
            if (values.value(i))
                clients->FieldByName(field(i % 6 + 1, i / 6 + 1)).setAsInteger(values.value(i));
        clients->Post();
    }
    // The flows of the current record as another connection reads them.
    QList<int> stored()
    {
        // The second table sees what was posted, so a value still sitting in the edit buffer of
        // clients does not show up here. Both tables must number the records alike, and the test
        // must still stand on the record it wants to read.
        const int at = clients->recNo();
        auto other = f->open("ot_klient.DB");
        other->setRecNo(at);
        QList<int> v;
        for (int i = 0; i < 12; ++i)
            v << other->FieldByName(field(i % 6 + 1, i / 6 + 1)).AsInteger();
        return v;
    }
    // What the flow grid model holds (what the report reads).
    QList<int> shown() const
    {
        QList<int> v;
        // toInt() makes 0 of an empty cell, so empty and zero look the same here. Where the exact
        // text matters, tests ask cell() themselves.
        for (int i = 0; i < 12; ++i)
            v << tab->flowGrid().cell(i % 6 + 1, i / 6 + 1).toInt();
        return v;
    }
    QPoint current() const
    {
        // The column is x and the row is y, the reverse of the model's index(row, column). Without
        // a current cell the result is (-1, -1).
        const QModelIndex at = tab->StringGrid1->currentIndex();
        return {at.column(), at.row()};
    }
    // Sends each key to whatever has the keyboard focus, as the keyboard does: "150 <Tab> 148".
    void press(const QString& keys)
    {
        static const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> named {
            {"<Tab>", {Qt::Key_Tab, Qt::NoModifier}},
            {"<S-Tab>", {Qt::Key_Tab, Qt::ShiftModifier}},
            {"<Enter>", {Qt::Key_Return, Qt::NoModifier}},
            {"<Right>", {Qt::Key_Right, Qt::NoModifier}},
            {"<Left>", {Qt::Key_Left, Qt::NoModifier}},
            {"<Up>", {Qt::Key_Up, Qt::NoModifier}},
            {"<Down>", {Qt::Key_Down, Qt::NoModifier}},
            {"<Esc>", {Qt::Key_Escape, Qt::NoModifier}},
            {"<F2>", {Qt::Key_F2, Qt::NoModifier}},
            {"<Del>", {Qt::Key_Delete, Qt::NoModifier}},
            {"<BS>", {Qt::Key_Backspace, Qt::NoModifier}},
            {"<Home>", {Qt::Key_Home, Qt::NoModifier}},
        };
        // Spaces merely separate tokens and cannot be typed: "5 0" sends the same keys as "50".
        for (const QString& token : keys.split(u' ', Qt::SkipEmptyParts)) {
            if (named.contains(token)) {
                // The focus is looked up anew for each key because a key can move it. In "150" the
                // 1 goes to the grid, which opens an editor; the 5 and the 0 must then go to that
                // editor.
                QWidget* w = QApplication::focusWidget();
                QVERIFY2(w, qPrintable(token));
                QTest::keyClick(w, named[token].first, named[token].second);
                continue;
            }
            // A key name missing from the table fails here instead of being typed letter by
            // letter. QVERIFY2 returns from press() alone, not from the calling test, so a caller
            // that must stop has to ask currentTestFailed().
            QVERIFY2(!token.startsWith(u'<'), qPrintable(token));
            for (QChar ch : token) {
                QWidget* w = QApplication::focusWidget();
                QVERIFY2(w, qPrintable(token));
                QTest::keyClick(w, ch.toLatin1());
            }
        }
    }
    void startAt(QPoint cell)
    {
        FlowGridView* grid = tab->StringGrid1;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(cell.y(), cell.x()));
        // If the grid did not get the focus, the keys would go to some other widget and the test
        // would fail later for a misleading reason.
        QCOMPARE(QApplication::focusWidget(), grid);
    }

private slots:
    void init()
    {
        // Without the permission yesterday's record is locked while today's can be edited, which
        // gives the tests one of each kind.
        pastDates.setPermitted(false);
        buildTab(520);
        tab->activateWindow();
        // While no window of the application is active there is no focus widget, and press() would
        // have nowhere to send its keys.
        QVERIFY(QTest::qWaitForWindowActive(tab.get()));
        addClient(
            "OLD1", QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0)), flows(before()));
        // The order of the two inserts fixes the numbers used below: OLD1 of yesterday is record
        // 1, TODAY is record 2.
        addClient("TODAY", QDateTime(QDate::currentDate(), QTime(8, 0)), flows(before()));
        tab->setStarted();
        tab->TabSheetKlShow();
        // Forgets messages from the setup, so that messagesShown() counts those of the test
        // itself.
        dialogs->clear();
    }
    void cleanup() { dropTab(); }

    // The number of posts is compared exactly: an entry that changes the stored value costs one
    // post, an entry that repeats it or is refused costs none.
    void keySequences_data()
    {
        QTest::addColumn<bool>("locked"); // the record of yesterday instead of today's
        QTest::addColumn<QPoint>("start"); // the cell (column, row) the keys begin in
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after"); // PhA_1..PhA_6 | PhB_1..PhB_6 stored
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("said"); // how the last message begins; none when empty
        QTest::addColumn<QString>("open"); // the text of the cell left open; closed when empty
        QTest::addColumn<QPoint>("at"); // the current cell afterwards

        const QPoint a1(1, 1);
        const QString b = before();
        // The third value typed, 120, is the one already stored, so six entries make five posts.
        // Six Tabs from column 1 end in column 1 of the lower row.
        QTest::newRow("typing over a filled row replaces each value")
            << false << a1 << "150 <Tab> 148 <Tab> 120 <Tab> 152 <Tab> 149 <Tab> 151 <Tab>"
            << "150 148 120 152 149 151 | 0 0 0 0 0 0" << 5 << ""
            << "" << QPoint(1, 2);
        QTest::newRow("Tab from «до» 6 goes on to «после» 1")
            << false << QPoint(5, 1) << "11 <Tab> 12 <Tab> 13 <Tab> 14 <Tab>"
            << "130 157 120 151 11 12 | 13 14 0 0 0 0" << 4 << ""
            << "" << QPoint(3, 2);
        QTest::newRow("Enter goes to the next cell")
            << false << a1 << "111 <Enter> 112 <Enter> 113 <Enter>"
            << "111 112 113 151 118 150 | 0 0 0 0 0 0" << 3 << ""
            << "" << QPoint(4, 1);
        // Two posts for three entries, since PhA_3 already holds 120.
        QTest::newRow("→ goes to the next cell")
            << false << a1 << "150 <Right> 148 <Right> 120 <Right>"
            << "150 148 120 151 118 150 | 0 0 0 0 0 0" << 2 << ""
            << "" << QPoint(4, 1);
        QTest::newRow("Tab from «после» 6 goes round to «до» 1")
            << false << QPoint(6, 2) << "9 <Tab> 8 <Enter>"
            << "8 157 120 151 118 150 | 0 0 0 0 0 9" << 2 << ""
            << "" << QPoint(2, 1);
        QTest::newRow("Shift+Tab goes back, «после» 1 to «до» 6")
            << false << QPoint(2, 2) << "21 <S-Tab> 22 <S-Tab> 23 <S-Tab>"
            << "130 157 120 151 118 23 | 22 21 0 0 0 0" << 3 << ""
            << "" << QPoint(5, 1);
        QTest::newRow("← goes back, «до» 1 round to «после» 6")
            << false << QPoint(2, 1) << "5 <Left> 6 <Left> 7 <Left>"
            << "6 5 120 151 118 150 | 0 0 0 0 0 7" << 3 << ""
            << "" << QPoint(5, 2);
        // 40 and 42 both go to PhA_2, each with a post of its own; the later one remains.
        QTest::newRow("↓ ↑ between the rows")
            << false << QPoint(2, 1) << "40 <Down> 41 <Up> 42 <Down>"
            << "130 42 120 151 118 150 | 0 41 0 0 0 0" << 3 << ""
            << "" << QPoint(2, 2);
        // An arrow with nowhere to go still stores the entry. 9 is posted while the cell stays in
        // column 3, then 8 replaces it; 7 and 6 do the same in the lower row. That makes four
        // posts for two changed fields.
        QTest::newRow("↑ on «до» and ↓ on «после» stay")
            << false << QPoint(3, 1) << "9 <Up> 8 <Down> 7 <Down> 6 <Enter>"
            << "130 157 8 151 118 150 | 0 0 6 0 0 0" << 4 << ""
            << "" << QPoint(4, 2);
        // The cells visited are (2, 1), (3, 1), (4, 1), (4, 2), (3, 2), (2, 2) and (2, 1).
        QTest::newRow("moving without typing stores nothing")
            << false << a1 << "<Tab> <Right> <Enter> <Down> <Left> <S-Tab> <Up>" << b << 0 << ""
            << "" << QPoint(2, 1);
        QTest::newRow("the value the cell shows stores nothing")
            << false << a1 << "130 <Tab> 157 <Tab>" << b << 0 << ""
            << "" << QPoint(3, 1);
        // The Tab after Esc shows that leaving the cell does not bring the 999 back.
        QTest::newRow("Esc puts back what is stored")
            << false << a1 << "999 <Esc> <Tab>" << b << 0 << ""
            << "" << QPoint(2, 1);
        QTest::newRow("Esc after F2 too") << false << a1 << "<F2> 5 <Esc>" << b << 0 << ""
                                          << "" << a1;
        QTest::newRow("F2 edits in place: the digits follow the value")
            << false << a1 << "<F2> 5 <Enter>"
            << "1305 157 120 151 118 150 | 0 0 0 0 0 0" << 1 << ""
            << "" << QPoint(2, 1);
        // After F2 the arrows belong to the text. The cursor starts behind "130", two steps left
        // put it behind the 1, and the 7 makes "1730". Right then moves the cursor again, so the
        // single Tab leads to column 2. In a cell opened by typing, the same Right would store and
        // move on.
        QTest::newRow("F2: ← → move in the text")
            << false << a1 << "<F2> <Left> <Left> 7 <Right> <Tab>"
            << "1730 157 120 151 118 150 | 0 0 0 0 0 0" << 1 << ""
            << "" << QPoint(2, 1);
        QTest::newRow("F2, Backspace") << false << a1 << "<F2> <BS> 9 <Enter>"
                                       << "139 157 120 151 118 150 | 0 0 0 0 0 0" << 1 << ""
                                       << "" << QPoint(2, 1);
        // Delete stores at once: no key follows the second one, yet it counts as a post and the
        // current cell has not moved.
        QTest::newRow("Delete empties a cell") << false << a1 << "<Del> <Tab> <Del>"
                                               << "0 0 120 151 118 150 | 0 0 0 0 0 0" << 2 << ""
                                               << "" << QPoint(2, 1);
        // A refused entry leaves the cell open with the typed text in it, and the current cell
        // stays where it is.
        QTest::newRow("10000 is refused")
            << false << a1 << "10000 <Enter>" << b << 0 << "Расход «10000» — больше 9999"
            << "10000" << a1;
        // This number does not fit a 32-bit int, whose largest value is 2147483647, so a plain
        // toInt() fails on it. The operator must still be told that it is too large, not that it
        // is no whole number.
        QTest::newRow("15014812015 is whole, but too large")
            << false << a1
            << "150 <Right>" // stored first, as it should be
               " 15014812015 <Enter>"
            << "150 157 120 151 118 150 | 0 0 0 0 0 0" << 1 << "Расход «15014812015» — больше 9999"
            << "15014812015" << QPoint(2, 1);
        QTest::newRow("12a is refused")
            << false << a1 << "12a <Tab>" << b << 0 << "Расход «12a» — не целое число"
            << "12a" << a1;
        QTest::newRow("a negative number is refused")
            << false << a1 << "-5 <Right>" << b << 0 << "Расход «-5» — отрицательное число"
            << "-5" << a1;
        // The 12 typed after the refusal takes the place of "12a"; appended to it, the entry would
        // be "12a12" and be refused again. The first message stays the last one shown.
        QTest::newRow("a refused entry put right is stored")
            << false << a1 << "12a <Tab> 12 <Tab>"
            << "12 157 120 151 118 150 | 0 0 0 0 0 0" << 1 << "Расход «12a» — не целое число"
            << "" << QPoint(2, 1);
        QTest::newRow("a refused entry, then Esc")
            << false << a1 << "10000 <Enter> <Esc>" << b << 0 << "Расход «10000» — больше 9999"
            << "" << a1;
        // On a locked record Tab and Enter still move, two cells to column 3, but digits, Delete
        // and F2 neither open a cell nor change a flow.
        QTest::newRow("a locked record stores nothing")
            << true << a1 << "150 <Tab> 148 <Enter> <Del> <F2>" << b << 0 << GraphStore::RefusalText
            << "" << QPoint(3, 1);
    }
    void keySequences()
    {
        QFETCH(bool, locked);
        QFETCH(QPoint, start);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QFETCH(int, posts);
        QFETCH(QString, said);
        QFETCH(QString, open);
        QFETCH(QPoint, at);
        clients->setRecNo(locked ? 1 : 2);
        // Checks that the record picked really is locked or open as the row says, or the outcome
        // would prove nothing.
        QCOMPARE(recordEditable.KlEditable(), !locked);
        startAt(start);
        // Set up after the record and the cell are chosen, so it counts the posts caused by the
        // keys.
        QSignalSpy posted(clients.get(), &Table::afterPost);
        press(keys);
        if (QTest::currentTestFailed())
            return;
        // These comparisons come before the move to another record: stored() reads the record
        // clients stands on, and moving closes an open cell.
        QCOMPARE(stored(), flows(after));
        QCOMPARE(posted.count(), posts);
        // Holds after a refusal too: a cell may stay open on screen while the table is not left in
        // an edit.
        QCOMPARE(clients->state(), Table::State::Browse);
        // The model the report reads holds what is stored.
        QCOMPARE(shown(), flows(after));
        if (said.isEmpty())
            QCOMPARE(dialogs->messagesShown(), 0);
        else
            QVERIFY2(dialogs->lastMessage().startsWith(said), qPrintable(dialogs->lastMessage()));
        QLineEdit* editor = tab->StringGrid1->cellEditor();
        QCOMPARE(editor ? editor->text() : QString(), open);
        if (editor)
            QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(current(), at);
        // Another record and back: the grid shows what is stored.
        clients->setRecNo(locked ? 2 : 1);
        // In the rows that end with a refused entry, this move is what closes the cell. The
        // refused text must be gone afterwards and the stored value shown.
        clients->setRecNo(locked ? 1 : 2);
        QVERIFY(!tab->StringGrid1->cellEditor());
        QCOMPARE(shown(), flows(after));
    }

    void doubleClickEditsInPlace()
    {
        clients->setRecNo(2);
        FlowGridView* grid = tab->StringGrid1;
        const QRect cell = grid->visualRect(grid->model()->index(1, 3));
        // Mouse events go to the viewport because visualRect() gives its coordinates in the
        // viewport, not in the grid widget.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(grid->cellEditor());
        QCOMPARE(grid->cellEditor()->text(), QString("120"));
        // Two Backspaces leave "1" of "120", and 5 and 0 make it "150", so the old text was really
        // being edited.
        press("<BS> <BS> 5 0 <Enter>");
        QCOMPARE(stored(), flows("130 157 150 151 118 150 | 0 0 0 0 0 0"));
        QCOMPARE(current(), QPoint(4, 1));
        // The labels never become current, by click or by key.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
            grid->visualRect(grid->model()->index(1, 0)).center());
        QCOMPARE(current(), QPoint(4, 1));
        // Down leads from (4, 1) to (4, 2), and Home stops at column 1, since column 0 holds the
        // labels.
        press("<Down> <Home>");
        QCOMPARE(current(), QPoint(1, 2));
        press("<Left>");
        QCOMPARE(current(), QPoint(6, 1));
    }

    // A cell left for another widget is stored into the record it was typed for, also when the
    // click that leaves it picks another record (in the grid, on the navigator); one still open
    // when the window closes too.
    void leavingAnOpenCellStoresIt()
    {
        clients->setRecNo(2);
        startAt({2, 1});
        // No Enter follows, so the 160 exists in the open editor alone until the click.
        press("160");
        DBGrid* records = tab->DBGridKl;
        // This one click takes the focus from the editor and also selects record 1. The 160 has to
        // be posted before the move, or it would be lost or end up in record 1.
        QTest::mouseClick(records->viewport(), Qt::LeftButton, {},
            records->visualRect(records->model()->index(0, 1)).center());
        QCOMPARE(clients->recNo(), 1);
        QVERIFY(!tab->StringGrid1->cellEditor());
        QCOMPARE(tab->flowGrid().cell(2, 1), QString("157"));
        clients->setRecNo(2);
        QCOMPARE(stored(), flows("130 160 120 151 118 150 | 0 0 0 0 0 0"));

        // The navigator's buttons take no focus: the press itself finishes the cell.
        startAt({4, 2});
        press("180");
        // The focus stays in the editor here, so storing on loss of focus alone would miss the
        // 180.
        QTest::mouseClick(tab->DBNavigator1->button(DBNavigator::Prior), Qt::LeftButton);
        QCOMPARE(clients->recNo(), 1);
        clients->setRecNo(2);
        QCOMPARE(stored(), flows("130 160 120 151 118 150 | 0 0 0 180 0 0"));

        startAt({3, 2});
        press("170");
        // Called with the focus still in the cell, so neither a click nor a change of focus helps
        // to store the 170.
        tab->StringGrid1->finishOpenEntry();
        QCOMPARE(stored(), flows("130 160 120 151 118 150 | 0 0 170 180 0 0"));
        QVERIFY(!tab->StringGrid1->cellEditor());
        QCOMPARE(dialogs->messagesShown(), 0);
    }

    // A new record from the navigator, not stored yet: its first flow stores it.
    void aFlowStoresANewRecord()
    {
        tab->DBNavigator1->click(DBNavigator::Insert);
        QCOMPARE(clients->state(), Table::State::Insert);
        QVERIFY(recordEditable.KlEditable());
        QCOMPARE(shown(), flows("0 0 0 0 0 0 | 0 0 0 0 0 0"));
        startAt({1, 1});
        // The 5 posts the new record and the 6 then changes that same record. Were it inserted
        // again, the count below would be 4 instead of the two from init() plus one.
        press("5 <Enter> 6 <Enter>");
        QCOMPARE(clients->state(), Table::State::Browse);
        QCOMPARE(clients->recordCount(), 3);
        QCOMPARE(stored(), flows("5 6 0 0 0 0 | 0 0 0 0 0 0"));
        QCOMPARE(current(), QPoint(3, 1));
    }

    // Another writer changes the record under the grid: its value stays when the operator
    // changes another cell. On a server base the grid follows at once, the cell being typed
    // into keeping what is typed; a folder base tells nothing until the record is read again.
    void anotherWritersChangeStays()
    {
        clients->setRecNo(2);
        startAt({1, 1});
        // Left without Enter, so the other writer's change arrives in the middle of typing.
        press("15");
        QVERIFY(tab->StringGrid1->cellEditor());
        Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto there = f->openIn(otherSession, "ot_klient.DB");
        there->setRecNo(2);
        there->Edit();
        there->FieldByName("PhA_3").setAsInteger(77);
        there->FieldByName("PhB_2").setAsInteger(66);
        // Odometr is not among the twelve flows; it shows whether storing a flow disturbs the rest
        // of the record.
        there->FieldByName("Odometr").setAsString("99999");
        there->Post();
        if (f->onServer()) {
            // The news arrives through the event loop, so this comparison is retried until it
            // holds. Both values come from one post, so the second can be compared at once.
            QTRY_COMPARE(tab->flowGrid().cell(3, 1), QString("77"));
            QCOMPARE(tab->flowGrid().cell(2, 2), QString("66"));
        }
        // Still typing into «до» 1.
        QVERIFY(tab->StringGrid1->cellEditor());
        QCOMPARE(tab->StringGrid1->cellEditor()->text(), QString("15"));
        press("0 <Enter>");
        QCOMPARE(dialogs->messagesShown(), 0);
        // Writing back the whole record as it was first read would bring back 120 and 0 in place
        // of 77 and 66, and the old Odometr. Only the typed cell may change.
        QCOMPARE(stored(), flows("150 157 77 151 118 150 | 0 66 0 0 0 0"));
        auto witness = f->open("ot_klient.DB");
        witness->setRecNo(2);
        QCOMPARE(witness->FieldByName("Odometr").AsString(), QString("99999"));
        clients->setRecNo(1);
        clients->setRecNo(2);
        QCOMPARE(shown(), flows("150 157 77 151 118 150 | 0 66 0 0 0 0"));
    }
};

// Widgets need the QApplication that QTEST_MAIN creates. The .moc include has to stay below the
// class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code that way.
QTEST_MAIN(FlowGridKeysTest)
#include "tst_flow_grid_keys.moc"
