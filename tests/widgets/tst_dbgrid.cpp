/*
 * Tests the grid that shows a table's records, mostly on a bench of five records with the cursor
 * on the second. The rule behind many of the tests is that the view's current row, its selection
 * and the table's cursor agree, whichever side moved first. Others open a cell editor, leave the
 * row in different ways and check whether the typed value was posted, dropped or kept pending.
 * Column menus, read-only and colour rules, and column widths are covered as well. View rows count
 * from 0 and record numbers from 1, so row 1 is record 2.
 */
#include "StoreFixture.h"
#include "store/Field.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "store/TableModel.h"
#include "widgets/DBGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLibrary>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTest>

#include <functional>
#include <optional>

using orvex::DBGrid;
using orvex::Table;

namespace {

// Opens the protected editing entry point and the editing state to the tests.
class TestGrid : public DBGrid
{
public:
    using DBGrid::DBGrid;
    using DBGrid::edit;
    // The view's own state, which tests compare with the presence of an editor widget in the cell.
    bool editing() const { return state() == EditingState; }
};

// Posts records numbered from "A1" on, so view row r shows "A" followed by r + 1. The odometer is
// left unset, which lets tests tell a stored value from a blank one. Callers must place the cursor
// themselves.
std::unique_ptr<Table> clients(StoreFixture& f, int count)
{
    auto t = f.open("ot_klient.DB");
    for (int i = 1; i <= count; ++i) {
        t->Insert();
        t->FieldByName("NrAvto").setAsString(QStringLiteral("A%1").arg(i));
        t->FieldByName("Car").setAsString(QStringLiteral("Lada"));
        t->Post();
    }
    return t;
}

// While it lives, the session's SQLite connection refuses UPDATE statements, so that posting an
// edited row fails as on a damaged or locked file. Reached through the library the Qt driver
// loaded, as this test program does not link SQLite itself.
class RefuseUpdates
{
public:
    using Authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);
    using SetAuthorizer = int (*)(void*, Authorizer, void*);

    // The Qt driver hands out its connection as a QVariant, whose type name is checked before the
    // content is read as a pointer. If the name differs or the function cannot be found, nothing
    // is installed and live() answers false.
    explicit RefuseUpdates(orvex::Session& session)
    {
        const QVariant handle = session.database().driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            // constData() gives the address of the stored pointer and not the pointer itself,
            // hence the cast to a pointer to a pointer and the one dereference.
            m_db = *static_cast<void* const*>(handle.constData());
            m_set = reinterpret_cast<SetAuthorizer>(
                QLibrary::resolve(QStringLiteral("sqlite3"), 0, "sqlite3_set_authorizer"));
        }
        if (m_set)
            m_set(m_db, &RefuseUpdates::authorize, nullptr);
    }
    // Lifts the refusal, since the session goes on being used afterwards. The object must
    // therefore end before the session does.
    ~RefuseUpdates()
    {
        if (m_set)
            m_set(m_db, nullptr, nullptr);
    }
    // A copy would lift the refusal on its own destruction while the other object still counts on
    // it.
    RefuseUpdates(const RefuseUpdates&) = delete;
    RefuseUpdates& operator=(const RefuseUpdates&) = delete;
    // To be asked before a test relies on the refusal: when false, updates go through as usual.
    bool live() const { return m_set != nullptr; }

private:
    // SQLite calls this while it compiles a statement, once for each action the statement needs.
    // Denying one makes the compilation fail with an error; 0 lets it pass, so reads and inserts
    // still work.
    static int authorize(void*, int action, const char*, const char*, const char*, const char*)
    {
        constexpr int kUpdate = 23; // SQLITE_UPDATE
        constexpr int kDeny = 1; // SQLITE_DENY
        return action == kUpdate ? kDeny : 0;
    }

    void* m_db = nullptr;
    SetAuthorizer m_set = nullptr;
};

// Grid rules a test writes as lambdas; unset ones give the grid's defaults.
struct LambdaRules : orvex::GridRules
{
    // Both functions may be set after the rules were handed to the grid, as they are looked up at
    // each question.
    std::function<bool(int column)> readOnly;
    std::function<std::optional<DBGrid::CellColours>(int row, int column, bool current)> colours;

    // An unset function tests as false, so the column is not made read-only here; its own settings
    // still apply.
    bool columnReadOnly(int column) const override { return readOnly && readOnly(column); }
    std::optional<DBGrid::CellColours> cellColours(int row, int column, bool current) const override
    {
        // No value means that the cell keeps the look of the style.
        return colours ? colours(row, column, current) : std::nullopt;
    }
};

// A grid over five client records: number (read-only by its settings), car (with a menu of
// its own), odometer; the table stands on the second record.
struct Bench
{
    // The order of the members matters. They are built from the top down and destroyed in reverse,
    // so the grid goes before the menus and the table it refers to, and the table before its
    // fixture.
    StoreFixture f;
    std::unique_ptr<Table> t = clients(f, 5);
    QMenu carMenu;
    QMenu gridMenu; // empty: nothing pops up for it
    TestGrid grid {*t};

    Bench()
    {
        carMenu.addAction(QStringLiteral("Все марки"));
        // Each entry gives field, title, width, read-only and menu, with the later ones optional.
        // A width of -1 leaves the header's default, which the widening test pins at 100.
        grid.setColumns({{"NrAvto", QStringLiteral("Номер"), 80, true},
            {"Car", QStringLiteral("Марка"), -1, false, &carMenu},
            {"Odometr", QStringLiteral("Пробег"), 120}});
        grid.setGridMenu(&gridMenu);
        grid.resize(400, 300);
        grid.show();
        // clients() leaves the cursor at its last insert, so it is moved here; record 2 is row 1
        // of the view.
        t->setRecNo(2);
    }
    QModelIndex index(int row, int column) const { return grid.model()->index(row, column); }
    // The point is in viewport coordinates, so mouse events that use it must go to grid.viewport()
    // and not to the grid.
    QPoint cell(int row, int column) const { return grid.visualRect(index(row, column)).center(); }
    int row() const { return grid.currentIndex().row(); }
    // The view's current row, its only selected row and the table's cursor agree.
    bool agree(int expectedRow) const
    {
        // Counting the selected rows as well catches an old row that stayed selected after the
        // current one moved on.
        const auto selected = grid.selectionModel()->selectedRows();
        return row() == expectedRow && t->recNo() == expectedRow + 1 && selected.size() == 1
            && selected[0].row() == expectedRow;
    }
};

} // namespace

class TstDBGrid : public QObject
{
    Q_OBJECT

private slots:
    void columnsGetTitlesAndWidths()
    {
        Bench b;
        QCOMPARE(b.grid.model()->columnCount(), 3);
        QCOMPARE(b.grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Марка"));
        QVERIFY(b.grid.horizontalHeader()->defaultAlignment().testFlag(Qt::AlignHCenter));
        QCOMPARE(b.grid.columnWidth(0), 80);
        QCOMPARE(b.grid.columnWidth(2), 120);
        QCOMPARE(b.grid.model()->data(b.index(4, 0)).toString(), QStringLiteral("A5"));
        // Both accessors must lead to the same model object, or the table's current row could
        // differ from what the view shows.
        QCOMPARE(&b.grid.tableModel(), b.grid.model());
        QVERIFY(b.agree(1));
    }

    // A wider grid shares its extra width in proportion to the design widths (80, the default
    // 100, 120), every pixel of it; back at its design width it is as it was.
    void widerGridWidensItsColumns_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("none") << 0 << QList<int> {80, 100, 120};
        QTest::newRow("as much again") << 300 << QList<int> {160, 200, 240};
        // The shares of 100 are 26.7, 33.3 and 40, which round to 107, 133 and 160. Together that
        // is 400, the design's 300 plus all of the extra.
        QTest::newRow("rounded, all given") << 100 << QList<int> {107, 133, 160};
        // A negative extra counts as none: columns do not shrink below their design width.
        QTest::newRow("narrower than designed") << -50 << QList<int> {80, 100, 120};
    }
    void widerGridWidensItsColumns()
    {
        QFETCH(int, extra);
        QFETCH(QList<int>, widths);
        Bench b;
        // The second column has no width of its own, so the expected numbers hold only with this
        // default; the check names the cause if a style changes it.
        QCOMPARE(b.grid.horizontalHeader()->defaultSectionSize(), 100);
        b.grid.widenColumns(extra);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(b.grid.columnWidth(i), widths[i]);
        // The widening starts from the design widths and not from the current ones, so 0 restores
        // them and repeated calls do not add up.
        b.grid.widenColumns(0);
        QCOMPARE(b.grid.columnWidth(2), 120);
    }

    void viewFollowsTheCursor_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("row");
        // The expected number of rows in the model, which counts a new record before it is posted.
        QTest::addColumn<int>("rows");
        QTest::newRow("moved") << "move" << 3 << 5;
        QTest::newRow("new row") << "insert" << 5 << 6;
        QTest::newRow("new row cancelled") << "insert cancel" << 1 << 5;
        QTest::newRow("new row posted") << "insert post" << 5 << 6;
        // Row 4 is gone, so the cursor falls back to the new last row, 3 of 4.
        QTest::newRow("last row deleted") << "delete last" << 3 << 4;
        QTest::newRow("reopened") << "reopen" << 0 << 5;
    }
    void viewFollowsTheCursor()
    {
        QFETCH(QString, action);
        QFETCH(int, row);
        QFETCH(int, rows);
        Bench b;
        // Short enough that the rows below the second are out of sight until scrolled to.
        b.grid.resize(400, b.grid.horizontalHeader()->height() + 2 * b.grid.rowHeight(0));
        // The last column is made current so that the check further down can show that the view
        // keeps its column while the row changes.
        b.grid.setCurrentIndex(b.index(1, 2));
        if (action == "move") {
            b.t->setRecNo(4);
        } else if (action.startsWith("insert")) {
            b.t->Insert();
            if (action == "insert cancel") {
                b.t->Cancel();
            } else if (action == "insert post") {
                b.t->FieldByName("NrAvto").setAsString("A6");
                b.t->Post();
            }
        } else if (action == "delete last") {
            b.t->setRecNo(5);
            b.t->Delete();
        } else if (action == "reopen") {
            b.t->Close();
            // A closed table has no current cell. After reopening, the column is expected to be 2
            // again, so the grid has to remember it across the gap.
            QCOMPARE(b.grid.currentIndex(), QModelIndex());
            b.t->Open();
        }
        QCOMPARE(b.grid.model()->rowCount(), rows);
        QCOMPARE(b.row(), row);
        QCOMPARE(b.grid.currentIndex().column(), 2);
        QCOMPARE(b.grid.tableModel().currentRow(), row);
        QVERIFY(b.grid.selectionModel()->isRowSelected(row, {}));
        // The whole cell must lie inside the viewport, so a row scrolled halfway into sight is not
        // enough.
        QVERIFY(b.grid.viewport()->rect().contains(b.grid.visualRect(b.grid.currentIndex())));
    }

    void cursorFollowsTheView_data()
    {
        QTest::addColumn<int>("clickedRow"); // -1: a key instead
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("row");
        QTest::newRow("click") << 2 << 0 << Qt::KeyboardModifiers() << 2;
        QTest::newRow("down") << -1 << int(Qt::Key_Down) << Qt::KeyboardModifiers() << 2;
        QTest::newRow("up") << -1 << int(Qt::Key_Up) << Qt::KeyboardModifiers() << 0;
        // Ctrl+End goes to the last of the five records, row 4.
        QTest::newRow("ctrl end") << -1 << int(Qt::Key_End)
                                  << Qt::KeyboardModifiers(Qt::ControlModifier) << 4;
    }
    void cursorFollowsTheView()
    {
        QFETCH(int, clickedRow);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, row);
        Bench b;
        // Counts the moves of the table's cursor. View and table follow each other, and one click
        // or key must not echo back as a second move.
        QSignalSpy scrolls(b.t.get(), &Table::afterScroll);
        if (clickedRow >= 0)
            QTest::mouseClick(b.grid.viewport(), Qt::LeftButton, {}, b.cell(clickedRow, 1));
        else
            QTest::keyClick(&b.grid, Qt::Key(key), modifiers);
        QVERIFY(b.agree(row));
        QCOMPARE(scrolls.count(), 1);
        QCOMPARE(b.t->FieldByName("NrAvto").AsString(), QStringLiteral("A%1").arg(row + 1));
    }

    void rightClickOpensTheColumnsMenuOverTheCurrentRow_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ownMenu");
        QTest::newRow("column with a menu") << 1 << true;
        QTest::newRow("column without") << 2 << false;
    }
    void rightClickOpensTheColumnsMenuOverTheCurrentRow()
    {
        QFETCH(int, column);
        QFETCH(bool, ownMenu);
        Bench b;
        QMenu* expected = ownMenu ? &b.carMenu : &b.gridMenu;
        QSignalSpy asked(&b.grid, &DBGrid::menuRequested);
        // The click lands on row 3 while the cursor stays on row 1: the column decides which menu
        // opens, and the current row is what it works on.
        const QPoint pos = b.cell(3, column);
        QCOMPARE(b.grid.menuAt(pos), expected);

        // The press comes before the menu event, as with a real click. By default a Qt item view
        // makes the pressed cell current, and the check for row 1 below shows that the grid
        // prevents that for the right button.
        QTest::mousePress(b.grid.viewport(), Qt::RightButton, {}, pos);
        QContextMenuEvent menuEvent(
            QContextMenuEvent::Mouse, pos, b.grid.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(b.grid.viewport(), &menuEvent);
        QTest::mouseRelease(b.grid.viewport(), Qt::RightButton, {}, pos);

        QVERIFY(b.agree(1));
        QCOMPARE(asked.count(), 1);
        // The signal carries the menu and the global position, and is emitted even when the menu
        // is empty and nothing pops up.
        QCOMPARE(asked[0][0].value<QMenu*>(), expected);
        QCOMPARE(asked[0][1].toPoint(), b.grid.viewport()->mapToGlobal(pos));
        // The grid's menu has no actions: nothing pops up.
        QCOMPARE(expected->isVisible(), ownMenu);
        expected->hide();
    }

    // Right-clicking into a cell being typed into offers the same menu as the cell, never the
    // editor's Undo/Redo/Cut menu; a list's pick must not be overwritten by the typed text.
    void rightClickInAnOpenEditorOpensTheColumnsMenu_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ownMenu");
        // A column with its own menu closes the editor first, so a value picked from the menu is
        // not overwritten by the typed text. Without one there is nothing to pick, and typing may
        // go on.
        QTest::addColumn<bool>("editorStaysOpen");
        QTest::newRow("column with a menu") << 1 << true << false;
        QTest::newRow("column without: nothing pops up") << 2 << false << true;
    }
    void rightClickInAnOpenEditorOpensTheColumnsMenu()
    {
        QFETCH(int, column);
        QFETCH(bool, ownMenu);
        QFETCH(bool, editorStaysOpen);
        Bench b;
        const QModelIndex index = b.index(1, column);
        b.grid.setCurrentIndex(index);
        // AllEditTriggers asks for an editor whatever triggers the view is set to, so a refusal
        // would come from the grid's or the model's rules.
        QVERIFY(b.grid.edit(index, QAbstractItemView::AllEditTriggers, nullptr));
        auto* editor = qobject_cast<QLineEdit*>(b.grid.indexWidget(index));
        QVERIFY(editor);
        QTest::keyClicks(editor, "typed");
        QSignalSpy asked(&b.grid, &DBGrid::menuRequested);
        const QPoint at = editor->rect().center();
        // The event goes to the editor itself, as a real right click would, so the position is in
        // the editor's coordinates.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, editor->mapToGlobal(at));
        QApplication::sendEvent(editor, &menuEvent);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked[0][0].value<QMenu*>(), ownMenu ? &b.carMenu : &b.gridMenu);
        QCOMPARE(b.carMenu.isVisible(), ownMenu);
        // Qt's own text menu never opened.
        const auto popups = QApplication::topLevelWidgets();
        for (QWidget* w : popups)
            if (auto* m = qobject_cast<QMenu*>(w); m && m != &b.carMenu && m->isVisible())
                QFAIL(qPrintable("another menu popped up: " + m->actions().value(0)->text()));
        QCOMPARE(b.grid.indexWidget(index) != nullptr, editorStaysOpen);
        b.carMenu.hide();
    }

    void aCellStopsAtItsColumnsLimitAndSaysSoOnce()
    {
        Bench b;
        // The same columns as on the bench, except that the last one now has a limit of 6
        // characters.
        b.grid.setColumns({{"NrAvto", QStringLiteral("Номер"), 80, true},
            {"Car", QStringLiteral("Марка"), -1, false, &b.carMenu},
            {"Odometr", QStringLiteral("Пробег"), 120, false, nullptr, 6}});
        QStringList said;
        b.f.session.setErrorSink([&](const QString& m) { said << m; });
        const QModelIndex index = b.index(1, 2);
        b.grid.setCurrentIndex(index);
        QVERIFY(b.grid.edit(index, QAbstractItemView::AllEditTriggers, nullptr));
        auto* editor = qobject_cast<QLineEdit*>(b.grid.indexWidget(index));
        QVERIFY(editor);
        editor->selectAll();
        // Six of the nine keys fit and three are refused, yet the operator is told just once.
        QTest::keyClicks(editor, "123456789");
        // The sink refers to a list that is destroyed before the bench, so it is taken off while
        // both still exist.
        b.f.session.setErrorSink({});
        QCOMPARE(editor->text(), QStringLiteral("123456"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(QStringLiteral("Текст длиннее 6 знаков")), qPrintable(said[0]));
    }

    void keysNeverAddRecords_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("insert") << 1 << int(Qt::Key_Insert) << Qt::KeyboardModifiers();
        QTest::newRow("down on the last row") << 4 << int(Qt::Key_Down) << Qt::KeyboardModifiers();
        QTest::newRow("page down on the last row")
            << 4 << int(Qt::Key_PageDown) << Qt::KeyboardModifiers();
        QTest::newRow("ctrl end on the last row")
            << 4 << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
    void keysNeverAddRecords()
    {
        QFETCH(int, startRow);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Bench b;
        // The table of rows gives view rows, hence the + 1 for the record number.
        b.t->setRecNo(startRow + 1);
        // Counting the inserts also catches a record that was added and cancelled again, which the
        // state and the counts below would not show.
        QSignalSpy inserts(b.t.get(), &Table::afterInsert);
        QTest::keyClick(&b.grid, Qt::Key(key), modifiers);
        QCOMPARE(inserts.count(), 0);
        QCOMPARE(b.t->state(), Table::State::Browse);
        QCOMPARE(b.t->recordCount(), 5);
        QCOMPARE(b.grid.model()->rowCount(), 5);
        QVERIFY(b.agree(startRow));
    }

    void readOnlyColumnsRefuseEditing_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("editable");
        QTest::newRow("read-only in its settings") << 0 << false;
        QTest::newRow("read-only by the owner") << 1 << false;
        QTest::newRow("editable") << 2 << true;
    }
    void readOnlyColumnsRefuseEditing()
    {
        QFETCH(int, column);
        QFETCH(bool, editable);
        Bench b;
        QList<int> asked;
        LambdaRules rules;
        // Notes each column the grid asks about and refuses column 1. Column 0 is already
        // read-only by its settings, and column 2 stays editable.
        rules.readOnly = [&](int c) {
            asked << c;
            return c == 1;
        };
        b.grid.setRules(&rules);
        const QModelIndex index = b.index(1, column);
        b.grid.setCurrentIndex(index);
        QCOMPARE(b.grid.edit(index, QAbstractItemView::AllEditTriggers, nullptr), editable);
        QCOMPARE(b.grid.editing(), editable);
        QCOMPARE(b.grid.indexWidget(index) != nullptr, editable);
        // Must be checked before the double click, which may ask again. The rules are asked once
        // about the right column; for column 0 the test leaves open whether they are asked at all.
        if (column > 0)
            QCOMPARE(asked, QList<int> {column});
        // A double click or typing is refused the same way.
        QTest::mouseDClick(b.grid.viewport(), Qt::LeftButton, {}, b.cell(1, column));
        QCOMPARE(b.grid.editing(), editable);
        // An open editor alone does not put the table into Edit.
        QCOMPARE(b.t->state(), Table::State::Browse);
    }

    void typedValueIsPostedOnLeavingTheRow()
    {
        Bench b;
        const QModelIndex index = b.index(1, 2);
        b.grid.setCurrentIndex(index);
        QVERIFY(b.grid.edit(index, QAbstractItemView::AllEditTriggers, nullptr));
        auto* editor = qobject_cast<QLineEdit*>(b.grid.indexWidget(index));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "123456");
        // One click has to do three things in order: bring the editor's text into the field, post
        // the record, and move the cursor to row 3.
        QTest::mouseClick(b.grid.viewport(), Qt::LeftButton, {}, b.cell(3, 2));
        QVERIFY(b.agree(3));
        QCOMPARE(b.t->state(), Table::State::Browse);
        QCOMPARE(b.grid.model()->data(index).toString(), QStringLiteral("123456"));
        // Stored, as another cursor reads it from the file.
        auto other = b.f.open("ot_klient.DB");
        other->setRecNo(2);
        QCOMPARE(other->FieldByName("Odometr").AsString(), QStringLiteral("123456"));
        // The neighbouring field shows that the value went to the second record and left the rest
        // of it alone.
        QCOMPARE(other->FieldByName("NrAvto").AsString(), QStringLiteral("A2"));
    }

    void editorOfARowTheTableLeftIsDropped()
    {
        Bench b;
        const QModelIndex index = b.index(1, 2);
        b.grid.setCurrentIndex(index);
        QVERIFY(b.grid.edit(index, QAbstractItemView::AllEditTriggers, nullptr));
        QTest::keyClicks(b.grid.indexWidget(index), "999");
        // Here the table moves by itself and not through the view. The open editor belongs to a
        // row the table has left, so its text is dropped and written neither to the old row nor to
        // the new one.
        b.t->setRecNo(4);
        QVERIFY(b.agree(3));
        QVERIFY(!b.grid.editing());
        QCOMPARE(b.t->state(), Table::State::Browse);
        // The odometer was not filled in, so a blank shows that "999" did not get through.
        QCOMPARE(b.grid.model()->data(index).toString(), QString());
    }

    void rowThatCannotBePostedKeepsTheCursor_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("click on another row") << "click";
        QTest::newRow("down key") << "key";
        QTest::newRow("current index set by a program") << "program";
    }
    void rowThatCannotBePostedKeepsTheCursor()
    {
        QFETCH(QString, how);
        Bench b;
        // Writing through the model starts the edit without an editor, so the test concerns just
        // the posting of the row.
        QVERIFY(b.grid.model()->setData(b.index(1, 2), "777"));
        QCOMPARE(b.t->state(), Table::State::Edit);
        SinkCapture sink(b.f.session);
        {
            // The inner block limits the refusal: its end lifts it, and the key sent afterwards
            // can post the same row.
            RefuseUpdates refuse(b.f.session);
            if (!refuse.live())
                QSKIP("the SQLite library of the Qt driver cannot be reached from here");
            if (how == "click")
                QTest::mouseClick(b.grid.viewport(), Qt::LeftButton, {}, b.cell(3, 1));
            else if (how == "key")
                QTest::keyClick(&b.grid, Qt::Key_Down);
            else
                b.grid.setCurrentIndex(b.index(3, 1));
        }
        // One failed post gives one message, although the view has to be put back on its old row
        // as well.
        QCOMPARE(sink.messages.size(), 1);
        QVERIFY2(sink.messages[0].contains("ot_klient.DB"), qPrintable(sink.messages[0]));
        QVERIFY(b.agree(1));
        // The table is still in Edit, so the typed 777 stays pending and can be posted later.
        QCOMPARE(b.t->state(), Table::State::Edit);
        // Once the file takes it again, moving on stores the value.
        QTest::keyClick(&b.grid, Qt::Key_Down);
        QVERIFY(b.agree(2));
        QCOMPARE(b.grid.model()->data(b.index(1, 2)).toString(), QStringLiteral("777"));
        // The count is unchanged, so the second attempt went through without another message.
        QCOMPARE(sink.messages.size(), 1);
    }

    void cellColoursPaintTheCells()
    {
        Bench b;
        b.grid.setCurrentIndex(b.index(1, 1));
        QList<QPair<int, int>> current;
        LambdaRules rules;
        // The grid is given the address of the rules, so the function assigned below is the one it
        // asks while painting.
        b.grid.setRules(&rules);
        rules.colours
            = [&](int row, int column, bool isCurrent) -> std::optional<DBGrid::CellColours> {
            if (isCurrent) {
                current << qMakePair(row, column);
                return DBGrid::CellColours {Qt::blue, Qt::yellow};
            }
            if (row == 3 && column == 0)
                return DBGrid::CellColours {Qt::red, Qt::white};
            return std::nullopt;
        };
        // grab() paints the grid synchronously, and the rules are asked during this call.
        const QImage image = b.grid.viewport()->grab().toImage();
        const auto pixel = [&](int row, int column) {
            const QRect r = b.grid.visualRect(b.index(row, column));
            // Samples near the top of the cell to hit its background; a pixel in the middle could
            // belong to the text.
            return image.pixelColor(r.center().x(), r.top() + 3);
        };
        QCOMPARE(pixel(3, 0), QColor(Qt::red));
        QCOMPARE(pixel(1, 1), QColor(Qt::blue));
        // Neither colour may spill over: the red was given to a single cell of row 3, and the blue
        // to the current cell and not to its whole row.
        QVERIFY(pixel(3, 1) != QColor(Qt::red) && pixel(3, 1) != QColor(Qt::blue));
        QVERIFY(pixel(1, 0) != QColor(Qt::blue));
        QVERIFY(!current.isEmpty());
        // Painting may ask about a cell more than once, so the number is left open, but each
        // question marked as current must be about cell (1, 1).
        for (const auto& c : std::as_const(current))
            QCOMPARE(c, qMakePair(1, 1));
    }

    // Rules that read a damaged record fail: the grid's session hears why, once per question,
    // the edit is refused and the cell keeps the style's look.
    void failingRulesAreReportedToTheGridsSession()
    {
        Bench b;
        SinkCapture sink(b.f.session);
        LambdaRules rules;
        // The exception must not leave the grid, as Qt does not support exceptions passing through
        // its event handling. It has to become a message and count as a refusal.
        rules.readOnly = [](int) -> bool { throw orvex::TableError("правило не прочитано"); };
        rules.colours = [](int, int, bool) -> std::optional<DBGrid::CellColours> {
            throw orvex::TableError("цвет не прочитан");
        };
        b.grid.setRules(&rules);
        const QModelIndex index = b.index(1, 2);
        b.grid.setCurrentIndex(index);
        QVERIFY(!b.grid.edit(index, QAbstractItemView::AllEditTriggers, nullptr));
        QVERIFY(!b.grid.editing());
        // One attempt to edit asks the rule once, so exactly one message is expected.
        QCOMPARE(sink.messages, QStringList {"правило не прочитано"});
        sink.messages.clear();
        const QImage image = b.grid.viewport()->grab().toImage();
        // Colours are asked for while painting, so the number of messages depends on the cells in
        // sight; the test just wants some, all with the right text.
        QVERIFY(!sink.messages.isEmpty());
        for (const QString& m : std::as_const(sink.messages))
            QCOMPARE(m, QStringLiteral("цвет не прочитан"));
        // Without rules the grid paints in the style's own look. The earlier picture must match it
        // pixel for pixel, which shows that a failing rule leaves no trace on the cells.
        b.grid.setRules(nullptr);
        const QImage plain = b.grid.viewport()->grab().toImage();
        QCOMPARE(image, plain);
    }
};

QTEST_MAIN(TstDBGrid)
#include "tst_dbgrid.moc"
