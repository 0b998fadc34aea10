#include "ScriptedDialogs.h"
#include "app/FormSetup.h"
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "clients/PastDatePermission.h"
#include "records/NormsBook.h"
#include "store/Field.h"
#include "widgets/DBEdit.h"
#include "widgets/DBMemo.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;

namespace {

// The settings row as stored in the file, read past the program's own cursor.
struct StoredRow
{
    QString privat;
    // Indexed like the dialog's Shapes and BaseColours: 0 to 5 for Color1 to Color6, 6 for
    // ColorEt.
    QList<int> colours; // Color1..Color6, ColorEt
};

// If the file cannot be opened or has no row, the result stays empty, so comparing the whole
// colour list with the expected one fails.
StoredRow storedRow(const QString& base)
{
    StoredRow row;
    // A named connection leaves the default one, and any the program has open, untouched.
    const QString name = QStringLiteral("tst_form_setup-read");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(base + QStringLiteral("/ot_orvex.DB"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT Privat, Color1, Color2, Color3, Color4, Color5, "
                                      "Color6, ColorEt FROM ot_orvex"))
                && q.next()) {
                row.privat = q.value(0).toString();
                for (int i = 1; i <= 7; ++i)
                    row.colours << q.value(i).toInt();
            }
        }
    }
    // The inner scope has ended by now: the database handle and the query must be gone before the
    // connection is removed, or Qt warns that it is still in use.
    QSqlDatabase::removeDatabase(name);
    return row;
}

QString storedFlowUnit(const QString& base)
{
    QString unit = QStringLiteral("<none>");
    const QString name = QStringLiteral("tst_form_setup-unit");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(base + QStringLiteral("/ot_orvex.DB"));
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT FlowUnit FROM ot_orvex")) && q.next())
            unit = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return unit;
}

// The expected colour list of an untouched base, in the order storedRow reads it.
QList<int> baseColourNumbers()
{
    QList<int> numbers;
    for (const BaseColour& c : BaseColours)
        numbers << c.number;
    return numbers;
}

// A base with the base colours and some details, its tables open, and the dialog over a
// stand-in main window. The picker is the test's: it records the start and keeps the answer.
struct Rig
{
    Rig()
    {
        base = dir.filePath(QStringLiteral("base"));
        createBase(base);
        tables = std::make_unique<Tables>(base);
        tables->openAll();
        Table& t = tables->TableOrvex;
        t.Edit();
        t.FieldByName(QStringLiteral("Privat")).setAsString(QStringLiteral("СТО «Форсаж»"));
        t.Post();
        norms = std::make_unique<NormsBook>(tables->TableNorms);
        form = std::make_unique<FormSetup>(t, pastDates, *norms, dialogs, &mainWindow);
        form->pickColour = [this](QColor start, std::function<void(QColor)> done) {
            ++picks;
            pickStart = start;
            answer = std::move(done);
        };
    }
    ~Rig()
    {
        form.reset();
        norms.reset();
        tables->abandonAtFormClose();
    }
    bool showActive()
    {
        form->showCentred();
        return QTest::qWaitForWindowActive(form.get());
    }
    Table& settings() { return tables->TableOrvex; }
    // Typed at the end of the details, as the operator adds to them.
    void typeDetails(const QString& text)
    {
        form->DBMemo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(form->DBMemo1, text);
    }

    QTemporaryDir dir;
    QString base;
    std::unique_ptr<Tables> tables;
    std::unique_ptr<NormsBook> norms;
    orvex::test::ScriptedDialogs dialogs;
    PastDatePermission pastDates;
    QWidget mainWindow;
    std::unique_ptr<FormSetup> form;
    int picks = 0;
    QColor pickStart;
    std::function<void(QColor)> answer;
};

} // namespace

class TstFormSetup : public QObject
{
    Q_OBJECT

private slots:

    void showingFillsTheShapesAndHoldsTheRowInEdit()
    {
        Rig rig;
        QVERIFY(rig.showActive());
        for (int i = 0; i < 7; ++i)
            QCOMPARE(
                rig.form->Shapes[i]->brushColour(), FormSetup::colourOf(BaseColours[i].number));
        // A fixed colour besides the loop, which takes its expected values from colourOf itself
        // and would miss a mistake in it, such as red and blue swapped.
        QCOMPARE(rig.form->Shapes[0]->brushColour(), QColor(255, 0, 0));
        QCOMPARE(rig.settings().state(), Table::State::Edit);
        QCOMPARE(rig.form->DBMemo1->toPlainText(), QStringLiteral("СТО «Форсаж»"));
        QVERIFY(!rig.form->detailsChanged());
    }

    // A row never given colours (all 0, as an old base may hold) draws the base colours on the
    // charts: the dialog shows those, not seven black shapes.
    void aRowWithoutColoursShowsTheBaseColours()
    {
        Rig rig;
        Table& t = rig.settings();
        t.Edit();
        // Sets all seven colour fields to 0 and posts them, so the dialog meets the row as an old
        // base would hold it.
        for (const BaseColour& c : BaseColours)
            t.FieldByName(QLatin1String(c.field)).setAsInteger(0);
        t.Post();
        QVERIFY(rig.showActive());
        for (int i = 0; i < 7; ++i)
            QCOMPARE(
                rig.form->Shapes[i]->brushColour(), FormSetup::colourOf(BaseColours[i].number));
    }

    void anyButtonOverAShapeOpensThePicker_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("field");
        QTest::newRow("left, first channel") << int(Qt::LeftButton) << 0 << "Color1";
        QTest::newRow("right, fourth channel") << int(Qt::RightButton) << 3 << "Color4";
        QTest::newRow("middle, etalon") << int(Qt::MiddleButton) << 6 << "ColorEt";
    }
    void anyButtonOverAShapeOpensThePicker()
    {
        QFETCH(int, button);
        QFETCH(int, shape);
        QFETCH(QString, field);
        Rig rig;
        QVERIFY(rig.showActive());
        QTest::mouseClick(rig.form->Shapes[shape], Qt::MouseButton(button));
        QCOMPARE(rig.picks, 1);
        // The picker opens on the shape's colour, not on black.
        QCOMPARE(rig.pickStart, FormSetup::colourOf(BaseColours[std::size_t(shape)].number));

        const QColor chosen(1, 2, 3);
        rig.answer(chosen);
        QCOMPARE(rig.form->Shapes[shape]->brushColour(), chosen);
        QCOMPARE(rig.settings().state(), Table::State::Browse);
        QList<int> expected = baseColourNumbers();
        expected[shape] = 1 + 256 * 2 + 65536 * 3;
        QCOMPARE(storedRow(rig.base).colours, expected);
        QCOMPARE(rig.settings().FieldByName(field).AsInteger(), expected[shape]);
    }

    void aCancelledPickChangesNothing()
    {
        Rig rig;
        QVERIFY(rig.showActive());
        rig.typeDetails(QStringLiteral(" 2"));
        QTest::mouseClick(rig.form->Shapes[2], Qt::LeftButton);
        QCOMPARE(rig.picks, 1);
        // Cancel: the picker never answers.
        rig.answer = nullptr;
        QCOMPARE(rig.form->Shapes[2]->brushColour(), FormSetup::colourOf(BaseColours[2].number));
        QCOMPARE(rig.settings().state(), Table::State::Edit);
        QCOMPARE(storedRow(rig.base).colours, baseColourNumbers());
        QCOMPARE(storedRow(rig.base).privat, QStringLiteral("СТО «Форсаж»"));
        // The same shape opens on its colour again: nothing was confirmed.
        QTest::mouseClick(rig.form->Shapes[2], Qt::LeftButton);
        QCOMPARE(rig.pickStart, FormSetup::colourOf(BaseColours[2].number));
    }

    void eachPickStartsFromItsShapesColour()
    {
        Rig rig;
        QVERIFY(rig.showActive());
        QTest::mouseClick(rig.form->Shapes[1], Qt::LeftButton);
        rig.answer(QColor(10, 20, 30));
        // Another shape opens on its own colour, not on the last one picked.
        QTest::mouseClick(rig.form->Shapes[6], Qt::RightButton);
        QCOMPARE(rig.picks, 2);
        QCOMPARE(rig.pickStart, FormSetup::colourOf(BaseColours[6].number));
        rig.answer = nullptr; // cancelled
        // The shape picked before opens on what was picked for it.
        QTest::mouseClick(rig.form->Shapes[1], Qt::LeftButton);
        QCOMPARE(rig.pickStart, QColor(10, 20, 30));
        // After "Базовые цвета" on the base colour again.
        rig.form->Button1->click();
        QTest::mouseClick(rig.form->Shapes[1], Qt::LeftButton);
        QCOMPARE(rig.pickStart, FormSetup::colourOf(BaseColours[1].number));
    }

    void theOwnPickerIsAWindowModalColourDialog()
    {
        Rig rig;
        rig.form = std::make_unique<FormSetup>(
            rig.settings(), rig.pastDates, *rig.norms, rig.dialogs, &rig.mainWindow);
        QVERIFY(rig.showActive());
        // Returns at once: the dialog is open, not run in a loop of its own.
        auto openPicker = [&](int shape) -> QColorDialog* {
            QTest::mouseClick(rig.form->Shapes[shape], Qt::LeftButton);
            const auto dialogs = rig.form->findChildren<QColorDialog*>();
            return dialogs.size() == 1 && dialogs[0]->isVisible()
                    && dialogs[0]->windowModality() == Qt::WindowModal
                ? dialogs[0]
                : nullptr;
        };
        QColorDialog* dialog = openPicker(0);
        QVERIFY(dialog);
        // OK at once keeps the shape's colour: the dialog opens on it.
        QCOMPARE(dialog->currentColor(), FormSetup::colourOf(BaseColours[0].number));
        dialog->accept();
        QCOMPARE(storedRow(rig.base).colours.value(0), BaseColours[0].number);
        QCOMPARE(rig.form->Shapes[0]->brushColour(), FormSetup::colourOf(BaseColours[0].number));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        dialog = openPicker(0);
        QVERIFY(dialog);
        dialog->setCurrentColor(QColor(1, 2, 3));
        dialog->accept();
        QCOMPARE(storedRow(rig.base).colours.value(0), 1 + 256 * 2 + 65536 * 3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        dialog = openPicker(5);
        QVERIFY(dialog);
        QCOMPARE(dialog->currentColor(), FormSetup::colourOf(BaseColours[5].number));
        dialog->setCurrentColor(QColor(9, 9, 9));
        dialog->reject();
        QCOMPARE(storedRow(rig.base).colours.value(5), BaseColours[5].number);
        QCOMPARE(rig.form->Shapes[5]->brushColour(), FormSetup::colourOf(BaseColours[5].number));
    }

    void baseColoursAreStoredAndShownAtOnce()
    {
        Rig rig;
        QVERIFY(rig.showActive());
        for (int shape : {0, 6}) {
            QTest::mouseClick(rig.form->Shapes[shape], Qt::LeftButton);
            rig.answer(QColor(200, 100, 50));
        }
        // Makes sure the stored colours really differ first; otherwise the button could do nothing
        // and the test would still pass.
        QVERIFY(storedRow(rig.base).colours != baseColourNumbers());
        rig.typeDetails(QStringLiteral(", Tver"));
        QVERIFY(rig.form->detailsChanged());

        QTest::mouseClick(rig.form->Button1, Qt::LeftButton);
        const StoredRow row = storedRow(rig.base);
        QCOMPARE(row.colours, baseColourNumbers());
        // One post writes the whole row, so the details typed before the click are stored with the
        // colours.
        QCOMPARE(row.privat, QStringLiteral("СТО «Форсаж», Tver"));
        for (int i = 0; i < 7; ++i)
            QCOMPARE(
                rig.form->Shapes[i]->brushColour(), FormSetup::colourOf(BaseColours[i].number));
        // Unlike a pick, which leaves the row in browse state, the button puts it back in edit,
        // with the details no longer counted as changed.
        QCOMPARE(rig.settings().state(), Table::State::Edit);
        QVERIFY(!rig.form->detailsChanged());
    }

    void detailsAreStoredWhenTypedSinceActivation_data()
    {
        QTest::addColumn<bool>("type");
        // Going to another window of the program and back starts the count of typed changes anew,
        // so closing then stores nothing. Losing the focus to another program does not, and the
        // text is stored.
        QTest::addColumn<QString>("awayAndBack"); // "", "window" of ours, "program" another
        QTest::addColumn<QString>("ending"); // close, escape or pick
        QTest::addColumn<bool>("storedAtTheEnd");
        QTest::newRow("typed, closed") << true << ""
                                       << "close" << true;
        QTest::newRow("typed, Escape") << true << ""
                                       << "escape" << true;
        QTest::newRow("typed, colour picked") << true << ""
                                              << "pick" << true;
        QTest::newRow("nothing typed, closed") << false << ""
                                               << "close" << false;
        QTest::newRow("typed, main window and back, closed") << true << "window"
                                                             << "close" << false;
        QTest::newRow("typed, another program and back, closed") << true << "program"
                                                                 << "close" << true;
    }
    void detailsAreStoredWhenTypedSinceActivation()
    {
        QFETCH(bool, type);
        QFETCH(QString, awayAndBack);
        QFETCH(QString, ending);
        QFETCH(bool, storedAtTheEnd);
        Rig rig;
        const QString before = QStringLiteral("СТО «Форсаж»");
        const QString typed = before + QStringLiteral(", tel. 55-12-34");
        QVERIFY(rig.showActive());
        if (type)
            rig.typeDetails(QStringLiteral(", tel. 55-12-34"));
        // Typing alone writes nothing to the file.
        QCOMPARE(storedRow(rig.base).privat, before);
        if (!awayAndBack.isEmpty()) {
            auto other = std::make_unique<QWidget>();
            other->show();
            other->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(other.get()));
            // Another program has the focus: no window of this one has it.
            if (awayAndBack == QLatin1String("program")) {
                other.reset();
                // The focus change arrives through the event loop, so it is waited for.
                QTRY_VERIFY(!QGuiApplication::focusWindow());
            }
            rig.form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
        }
        if (ending == QLatin1String("close")) {
            QVERIFY(rig.form->close());
        } else if (ending == QLatin1String("escape")) {
            QTest::keyClick(rig.form->DBMemo1, Qt::Key_Escape);
        } else {
            QTest::mouseClick(rig.form->Shapes[3], Qt::LeftButton);
            rig.answer(QColor(Qt::magenta));
        }
        // A pick leaves the dialog open; the other two endings hide it.
        QCOMPARE(rig.form->isVisible(), ending == QLatin1String("pick"));
        QCOMPARE(storedRow(rig.base).privat, storedAtTheEnd ? typed : before);
        // Not stored means not posted at all: the row is still the memo's, in edit state.
        QCOMPARE(rig.settings().state() == Table::State::Browse, storedAtTheEnd);

        // What the memo holds goes with the next post of the row.
        rig.form->Button1->click();
        // For the text typed before a visit to the main window, closing stored nothing, yet it is
        // stored here: the memo still held it. click() works on the hidden dialog's button too.
        QCOMPARE(storedRow(rig.base).privat, type ? typed : before);
    }

    void flowUnitTypedAndStored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending"); // close or pick
        QTest::newRow("closed") << "см³"
                                << "close";
        QTest::newRow("with a colour") << "л"
                                       << "pick";
        QTest::newRow("cleared: «мл»") << ""
                                       << "close";
    }
    // The flow unit of the report on the first page: empty shows «мл» greyed, what is typed is
    // stored like the details, on closing or with the next post of the row.
    void flowUnitTypedAndStored()
    {
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        Rig rig;
        Table& t = rig.settings();
        t.Edit();
        t.FieldByName(QStringLiteral("FlowUnit")).setAsString(QStringLiteral("мм³"));
        t.Post();
        QVERIFY(rig.showActive());
        QLineEdit* unit = rig.form->DBEditFlowUnit;
        QCOMPARE(unit->text(), QStringLiteral("мм³"));
        QCOMPARE(unit->placeholderText(), QStringLiteral("мл"));
        QVERIFY(unit->isVisible());
        unit->setFocus();
        QTest::keyClick(unit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(unit, Qt::Key_Backspace);
        // Typed key by key: QTest's own clicks know only Latin-1 keys.
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, unit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(unit->text(), typed);
        QVERIFY(rig.form->detailsChanged());
        if (ending == QLatin1String("close")) {
            QVERIFY(rig.form->close());
        } else {
            QTest::mouseClick(rig.form->Shapes[0], Qt::LeftButton);
            rig.answer(QColor(Qt::magenta));
        }
        QCOMPARE(storedFlowUnit(rig.base), typed);
    }

    void aLoadIsNoChangeOfTheDetails()
    {
        Rig rig;
        QVERIFY(rig.showActive());
        Table& t = rig.settings();
        // No Edit() is needed, as showing the dialog has already put the row in edit state.
        t.FieldByName(QStringLiteral("Privat")).setAsString(QStringLiteral("Другие реквизиты"));
        t.Post();
        QCOMPARE(rig.form->DBMemo1->toPlainText(), QStringLiteral("Другие реквизиты"));
        // The memo's text changed through the field and not through typing, so it must not count
        // as the operator's change.
        QVERIFY(!rig.form->detailsChanged());
    }

    void showingAgainRaisesTheOpenWindow()
    {
        Rig rig;
        // A known place and size for the main window, so that centring the dialog over it can be
        // checked.
        rig.mainWindow.setGeometry(100, 100, 800, 600);
        rig.mainWindow.show();
        QVERIFY(rig.showActive());
        QCOMPARE(rig.form->frameGeometry().center(), rig.mainWindow.frameGeometry().center());
        rig.typeDetails(QStringLiteral("!"));
        rig.mainWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.mainWindow));
        // The second showing must not reload the memo from the row, or the unposted exclamation
        // mark would be lost.
        QVERIFY(rig.showActive());
        // The same window, its text as typed.
        QCOMPARE(rig.form->DBMemo1->toPlainText(), QStringLiteral("СТО «Форсаж»!"));
    }

    void thePastDateCheckBoxIsThePermissionAndStartsOff()
    {
        Rig rig;
        QVERIFY(!rig.form->CheckBox1->isChecked());
        rig.form->CheckBox1->setChecked(true);
        QVERIFY(rig.pastDates.permitted());
        rig.form = std::make_unique<FormSetup>(
            rig.settings(), rig.pastDates, *rig.norms, rig.dialogs, &rig.mainWindow);
        QVERIFY(!rig.form->CheckBox1->isChecked());
        QVERIFY(!rig.pastDates.permitted());
        QVERIFY(rig.showActive());
        QTest::mouseClick(rig.form->CheckBox1, Qt::LeftButton);
        QVERIFY(rig.pastDates.permitted());
        QTest::mouseClick(rig.form->CheckBox1, Qt::LeftButton);
        QVERIFY(!rig.pastDates.permitted());
    }

    void closingAfterTheTablesAreClosedTouchesNothing()
    {
        Rig rig;
        QVERIFY(rig.showActive());
        rig.typeDetails(QStringLiteral("!"));
        // The program's end: the main window stores the row and closes the tables first.
        rig.settings().Post();
        rig.tables->closeAtFormClose();
        // The typed text would normally be stored on closing; with the tables closed the dialog
        // must close without posting.
        QVERIFY(rig.form->close());
        QCOMPARE(storedRow(rig.base).privat, QStringLiteral("СТО «Форсаж»!"));
        // Destroys the dialog while the tables are closed, as part of the test. The destructor of
        // Rig then finds it already empty.
        rig.form.reset();
    }
};

QTEST_MAIN(TstFormSetup)
#include "tst_form_setup.moc"
