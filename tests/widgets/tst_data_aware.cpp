/*
 * Tests the controls bound to a table field and the navigator bar against real tables opened
 * through StoreFixture. Most tests fill a table, build a control on it, then act on one side and
 * check the other: moving the cursor must change what is shown, and typing or clicking must change
 * the table's state and field. Errors the session reports gather in one list that is emptied
 * before each test and must be empty again after it. Questions to the operator go to scripted
 * dialogs, which a test answers itself.
 */
#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "store/Field.h"
#include "store/TableErrorSink.h"
#include "widgets/DBEdit.h"
#include "widgets/DBMemo.h"
#include "widgets/DBNavigator.h"
#include "widgets/DBRadioGroup.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using orvex::DBEdit;
using orvex::DBMemo;
using orvex::DBNavigator;
using orvex::DBRadioGroup;
using orvex::Table;
using State = orvex::Table::State;

namespace {

// Posts one record per value with just the named field set, then returns to the first record, so
// callers can rely on record 1 being current. An empty list adds nothing, which gives the
// navigator test its empty table.
void addRows(Table& t, const QString& field, const QStringList& values)
{
    for (const QString& v : values) {
        t.Insert();
        t.FieldByName(field).setAsString(v);
        t.Post();
    }
    t.First();
}

// The two text controls behind one face, for tests that hold for both.
struct TextControl
{
    // Holds either a DBMemo or a DBEdit. The methods below try the memo with qobject_cast and take
    // anything else for a DBEdit without checking, so a third kind of control would need its own
    // branch in each of them.
    std::unique_ptr<QWidget> widget;

    TextControl(bool memo, Table& t, const QString& field)
    {
        if (memo)
            widget = std::make_unique<DBMemo>(t, field);
        else
            widget = std::make_unique<DBEdit>(t, field);
    }
    QString text() const
    {
        if (auto* m = qobject_cast<DBMemo*>(widget.get()))
            return m->toPlainText();
        return static_cast<DBEdit*>(widget.get())->text();
    }
    bool readOnly() const
    {
        if (auto* m = qobject_cast<DBMemo*>(widget.get()))
            return m->isReadOnly();
        return static_cast<DBEdit*>(widget.get())->isReadOnly();
    }
    // Puts the cursor behind the text before sending the keys, so they append: "первая" followed
    // by " ok" gives "первая ok".
    void typeAtEnd(const QString& keys)
    {
        if (auto* m = qobject_cast<DBMemo*>(widget.get()))
            m->moveCursor(QTextCursor::End);
        else
            static_cast<DBEdit*>(widget.get())->end(false);
        QTest::keyClicks(widget.get(), keys);
    }
};

// The position in this list must match the button's enum value: the seventh entry, "Сохранить", is
// the one expected as the tool tip of Post.
const std::array<QString, DBNavigator::ButtonCount> hints {"Первая", "Предыдущая", "Следующая",
    "Последняя", "Добавить", "Удалить", "Сохранить", "Отменить"};

// The full set, so that enabledMask() finds a button for every index; button() gives null for one
// that was left out.
const std::vector<DBNavigator::Button> allButtons {DBNavigator::First, DBNavigator::Prior,
    DBNavigator::Next, DBNavigator::Last, DBNavigator::Insert, DBNavigator::Delete,
    DBNavigator::Post, DBNavigator::Cancel};

// Writes one digit per button in enum order, '1' for enabled: "00111100" means that Next, Last,
// Insert and Delete can be clicked. The navigator must have been built with all its buttons, as
// each pointer is used unchecked.
QString enabledMask(const DBNavigator& nav)
{
    QString mask;
    for (int i = 0; i < DBNavigator::ButtonCount; ++i)
        mask += nav.button(DBNavigator::Button(i))->isEnabled() ? '1' : '0';
    return mask;
}

} // namespace

class TstDataAware : public QObject
{
    Q_OBJECT

    QStringList m_errors;
    // Made anew for every test and every data row, so a question left pending by one cannot be
    // answered by the next.
    std::unique_ptr<orvex::test::ScriptedDialogs> dialogs;

    // Fixtures whose session reports to m_errors.
    orvex::TableErrorSink errors()
    {
        // The sink refers to this object's list, which outlives the fixtures, as those are local
        // to the test functions.
        return [this](const QString& m) { m_errors << m; };
    }

private slots:
    void init()
    {
        dialogs = std::make_unique<orvex::test::ScriptedDialogs>();
        m_errors.clear();
    }
    void cleanup()
    {
        dialogs.reset();
        // A message still in the list fails the test that caused it, so every test also checks
        // that nothing unexpected was reported. A test that expects a message must take it out of
        // the list itself.
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    }

    // The other tests of the text controls reuse these rows, so a row added here runs in all of
    // them.
    void textFollowsCursor_data()
    {
        QTest::addColumn<bool>("memo");
        QTest::addColumn<QString>("field");
        QTest::newRow("memo") << true << "Comment";
        QTest::newRow("edit") << false << "Odometr";
    }
    void textFollowsCursor()
    {
        QFETCH(bool, memo);
        QFETCH(QString, field);
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        addRows(*t, field, {"первая", "вторая"});
        TextControl c(memo, *t, field);
        QCOMPARE(c.text(), "первая");
        QVERIFY(!c.readOnly());

        // Record numbers count from 1, so this is the row holding "вторая".
        t->setRecNo(2);
        QCOMPARE(c.text(), "вторая");
        t->Insert();
        QCOMPARE(c.text(), "");
        // Cancelling the insert goes back to the record it was started from, and the control must
        // show that record's text again.
        t->Cancel();
        QCOMPARE(c.text(), "вторая");
        t->Edit();
        // The value is set through the field and not typed, so the control has to learn of it from
        // the table.
        t->FieldByName(field).setAsString("исправлена");
        t->Post();
        QCOMPARE(c.text(), "исправлена");
        t->First();
        QCOMPARE(c.text(), "первая");
        // Showing values is no edit.
        QCOMPARE(t->state(), State::Browse);

        // A closed table leaves the control empty and read-only. Reopening lands on the first
        // record and makes it writable again, without the control being rebuilt.
        t->Close();
        QCOMPARE(c.text(), "");
        QVERIFY(c.readOnly());
        t->Open();
        QCOMPARE(c.text(), "первая");
        QVERIFY(!c.readOnly());
        QCOMPARE(t->state(), State::Browse);
    }

    void typingEditsAndMovingPosts_data() { textFollowsCursor_data(); }
    void typingEditsAndMovingPosts()
    {
        QFETCH(bool, memo);
        QFETCH(QString, field);
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        addRows(*t, field, {"первая", "вторая"});
        TextControl c(memo, *t, field);
        // Typing alone has to start the edit and bring the text into the field; the next two
        // checks run before anything is posted.
        c.typeAtEnd(" ok");
        QCOMPARE(t->state(), State::Edit);
        QCOMPARE(t->FieldByName(field).AsString(), "первая ok");

        // Moving to another record posts the pending edit, hence Browse and not Edit afterwards.
        t->setRecNo(2);
        QCOMPARE(t->state(), State::Browse);
        QCOMPARE(c.text(), "вторая");
        // A second table on the same file has a cursor of its own, so what it reads was stored and
        // is not just held by the first table.
        auto again = f.open("ot_klient.DB");
        QCOMPARE(again->FieldByName(field).AsString(), "первая ok");
    }

    // The first keystroke on an empty table starts an insert, whose events must not clear
    // what is being typed.
    void typingIntoEmptyTableKeepsText_data() { textFollowsCursor_data(); }
    void typingIntoEmptyTableKeepsText()
    {
        QFETCH(bool, memo);
        QFETCH(QString, field);
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        TextControl c(memo, *t, field);
        // Two keys are needed: the first starts the insert, and the second shows that the text
        // survived it and that typing goes on in the same new record.
        c.typeAtEnd("ab");
        QCOMPARE(t->state(), State::Insert);
        QCOMPARE(c.text(), "ab");
        QCOMPARE(t->FieldByName(field).AsString(), "ab");
        t->Post();
        QCOMPARE(t->recordCount(), 1);
        QCOMPARE(c.text(), "ab");
    }

    // A command marked the row, assigned a field and held its edit unposted; the operator's
    // typing drops those values but keeps its own text.
    void typingDropsHeldEdit_data() { textFollowsCursor_data(); }
    void typingDropsHeldEdit()
    {
        QFETCH(bool, memo);
        QFETCH(QString, field);
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        addRows(*t, field, {"первая", "вторая"});
        t->Edit();
        // A stored 5 lets the end of the test tell a dropped 99 from one that was posted.
        t->FieldByName("PhA_1").setAsInteger(5);
        t->Post();
        TextControl c(memo, *t, field);

        // The order matters: the row is marked before the edit begins, and the edit is held after
        // the field has its value. The key typed next then meets a held edit with 99 in it.
        t->markRow();
        t->Edit();
        t->FieldByName("PhA_1").setAsInteger(99);
        t->holdUnposted();
        c.typeAtEnd("!");
        QCOMPARE(c.text(), "первая!");
        QCOMPARE(t->state(), State::Edit);

        // Leaving the row posts the typed edit and coming back reads the stored record. The text
        // must then be "первая!" and the other field 5, as the held 99 was dropped before typing
        // began its own edit.
        t->setRecNo(2);
        t->First();
        QCOMPARE(t->FieldByName(field).AsString(), "первая!");
        QCOMPARE(t->FieldByName("PhA_1").AsInteger(), 5);
    }

    // A change the field refuses is reported and taken back, not left on screen as if stored.
    void refusedChangeIsReportedAndUndone_data() { textFollowsCursor_data(); }
    void refusedChangeIsReportedAndUndone()
    {
        // Just the kind of control is fetched: both are bound to PhA_1 here, because that field
        // refuses a text such as "5x".
        QFETCH(bool, memo);
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        addRows(*t, "PhA_1", {"5"});
        TextControl c(memo, *t, "PhA_1");
        QCOMPARE(c.text(), "5");
        c.typeAtEnd("x");
        QCOMPARE(m_errors.size(), 1);
        // Taking the message out also empties the list, without which cleanup() would fail the
        // test for an error it expects.
        QVERIFY2(m_errors.takeFirst().contains("'5x'"), "the refused text is named");
        QCOMPARE(c.text(), "5");
        QCOMPARE(t->FieldByName("PhA_1").AsInteger(), 5);
    }

    void memoPopupMenu()
    {
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        DBMemo memo(*t, "Comment");
        memo.show();
        QMenu first, second;
        first.addAction("Первое");
        second.addAction("Второе");
        // Builds the context menu event by hand and delivers it synchronously, so the active popup
        // can be checked right after the call.
        auto rightClick = [&] {
            QContextMenuEvent e(
                QContextMenuEvent::Mouse, QPoint(5, 5), memo.viewport()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(memo.viewport(), &e);
        };

        // With no menu set nothing may open, not even the standard editing menu a Qt text edit
        // brings along.
        rightClick();
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        memo.setPopupMenu(&first);
        rightClick();
        QCOMPARE(QApplication::activePopupWidget(), &first);
        // The popup is closed before the next click, otherwise a menu still open could be taken
        // for the answer to it.
        first.hide();
        memo.setPopupMenu(&second);
        QCOMPARE(memo.popupMenu(), &second);
        rightClick();
        QCOMPARE(QApplication::activePopupWidget(), &second);
        second.hide();
        // A null menu takes the old one away and brings back the behaviour checked at the start.
        memo.setPopupMenu(nullptr);
        rightClick();
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    void memoClicksComeAfterSelection()
    {
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        addRows(*t, "Comment", {"форсунка"});
        DBMemo memo(*t, "Comment");
        memo.resize(300, 100);
        memo.show();
        QString selectedAtDoubleClick;
        // The slot reads the selection while the signal is being emitted. It finds the word only
        // if the memo lets Qt select it first and emits afterwards; checking the selection after
        // the click would not show that order.
        connect(&memo, &DBMemo::doubleClicked,
            [&] { selectedAtDoubleClick = memo.textCursor().selectedText(); });
        QSignalSpy clicks(&memo, &DBMemo::clicked);
        // The text cursor stands at the start of the text, so ten pixels to its right lies on the
        // word.
        const QPoint onWord = memo.cursorRect(memo.textCursor()).center() + QPoint(10, 0);

        // The right button must not count as a click, as it belongs to the popup menu.
        QTest::mouseClick(memo.viewport(), Qt::RightButton, {}, onWord);
        QCOMPARE(clicks.count(), 0);
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, onWord);
        QCOMPARE(clicks.count(), 1);
        QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, onWord);
        QCOMPARE(selectedAtDoubleClick, "форсунка");
        QCOMPARE(t->state(), State::Browse);
    }

    void radioShowsValue_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("checked");
        // The expected index of the checked item, with -1 for none. Three items cover the values 0
        // to 2, so 3 and -1 match no item.
        QTest::newRow("first item") << 0 << 0;
        QTest::newRow("last item") << 2 << 2;
        QTest::newRow("beyond the items") << 3 << -1;
        QTest::newRow("negative") << -1 << -1;
    }
    void radioShowsValue()
    {
        QFETCH(int, value);
        QFETCH(int, checked);
        StoreFixture f(errors());
        auto t = f.open("ot_etalon.db");
        // The first record holds 1 and the second the value under test. The group therefore starts
        // with its second item checked, and for 3 or -1 it has to take that mark away and not
        // merely leave the buttons alone.
        for (int v : {1, value}) {
            t->Insert();
            t->FieldByName("InjType").setAsInteger(v);
            t->Post();
        }
        t->First();
        DBRadioGroup group(*t, "InjType", "Тип", {"Бензин", "Дизель", "Газ"});
        QCOMPARE(group.checkedValue(), 1);

        t->setRecNo(2);
        QCOMPARE(group.checkedValue(), checked);
        const auto buttons = group.findChildren<QRadioButton*>();
        QCOMPARE(buttons.size(), 3);
        // With an expected index of -1 the comparison is false for each button, so none of the
        // three may be checked.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(buttons[i]->isChecked(), i == checked);
        QCOMPARE(t->state(), State::Browse);
    }

    void radioClickWrites()
    {
        StoreFixture f(errors());
        auto t = f.open("ot_etalon.db");
        t->Insert();
        t->FieldByName("InjType").setAsInteger(0);
        t->Post();
        DBRadioGroup group(*t, "InjType", "Тип", {"Бензин", "Дизель", "Газ"});
        group.show();
        // The third button stands for the value 2, as the items are numbered from 0 in the order
        // they were given.
        auto* gas = group.findChildren<QRadioButton*>().at(2);
        QTest::mouseClick(gas, Qt::LeftButton);
        QCOMPARE(t->state(), State::Edit);
        QCOMPARE(t->FieldByName("InjType").AsInteger(), 2);
        QCOMPARE(group.checkedValue(), 2);
        t->Post();
        auto again = f.open("ot_etalon.db");
        QCOMPARE(again->FieldByName("InjType").AsInteger(), 2);

        // Closing the table clears the group and disables its buttons, so a click cannot try to
        // write to a table that is not open.
        t->Close();
        QCOMPARE(group.checkedValue(), -1);
        QVERIFY(!gas->isEnabled());
    }

    void navigatorEnabledStates_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("recNo");
        // What happens after the cursor is placed: "type" sends a key to an edit control, "insert"
        // clicks the navigator, "close" closes the table, and an empty text leaves it browsing.
        QTest::addColumn<QString>("then");
        // First, Prior, Next, Last, Insert, Delete, Post, Cancel.
        QTest::addColumn<QString>("enabled");
        QTest::newRow("empty") << 0 << 0 << ""
                               << "00001000";
        QTest::newRow("single") << 1 << 1 << ""
                                << "00001100";
        QTest::newRow("first") << 3 << 1 << ""
                               << "00111100";
        QTest::newRow("middle") << 3 << 2 << ""
                                << "11111100";
        QTest::newRow("last") << 3 << 3 << ""
                              << "11001100";
        // While a record is edited Post and Cancel take the place of Insert and Delete, and all
        // four moves stay possible.
        QTest::newRow("typing") << 3 << 2 << "type"
                                << "11110011";
        // During an insert Prior and Next are off as well, while First and Last stay on.
        QTest::newRow("inserting") << 3 << 2 << "insert"
                                   << "10010011";
        QTest::newRow("closed") << 3 << 2 << "close"
                                << "00000000";
    }
    void navigatorEnabledStates()
    {
        QFETCH(int, rows);
        QFETCH(int, recNo);
        QFETCH(QString, then);
        QFETCH(QString, enabled);
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        // mid(0, rows) takes the first values, so 0 rows gives an empty list and 1 row gives just
        // "A1".
        addRows(*t, "NrAvto", QStringList({"A1", "B2", "C3"}).mid(0, rows));
        // The navigator is built before the cursor moves and the state changes, so the mask shows
        // that it follows the table and does not just read it once.
        DBNavigator nav(*t, *dialogs, allButtons, hints);
        DBEdit edit(*t, "NrAvto");
        t->setRecNo(recNo);
        if (then == "type")
            QTest::keyClicks(&edit, "x");
        else if (then == "insert")
            nav.click(DBNavigator::Insert);
        else if (then == "close")
            t->Close();
        QCOMPARE(enabledMask(nav), enabled);
    }

    void navigatorMoves()
    {
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        addRows(*t, "NrAvto", {"A1", "B2", "C3"});
        DBNavigator nav(*t, *dialogs, allButtons, hints);
        nav.click(DBNavigator::Last);
        QCOMPARE(t->recNo(), 3);
        nav.click(DBNavigator::Prior);
        QCOMPARE(t->recNo(), 2);
        nav.click(DBNavigator::First);
        QCOMPARE(t->recNo(), 1);
        nav.click(DBNavigator::Next);
        QCOMPARE(t->recNo(), 2);

        nav.click(DBNavigator::Insert);
        QCOMPARE(t->state(), State::Insert);
        nav.click(DBNavigator::Cancel);
        QCOMPARE(t->state(), State::Browse);
        // The insert was started from record 2, so cancelling returns there.
        QCOMPARE(t->recNo(), 2);
        nav.click(DBNavigator::Insert);
        t->FieldByName("NrAvto").setAsString("D4");
        nav.click(DBNavigator::Post);
        QCOMPARE(t->state(), State::Browse);
        QCOMPARE(t->recordCount(), 4);
    }

    // A click on Delete just asks. The record goes when the question is answered with yes, so the
    // count is checked before the answer, after a no and after a yes.
    void navigatorDeletesOnlyOnYes()
    {
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        addRows(*t, "NrAvto", {"A1", "B2"});
        DBNavigator nav(*t, *dialogs, allButtons, hints);
        nav.click(DBNavigator::Delete);
        QVERIFY(dialogs->pending());
        QCOMPARE(dialogs->pendingText(), "Удалить запись?");
        QCOMPARE(t->recordCount(), 2);
        dialogs->answer(false);
        QCOMPARE(t->recordCount(), 2);

        nav.click(DBNavigator::Delete);
        dialogs->answer(true);
        QVERIFY(!dialogs->pending());
        QCOMPARE(t->recordCount(), 1);
        // After the first record is deleted the cursor stands on the one that followed it.
        QCOMPARE(t->FieldByName("NrAvto").AsString(), "B2");
        // The last record gone, nothing is left to delete.
        nav.click(DBNavigator::Delete);
        dialogs->answer(true);
        QCOMPARE(t->recordCount(), 0);
        QVERIFY(!nav.button(DBNavigator::Delete)->isEnabled());
    }

    void navigatorShowsSubsetInOrder()
    {
        StoreFixture f(errors());
        auto t = f.open("ot_klient.DB");
        // The buttons are asked for in the order Post, First, Cancel, but must be laid out in enum
        // order: First, Post, Cancel.
        DBNavigator nav(
            *t, *dialogs, {DBNavigator::Post, DBNavigator::First, DBNavigator::Cancel}, hints);
        // 301 pixels do not divide evenly by three. Each button may differ from 100 by one pixel,
        // and the last must end at pixel 300, the right edge, so that no gap is left.
        nav.resize(301, 24);
        nav.show();
        QVERIFY(!nav.button(DBNavigator::Next));
        nav.click(DBNavigator::Next); // not shown: nothing happens
        const auto buttons = nav.findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 3);
        // findChildren() says nothing about places on screen, so the buttons are sorted by their x
        // coordinate before the order is checked.
        QList<QToolButton*> byPosition = buttons;
        std::sort(
            byPosition.begin(), byPosition.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        QCOMPARE(byPosition[0], nav.button(DBNavigator::First));
        QCOMPARE(byPosition[1], nav.button(DBNavigator::Post));
        QCOMPARE(byPosition[2], nav.button(DBNavigator::Cancel));
        QCOMPARE(byPosition[1]->toolTip(), "Сохранить");
        for (auto* b : byPosition) {
            QVERIFY(qAbs(b->width() - 100) <= 1);
            QVERIFY(!b->icon().isNull());
        }
        QCOMPARE(byPosition[2]->geometry().right(), 300);
    }
};

QTEST_MAIN(TstDataAware)
#include "tst_data_aware.moc"
