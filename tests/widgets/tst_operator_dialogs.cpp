/*
 * Checks the message boxes of MessageBoxDialogs and the stderr lines of BatchDialogs. A box test
 * calls the dialog, finds the box it left open through shownBox(), inspects it and presses a
 * button; no event loop has to run in between, because the dialog calls return at once. Tests of
 * stderr run their calls inside stderrOf(). Errors thrown by an answer go to the dialogs that
 * OrvexApplication holds for the whole program, so a test that changes that pointer has to put it
 * back.
 */
#include "ScriptedDialogs.h"
#include "store/TableError.h"
#include "widgets/BatchDialogs.h"
#include "widgets/MessageBoxDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

using namespace orvex;

namespace {

// The one message box on screen, or null when there is none or more than one.
QMessageBox* shownBox()
{
    QMessageBox* found = nullptr;
    int count = 0;
    // Visibility matters: a box that was closed but is not deleted yet is still listed among the
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            found = box;
            ++count;
        }
    // Two visible boxes give null as well, so a stray second box fails the caller's check instead
    // of one of them being picked by chance.
    return count == 1 ? found : nullptr;
}

// What `f` writes to stderr.
template <class F> QString stderrOf(F f)
{
    // The file is removed when this object goes out of scope, after its content has been read.
    QTemporaryFile file;
    if (!file.open())
        return QStringLiteral("<no temporary file>");
    // Text buffered earlier has to leave for the real stderr now, or it would land in the file and
    // be taken for output of `f`.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr, since the next dup2() closes descriptor 2
    // before reusing its number.
    const int saved = dup(2);
    dup2(file.handle(), 2);
    f();
    // The flush comes before descriptor 2 is restored; later, text still in the buffer would go to
    // the real stderr and be missing from the result.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Descriptor 2 was a duplicate of the file's own and shared its offset, so the writes left
    // that offset at the end of the text.
    file.seek(0);
    return QString::fromLocal8Bit(file.readAll());
}

} // namespace

// The screen's boxes and the batch run's stderr, offscreen: texts, buttons, defaults and
// modality as the operator gets them, and answers that run later inside the error boundary.
class OperatorDialogsTest : public QObject
{
    Q_OBJECT

    QWidget m_window;

private slots:
    void initTestCase() { m_window.show(); }
    // Runs after each test function and each data row. topLevelWidgets() returns its list by
    // value, so deleting a box does not disturb the loop.
    void cleanup()
    {
        // A test that failed half way leaves no box for the next one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w))
                delete w;
    }

    void questionsOpenAndAnswerLater_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<bool>("parented");
        QTest::addColumn<QString>("press"); // yes, no, close
        QTest::newRow("question, Yes") << false << true << "yes";
        QTest::newRow("question, No") << false << true << "no";
        QTest::newRow("question closed") << false << true << "close";
        QTest::newRow("question without a window, Yes") << false << false << "yes";
        QTest::newRow("delete, Yes") << true << true << "yes";
        QTest::newRow("delete, No") << true << true << "no";
    }
    void questionsOpenAndAnswerLater()
    {
        QFETCH(bool, deleting);
        QFETCH(bool, parented);
        QFETCH(QString, press);
        MessageBoxDialogs dialogs;
        // The answers hold this list by reference and run after ask() or askDelete() has returned,
        // so it has to live until the box is closed. It records order and repeats too: an answer
        // run twice would give two entries.
        QStringList ran;
        QWidget* parent = parented ? &m_window : nullptr;
        if (deleting)
            dialogs.askDelete(parent, "Удалить запись?", [&] { ran << "yes"; });
        else
            dialogs.ask(
                parent, "Записать?", [&] { ran << "yes"; }, [&] { ran << "no"; }, "Вопрос");
        // The handler that asked has returned; nothing ran yet.
        QVERIFY(ran.isEmpty());
        QMessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), deleting ? "Удалить запись?" : "Записать?");
        QCOMPARE(box->windowTitle(), deleting ? "Внимание!" : "Вопрос");
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // A deletion defaults to No, so a hasty Enter deletes nothing; an ordinary question
        // defaults to Yes. The cast is there because QCOMPARE wants one type on both sides, and
        // defaultButton() returns a QPushButton while button() returns a QAbstractButton.
        QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()),
            box->button(deleting ? QMessageBox::No : QMessageBox::Yes));
        // open() makes any dialog window-modal; without a window that holds the whole program.
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->parentWidget(), parent);
        // Turns null when the box is destroyed, which lets the end of the test wait for the
        // deletion without touching a dead pointer.
        QPointer<QMessageBox> alive(box);
        if (press == "close")
            box->reject();
        else
            box->button(press == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
        // Closing the box counts as No: the row "question closed" expects the same single "no" as
        // pressing the button. A refused deletion expects an empty list, because askDelete() was
        // given only the action for Yes.
        QStringList expected;
        if (press == "yes")
            expected << "yes";
        else if (!deleting)
            expected << "no";
        // Compared right after the click with no waiting, so the answer has to run within the
        // click itself, before the box is deleted.
        QCOMPARE(ran, expected);
        // Deleted once closed: nothing piles up over a day's questions.
        QTRY_VERIFY(!alive);
    }

    void offersRunOnlyTheirAction_data()
    {
        QTest::addColumn<QString>("press"); // action, decline, escape
        QTest::newRow("the action") << "action";
        QTest::newRow("declined") << "decline";
        QTest::newRow("Escape") << "escape";
    }
    void offersRunOnlyTheirAction()
    {
        QFETCH(QString, press);
        MessageBoxDialogs dialogs;
        int ran = 0;
        dialogs.offer(&m_window, "Orvex Terminal", "Нет папки с базой", "Создать пустую базу",
            "Продолжить без базы", [&] { ++ran; });
        QCOMPARE(ran, 0);
        QMessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), "Orvex Terminal");
        QCOMPARE(box->text(), "Нет папки с базой");
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        // The two buttons carry texts of their own instead of standard ones, so they are told
        // apart by their roles: the default button is the action, the escape button is the
        // refusal.
        const QList<QAbstractButton*> buttons = box->buttons();
        QCOMPARE(buttons.size(), 2);
        QAbstractButton* action = box->defaultButton();
        QVERIFY(action);
        QCOMPARE(action->text(), "Создать пустую базу");
        QCOMPARE(box->escapeButton()->text(), "Продолжить без базы");
        QPointer<QMessageBox> alive(box);
        if (press == "action")
            action->click();
        else if (press == "decline")
            box->escapeButton()->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
        // Declining and Escape end alike: only the row "action" raises the counter, and exactly
        // once.
        QCOMPARE(ran, press == "action" ? 1 : 0);
        QTRY_VERIFY(!alive);
    }

    // An answer that fails is shown by the error boundary, not carried out of Qt's dispatch.
    void failingAnswerIsShownByTheBoundary()
    {
        // Being constructed makes this object the program's current dialogs, as
        // boundaryShowsEscapedErrors() verifies, so it has to exist before the answer throws.
        test::ScriptedDialogs boundary;
        MessageBoxDialogs dialogs;
        dialogs.ask(&m_window, "Удалить?",
            [] { throw TableError(QStringLiteral("Cannot delete record in ot_car.DB")); });
        QMessageBox* box = shownBox();
        QVERIFY(box);
        // The click has to return normally. An exception leaving the answer would unwind through
        // Qt's signal delivery, which does not support that.
        box->button(QMessageBox::Yes)->click();
        QCOMPARE(boundary.messagesShown(), 1);
        QCOMPARE(boundary.lastMessage(), "Cannot delete record in ot_car.DB");
        QVERIFY(boundary.messages().first().error);
    }

    void messagesHaveOneButton_data()
    {
        QTest::addColumn<QString>("kind"); // warning, error, done
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::newRow("warning") << "warning"
                                 << "Справка" << int(QMessageBox::Warning);
        QTest::newRow("error") << "error"
                               << "Справка" << int(QMessageBox::Critical);
        // A success box: information, under the program's name.
        QTest::newRow("done") << "done"
                              << "Orvex Terminal" << int(QMessageBox::Information);
    }
    // `kind` picks the call. inform() gets no caption, and the row expects the program's name in
    // the title; message() gets "Справка", and its last argument chooses the Critical icon over
    // Warning.
    void messagesHaveOneButton()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        MessageBoxDialogs dialogs;
        m_window.activateWindow();
        if (kind == "done")
            dialogs.inform("Файл помощи не найден");
        else
            dialogs.message("Справка", "Файл помощи не найден", kind == "error");
        QMessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), caption);
        QCOMPARE(box->text(), "Файл помощи не найден");
        QCOMPARE(int(box->icon()), icon);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QPointer<QMessageBox> alive(box);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!alive);
    }

    // The box after which the program cannot go on: `closed` waits for the operator, and the
    // caption is given room in the box.
    void fatalWaitsForTheOperator()
    {
        MessageBoxDialogs dialogs;
        int closed = 0;
        const QString caption = QStringLiteral("Аппаратное несоответствие");
        dialogs.fatal(&m_window, caption, "Версия модуля 6.4\nтребуется  6.5", [&] { ++closed; });
        QMessageBox* box = shownBox();
        QVERIFY(box);
        // The callback must not run while the box is open, and one press of OK must run it exactly
        // once, so a caller can end the program from there.
        QCOMPARE(closed, 0);
        QCOMPARE(box->windowTitle(), caption);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->parentWidget(), &m_window);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(box->styleSheet().contains("min-width"));
        box->button(QMessageBox::Ok)->click();
        QCOMPARE(closed, 1);
    }

    // Each kind of callback adds its own amount, so the sum tells which ones ran: 1 for a
    // question's answer, 100 for the offer, 10 for the fatal box. The expected 10 is the fatal one
    // alone; 11 would mean that one question was answered too, 110 that the offer was accepted.
    void batchWritesMessagesAndLeavesQuestions()
    {
        BatchDialogs dialogs;
        int ran = 0;
        const QString said = stderrOf([&] {
            dialogs.ask(
                nullptr, "Записать?", [&] { ++ran; }, [&] { ++ran; });
            dialogs.askDelete(&m_window, "Удалить?", [&] { ++ran; });
            dialogs.warn("Нет данных для записи");
            dialogs.inform("Резервная копия базы сделана");
            dialogs.offer(&m_window, "Orvex Terminal", "Нет папки с базой", "Создать", "Нет",
                [&] { ran += 100; });
            dialogs.showError("Cannot post record");
            dialogs.messageAndWait("Ошибка", "Программа уже запущена!", true);
            dialogs.fatal(&m_window, "Аппаратное несоответствие", "6.4", [&] { ran += 10; });
        });
        QVERIFY(!shownBox());
        // Unanswered questions and offers run nothing; the fatal box counts as read at once.
        QCOMPARE(ran, 10);
        // The lines stand in the order of the calls. The two questions leave no line, while the
        // offer still writes its text though its action is not run. showError() has no caption to
        // print, so its line starts with the application name.
        QCOMPARE(said,
            QStringLiteral("Внимание!: Нет данных для записи\n"
                           "Orvex Terminal: Резервная копия базы сделана\n"
                           "Orvex Terminal: Нет папки с базой\n")
                + QCoreApplication::applicationName()
                + QStringLiteral(": Cannot post record\n"
                                 "Ошибка: Программа уже запущена!\n"
                                 "Аппаратное несоответствие: 6.4\n"));
    }

    // Escaped errors reach the dialogs the boundary was given, and stderr before any.
    void boundaryShowsEscapedErrors()
    {
        // The pointer is shared by the whole program, so the former dialogs are remembered here
        // and put back at the end for the tests that follow.
        OperatorDialogs* before = OrvexApplication::dialogs();
        OrvexApplication::setDialogs(nullptr);
        // With no dialogs set, guard() still has to catch the error; the text then goes to stderr
        // after the application name.
        const QString said = stderrOf(
            [] { OrvexApplication::guard([] { throw TableError(QStringLiteral("первая")); }); });
        QCOMPARE(said, QCoreApplication::applicationName() + QStringLiteral(": первая\n"));
        {
            // The object registers itself for the length of this block. The pointer was null
            // before it, and the check after the block expects null again, so no pointer to the
            // destroyed object stays behind.
            test::ScriptedDialogs boundary;
            QCOMPARE(OrvexApplication::dialogs(), &boundary);
            OrvexApplication::guard([] { throw TableError(QStringLiteral("вторая")); });
            QCOMPARE(boundary.messagesShown(), 1);
            QCOMPARE(boundary.lastMessage(), "вторая");
        }
        QCOMPARE(OrvexApplication::dialogs(), nullptr);
        OrvexApplication::setDialogs(before);
    }
};

// The macro creates the application before the test object. That order is required, because
// m_window is a QWidget member and no widget may be constructed earlier.
QTEST_MAIN(OperatorDialogsTest)
#include "tst_operator_dialogs.moc"
