#include "RunUntil.h"
#include "StoreFixture.h"
#include "WindowRig.h"
#include "app/FormSetup.h"
#include "base/CreateBase.h"
#include "clients/ui/ClientTab.h"
#include "report/ui/ReportTab.h"
#include "store/Field.h"
#include "store/TableError.h"
#include "widgets/ConflictDialog.h"
#include "widgets/DBMemo.h"
#include "widgets/DBNavigator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace orvex;
using namespace orvex::test;

// Two stations on one server base, the terminal's window on one of them: this station's post of
// a client that the desk changed or deleted meanwhile stores beside the desk's change when they
// touched different fields, and otherwise shows the refusal and both versions field by field in
// one window; what is stored is exactly what its last column shows. Nothing is overwritten
// without the operator's choice, neither here nor by the desk's next post.
class KeptValuesTest : public QObject
{
    Q_OBJECT

    struct Station
    {
        Session session;
        Table table {session};
        Station(const QString& name, const QString& uri)
            : session(name)
        {
            session.open();
            table.setDatabaseName(uri);
            table.setTableName(QStringLiteral("ot_klient.DB"));
            table.Open();
        }
    };

    static QString stored(const QString& uri, const char* field)
    {
        Station check(QStringLiteral("check"), uri);
        return check.table.recordCount() > 0
            ? check.table.FieldByName(QLatin1String(field)).AsString()
            : QStringLiteral("<none>");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(serverAdminProblem().isEmpty(), qPrintable(serverAdminProblem()));
    }

    // «обе» for a text: the other station's, then what was added here; both whole otherwise.
    void bothTexts_data()
    {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("both");
        QTest::newRow("both added to one text")
            << "Осмотр; течь"
            << "Осмотр; сетки" << QVariant("Осмотр") << "Осмотр; течь; сетки";
        QTest::newRow("what was there not known") << "Течь"
                                                  << "Сетки" << QVariant() << "Течь\nСетки";
        QTest::newRow("rewritten here") << "Осмотр; течь"
                                        << "Сетки" << QVariant("Осмотр") << "Осмотр; течь\nСетки";
        QTest::newRow("the same text") << "Течь"
                                       << "Течь" << QVariant() << "Течь";
        QTest::newRow("nothing there") << ""
                                       << "Сетки" << QVariant("Осмотр") << "Сетки";
        QTest::newRow("nothing here") << "Течь"
                                      << "" << QVariant("Осмотр") << "Течь";
    }
    void bothTexts()
    {
        QFETCH(QString, theirs);
        QFETCH(QString, mine);
        QFETCH(QVariant, before);
        QFETCH(QString, both);
        QCOMPARE(ConflictDialog::bothTexts(theirs, mine, before), both);
    }

    void refusedPost_data()
    {
        // The record holds «Осмотр»; the operator adds «; сетки» in the memo while the desk does
        // what `desk` says, then presses ✓ and picks `pick` for the comment (or «Не сохранять»).
        QTest::addColumn<QString>("desk"); // Comment, Car or delete
        QTest::addColumn<QString>("pick"); // mine, theirs, both, drop; empty: no window
        QTest::addColumn<QString>("comment"); // stored in the end
        QTest::addColumn<QString>("car");
        QTest::newRow("both changed the comment, mine kept") << "Comment"
                                                             << "mine"
                                                             << "Осмотр; сетки"
                                                             << "Нива";
        QTest::newRow("both changed the comment, the desk's kept") << "Comment"
                                                                   << "theirs"
                                                                   << "Осмотр; течь"
                                                                   << "Нива";
        QTest::newRow("both changed the comment, both kept") << "Comment"
                                                             << "both"
                                                             << "Осмотр; течь; сетки"
                                                             << "Нива";
        QTest::newRow("both changed the comment, nothing stored") << "Comment"
                                                                  << "drop"
                                                                  << "Осмотр; течь"
                                                                  << "Нива";
        QTest::newRow("the desk changed the car: both stored, nothing asked") << "Car"
                                                                              << ""
                                                                              << "Осмотр; сетки"
                                                                              << "Лада";
        QTest::newRow("deleted at the desk, stored anew") << "delete"
                                                          << "mine"
                                                          << "Осмотр; сетки"
                                                          << "<new>";
    }
    void refusedPost()
    {
        QFETCH(QString, desk);
        QFETCH(QString, pick);
        QFETCH(QString, comment);
        QFETCH(QString, car);
        ServerScratch scratch;
        createBase(scratch.uri);
        WindowRig rig(scratch.uri);
        rig.base.FormCreate();
        rig.window.show();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabKl);
        auto* tab = child<ClientTab>(rig.window, "TabSheetKl");
        Table& kl = rig.tables.TableKl;
        kl.Insert();
        kl.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("А299ВС176"));
        kl.FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Нива"));
        kl.FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("Осмотр"));
        kl.Post();
        const QString date = kl.FieldByName(QStringLiteral("Date")).AsString();
        QCOMPARE(tab->DBMemo1->toPlainText(), QStringLiteral("Осмотр"));

        // Typed here before this station heard of the desk's change.
        tab->DBMemo1->setFocus();
        tab->DBMemo1->moveCursor(QTextCursor::End);
        for (QChar c : QStringLiteral("; сетки"))
            QTest::sendKeyEvent(QTest::Click, tab->DBMemo1, Qt::Key_unknown, QString(c), {});
        QCOMPARE(kl.state(), Table::State::Edit);
        Station other(QStringLiteral("desk"), scratch.uri);
        if (desk == QLatin1String("delete")) {
            other.table.Delete();
        } else {
            other.table.Edit();
            other.table.FieldByName(desk).setAsString(desk == QLatin1String("Car")
                    ? QStringLiteral("Лада")
                    : QStringLiteral("Осмотр; течь"));
            other.table.Post();
            // The desk goes on typing from what it has read.
            other.table.Edit();
            other.table.FieldByName(QStringLiteral("Comment"))
                .setAsString(QStringLiteral("Осмотр; течь; замена"));
        }
        tab->DBNavigator1->button(DBNavigator::Post)->click();
        // The refusal is in the window that asks; no box of its own before or after it.
        QCOMPARE(rig.dialogs.messagesShown(), 0);
        if (pick.isEmpty()) {
            QCOMPARE(kl.state(), Table::State::Browse);
            QVERIFY(!runUntil([&] { return rig.window.findChild<ConflictDialog*>(); }, 200));
        } else {
            QVERIFY(runUntil([&] { return rig.window.findChild<ConflictDialog*>(); }, 5000));
            auto* dialog = rig.window.findChild<ConflictDialog*>();
            const QString refusal = dialog->findChild<QLabel*>("LabelRefusal")->text();
            const QString record
                = QStringLiteral("«А299ВС176, Нива, %1» в таблице клиентов %2 на другой станции")
                      .arg(date, desk == QLatin1String("delete") ? "удалена" : "изменена");
            QVERIFY2(refusal.contains(record), qPrintable(refusal));
            QVERIFY2(!refusal.contains("ot_klient") && !refusal.contains("№"), qPrintable(refusal));
            QCOMPARE(dialog->lines(), 1);
            QCOMPARE(dialog->lineName(0), QStringLiteral("Комментарий"));
            QCOMPARE(dialog->mineText(0), QStringLiteral("Осмотр; сетки"));
            if (desk == QLatin1String("Comment")) {
                QVERIFY(dialog->lineClashes(0));
                QCOMPARE(dialog->theirsText(0), QStringLiteral("Осмотр; течь"));
            }
            // The operator picks with the keyboard in the line's box, as it opens on «здесь».
            QComboBox* box = dialog->pickBox(0);
            box->setFocus();
            if (pick == QLatin1String("theirs"))
                QTest::keyClick(box, Qt::Key_Up);
            else if (pick == QLatin1String("both"))
                QTest::keyClick(box, Qt::Key_Down);
            if (pick != QLatin1String("drop"))
                QCOMPARE(dialog->storedText(0), comment);
            QTest::mouseClick(dialog->findChild<QPushButton*>(
                                  pick == QLatin1String("drop") ? "ButtonDrop" : "ButtonStore"),
                Qt::LeftButton);
            QCOMPARE(rig.dialogs.messagesShown(), 0);
            QCOMPARE(kl.state(), Table::State::Browse);
            QVERIFY(kl.keptValues().empty());
        }
        QCOMPARE(stored(scratch.uri, "Comment"), comment);
        QCOMPARE(stored(scratch.uri, "Car"), car == QLatin1String("<new>") ? QString() : car);
        // Every view shows what is stored.
        QCOMPARE(tab->DBMemo1->toPlainText(), comment);

        // The desk's next post of the comment it typed over its old reading: refused where this
        // station stored one, nothing lost.
        if (desk == QLatin1String("delete"))
            return;
        const bool stationStored = comment != QStringLiteral("Осмотр; течь");
        try {
            other.table.Post();
            QVERIFY2(!stationStored, "the desk overwrote this station's comment");
            QCOMPARE(stored(scratch.uri, "Comment"), QStringLiteral("Осмотр; течь; замена"));
        } catch (const TableConflict& e) {
            QVERIFY2(stationStored, qPrintable(e.message()));
            QCOMPARE(stored(scratch.uri, "Comment"), comment);
        }
    }

    // The desk changes the record this station shows: the grid, the comment, the flows, the
    // earlier-visit count and the report on screen follow; a grid cell being typed into here
    // is left open, and its value is stored beside the desk's change.
    void everyViewFollowsTheDesk()
    {
        ServerScratch scratch;
        createBase(scratch.uri);
        WindowRig rig(scratch.uri);
        rig.base.FormCreate();
        rig.window.show();
        auto* pages = child<QTabWidget>(rig.window, "PageControl1");
        pages->setCurrentIndex(MainWindow::TabKl);
        auto* tab = child<ClientTab>(rig.window, "TabSheetKl");
        Table& kl = rig.tables.TableKl;
        for (const char* plate : {"А299ВС176", "В002ВВ", "А299ВС176"}) {
            kl.Insert();
            kl.FieldByName(QStringLiteral("NrAvto")).setAsString(QString::fromUtf8(plate));
            kl.Post();
        }
        kl.setRecNo(3);
        QCOMPARE(tab->DBMemo1->toPlainText(), QString());
        QVERIFY(runUntil([&] { return tab->ButtonEarlier->isVisible(); }, 5000));
        const QString oneEarlier = tab->ButtonEarlier->text();

        Station desk(QStringLiteral("desk"), scratch.uri);
        desk.table.setRecNo(2);
        desk.table.Edit();
        desk.table.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("А299ВС176"));
        desk.table.Post();
        desk.table.setRecNo(3);
        desk.table.Edit();
        desk.table.FieldByName(QStringLiteral("Odometr")).setAsString(QStringLiteral("99999"));
        desk.table.FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("Течь"));
        desk.table.FieldByName(QStringLiteral("PhA_1")).setAsInteger(77);
        desk.table.Post();
        QVERIFY(
            runUntil([&] { return tab->DBMemo1->toPlainText() == QStringLiteral("Течь"); }, 10000));
        QCOMPARE(kl.recNo(), 3);
        const QAbstractItemModel* grid = tab->DBGridKl->model();
        QCOMPARE(grid->data(grid->index(2, 3)).toString(), QStringLiteral("99999"));
        QCOMPARE(tab->flowGrid().cell(1, 1), QStringLiteral("77"));
        // Counted again once the search's keys are read anew.
        QVERIFY2(runUntil(
                     [&] {
                         return tab->ButtonEarlier->isVisible()
                             && tab->ButtonEarlier->text() != oneEarlier
                             && tab->ButtonEarlier->text().contains(u'2');
                     },
                     10000),
            qPrintable(tab->ButtonEarlier->text()));

        // The report on screen.
        pages->setCurrentIndex(MainWindow::TabReport);
        auto* report = child<ReportTab>(rig.window, "TabSheetReport");
        QVERIFY(report->content().memo2().join(u'\n').contains(QStringLiteral("Течь")));
        desk.table.Edit();
        desk.table.FieldByName(QStringLiteral("Comment"))
            .setAsString(QStringLiteral("Течь, сетки"));
        desk.table.Post();
        QVERIFY(runUntil(
            [&] { return report->content().memo2().join(u'\n').contains(QStringLiteral("сетки")); },
            10000));

        // A cell being typed into stays open through the desk's next change.
        pages->setCurrentIndex(MainWindow::TabKl);
        const QModelIndex cell = grid->index(2, 3);
        tab->DBGridKl->setFocus();
        tab->DBGridKl->setCurrentIndex(cell);
        QTest::keyClick(tab->DBGridKl, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(tab->DBGridKl->indexWidget(cell));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("120500"));
        Station witness(QStringLiteral("witness"), scratch.uri);
        QSignalSpy told(&witness.table, &Table::afterRefresh);
        desk.table.Edit();
        desk.table.FieldByName(QStringLiteral("PhA_2")).setAsInteger(158);
        desk.table.Post();
        QVERIFY(told.wait(10000));
        QCOMPARE(tab->DBGridKl->indexWidget(cell), editor);
        QCOMPARE(editor->text(), QStringLiteral("120500"));
        QTest::keyClick(
            editor, Qt::Key_Tab); // to the next cell: the typed value goes to the record
        QCOMPARE(kl.state(), Table::State::Edit);
        kl.Post();
        QCOMPARE(rig.dialogs.messagesShown(), 0);
        Station check(QStringLiteral("check"), scratch.uri);
        check.table.setRecNo(3);
        QCOMPARE(check.table.FieldByName(QStringLiteral("Odometr")).AsString(), "120500");
        QCOMPARE(check.table.FieldByName(QStringLiteral("PhA_2")).AsInteger(), 158);
        QCOMPARE(check.table.FieldByName(QStringLiteral("Comment")).AsString(), "Течь, сетки");
        QVERIFY(
            runUntil([&] { return tab->flowGrid().cell(2, 1) == QStringLiteral("158"); }, 10000));
    }

    // The settings window holds the shared settings row while details are typed; another
    // station picks a colour (and, in the second row, types details too); this station's
    // colour pick stores its details beside the other's colour, or asks with both texts.
    void theSettingsWindowKeepsTypedDetails_data()
    {
        QTest::addColumn<bool>("detailsThere");
        QTest::newRow("a colour there") << false;
        QTest::newRow("a colour and details there, both texts kept") << true;
    }
    void theSettingsWindowKeepsTypedDetails()
    {
        QFETCH(bool, detailsThere);
        ServerScratch scratch;
        createBase(scratch.uri);
        WindowRig rig(scratch.uri);
        rig.terminal.show(); // the window, then the secondary windows
        auto* setup = child<FormSetup>(rig.window, "FormSetup");
        setup->showCentred();
        setup->FormActivate();
        setup->DBMemo1->setFocus();
        for (QChar c : QStringLiteral("СТО «Мотор»"))
            QTest::sendKeyEvent(QTest::Click, setup->DBMemo1, Qt::Key_unknown, QString(c), {});
        QVERIFY(setup->detailsChanged());
        {
            Session deskSession(QStringLiteral("desk"));
            deskSession.open();
            Table desk(deskSession);
            desk.setDatabaseName(scratch.uri);
            desk.setTableName(QStringLiteral("ot_orvex.DB"));
            desk.Open();
            desk.Edit();
            desk.FieldByName(QStringLiteral("Color1")).setAsInteger(255);
            if (detailsThere)
                desk.FieldByName(QStringLiteral("Privat"))
                    .setAsString(QStringLiteral("СТО, ул. Заводская"));
            desk.Post();
        }
        setup->pickColour
            = [](QColor, std::function<void(QColor)> done) { done(QColor(0, 255, 0)); };
        setup->ShapeClick(2);
        QCOMPARE(rig.dialogs.messagesShown(), 0);
        const QString details = detailsThere ? QStringLiteral("СТО, ул. Заводская\nСТО «Мотор»")
                                             : QStringLiteral("СТО «Мотор»");
        if (detailsThere) {
            QVERIFY(runUntil([&] { return rig.window.findChild<ConflictDialog*>(); }, 5000));
            auto* dialog = rig.window.findChild<ConflictDialog*>();
            QVERIFY2(
                dialog->findChild<QLabel*>("LabelRefusal")
                    ->text()
                    .startsWith(QStringLiteral("Настройки программы изменены на другой станции")),
                qPrintable(dialog->findChild<QLabel*>("LabelRefusal")->text()));
            QCOMPARE(dialog->lines(), 2);
            QCOMPARE(dialog->lineName(0), QStringLiteral("Реквизиты СТО"));
            QVERIFY(dialog->lineClashes(0));
            QVERIFY(!dialog->lineClashes(1));
            QCOMPARE(dialog->storedText(1), QStringLiteral("65280"));
            QComboBox* box = dialog->pickBox(0);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down); // «обе»
            QCOMPARE(dialog->storedText(0), details);
            QTest::mouseClick(dialog->findChild<QPushButton*>("ButtonStore"), Qt::LeftButton);
            QCOMPARE(rig.dialogs.messagesShown(), 0);
        }
        Session check(QStringLiteral("check"));
        check.open();
        Table stored(check);
        stored.setDatabaseName(scratch.uri);
        stored.setTableName(QStringLiteral("ot_orvex.DB"));
        stored.Open();
        QCOMPARE(stored.FieldByName(QStringLiteral("Privat")).AsString(), details);
        QCOMPARE(stored.FieldByName(QStringLiteral("Color1")).AsInteger(), 255);
        QCOMPARE(stored.FieldByName(QStringLiteral("Color3")).AsInteger(), 65280);
        QCOMPARE(setup->DBMemo1->toPlainText(), details);
    }
};

QTEST_MAIN(KeptValuesTest)
#include "tst_kept_values.moc"
