/*
 * Damages one table file of a freshly created base in a chosen way, then runs the real window
 * start-up on it and checks what still works. A helper spoils the file on disk before any rig
 * opens the base, and the test remembers the file's bytes and the folder listing to compare at the
 * end. Messages are counted from a baseline taken before start-up, so later steps can show that
 * nothing was said twice. The rig lives in an inner block because the settings row is read back by
 * a second rig only after the first has gone.
 */
#include "WindowRig.h"
#include "base/CreateBase.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/LookupMenus.h"
#include "store/Field.h"
#include "widgets/OrvexApplication.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

namespace {

// Gives an empty array when the path cannot be opened as a file. A folder put in the file's place
// therefore reads as empty both before and after the run.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs raw SQL on a table file, past the application's own Table class, so a test can write what
// the application itself might not. A failed QVERIFY here leaves only this helper; the caller goes
// on unless it asks QTest::currentTestFailed().
void sql(const QString& path, const QStringList& statements)
{
    {
        // The handle and the query live in this block because Qt wants both destroyed before
        // removeDatabase() drops the connection. The name "raw" is then free for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "raw");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements) {
            QVERIFY2(q.exec(s), qPrintable(s));
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("raw");
}

// Replaces a good table file by a damaged one. "zero length" has no branch of its own: bytes stays
// empty and the truncating open at the end leaves a file of 0 bytes.
void damage(const QString& path, const QString& how)
{
    const QByteArray good = contents(path);
    QByteArray bytes;
    if (how == "random bytes") {
        bytes.resize(8192);
        // The fixed seed gives the same 8192 bytes in each run, so a failing row can be repeated.
        QRandomGenerator rng(11);
        for (char& c : bytes)
            c = char(rng.bounded(256));
    } else if (how == "truncated") {
        // An SQLite file is a whole number of pages, each a power of two of at least 512 bytes.
        // Cutting 1000 bytes therefore ends the file inside a page, while its header stays intact.
        bytes = good.left(good.size() - 1000);
    } else if (how == "directory") {
        // The folder takes the file's name, so this case returns before the write below, which
        // needs a plain file.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        return;
    } else if (how == "wrong schema") {
        // Another program's file under our name, in the rollback journal.
        QVERIFY(QFile::remove(path));
        // The file was removed above, so SQLite makes a new, valid database here that merely lacks
        // our table.
        sql(path,
            {"PRAGMA journal_mode=DELETE", "CREATE TABLE other (a TEXT, b INTEGER)",
                "INSERT INTO other VALUES ('x', 1)"});
        return;
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Hidden entries are listed too, so a journal or temporary file left beside the tables shows up as
// a difference.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// One damaged table through the real start-up: it takes only its own tab or list along, the
// operator hears of it once, everything else works, and its file is left as it was.
class DamagedTableTest : public QObject
{
    Q_OBJECT

private slots:

    void oneTableDownTheRestWorks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("said");
        // Each pair holds the kind of damage as damage() knows it and the words the operator's
        // message must contain for it. Six files with five kinds of damage make 30 rows, named
        // like "ot_car.DB, truncated".
        const QList<std::pair<const char*, const char*>> damages = {
            {"random bytes", "файл поврежден или это не таблица"},
            {"zero length", "файл пуст"},
            {"truncated", "файл обрезан"},
            {"wrong schema", "в файле нет таблицы"},
            {"directory", "на месте файла папка"},
        };
        for (const char* file : {"ot_car.DB", "ot_inj.DB", "ot_comment.DB", "ot_etalon.db",
                 "ot_klient.DB", "ot_orvex.DB"})
            for (const auto& [how, said] : damages)
                QTest::addRow("%s, %s", file, how)
                    << QString::fromLatin1(file) << QString::fromLatin1(how)
                    << QString::fromUtf8(said);
    }
    // Each row spoils one file, starts up, checks tabs, lists and menus, stores records in the
    // tables that opened, closes, and compares the folder with its state before start-up.
    void oneTableDownTheRestWorks()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base"));
        createBase(base);
        const QString path = QDir(base).filePath(file);
        ::damage(path, damage);
        // A QVERIFY that fails inside damage() returns only from there, so the row has to stop
        // here itself.
        if (QTest::currentTestFailed())
            return;
        const QByteArray before = contents(path);
        const QStringList filesBefore = entries(base);

        {
            WindowRig rig(base);
            // Only the difference from this count is checked from here on.
            const int shown = rig.dialogs.messagesShown();
            MainWindow& w = rig.window;
            Tables& t = rig.tables;
            rig.base.FormCreate();
            w.show();
            rig.base.FormActivate();
            rig.live.refresh();
            // Creation, showing, activation and a live refresh together give one message, however
            // many of them meet the closed table.
            QCOMPARE(rig.dialogs.messagesShown() - shown, 1);
            const QString text = rig.dialogs.lastMessage();
            QVERIFY2(text.contains(QStringLiteral("Таблица %1 не открывается: %2").arg(file, said)),
                qPrintable(text));
            QCOMPARE(text.count(QStringLiteral("не открывается")), 1);

            // Each flag is true when that table was left whole in this row, and so is expected to
            // be open.
            const bool klient = file != "ot_klient.DB";
            const bool etalon = file != "ot_etalon.db";
            const bool orvex = file != "ot_orvex.DB";
            QCOMPARE(t.TableKl.isActive(), klient);
            QCOMPARE(t.TableEt.isActive(), etalon);
            QCOMPARE(t.TableOrvex.isActive(), orvex);
            QCOMPARE(t.TableCar.isActive(), file != "ot_car.DB");
            QCOMPARE(t.TableInj.isActive(), file != "ot_inj.DB");
            QCOMPARE(t.TableComment.isActive(), file != "ot_comment.DB");
            // The report tab goes with the client table, the etalon tab with its own, and the
            // terminal tab stays enabled in each row.
            QCOMPARE(child<QTabWidget>(w, "PageControl1")->isTabEnabled(MainWindow::TabKl), klient);
            QCOMPARE(
                child<QTabWidget>(w, "PageControl1")->isTabEnabled(MainWindow::TabReport), klient);
            QCOMPARE(
                child<QTabWidget>(w, "PageControl1")->isTabEnabled(MainWindow::TabEtalon), etalon);
            QCOMPARE(
                child<QTabWidget>(w, "PageControl1")->isTabEnabled(MainWindow::TabTerminal), true);
            if (!etalon) {
                // Storing an etalon says plainly that their table is not open.
                child<QAction>(w, "StoreEtalon1")->trigger();
                // The second message answers the operator's command; it is not a repeat of the one
                // from start-up.
                QCOMPARE(rig.dialogs.messagesShown() - shown, 2);
                QVERIFY2(rig.dialogs.lastMessage().contains(
                             QStringLiteral("Таблица эталонов ot_etalon.db не открыта")),
                    qPrintable(rig.dialogs.lastMessage()));
            }

            // A list that did not open says so in its menu, and its delete command is off.
            const std::pair<Table*, QMenu*> lists[3]
                = {{&t.TableInj, child<ClientTab>(w, "TabSheetKl")->PopupMenuInj},
                    {&t.TableCar, child<ClientTab>(w, "TabSheetKl")->PopupMenuCar},
                    {&t.TableComment, child<ClientTab>(w, "TabSheetKl")->PopupMenuComment}};
            // The commands stand in the same order as lists: DeleteRecord for injectors, N5 for
            // cars, N4 for comments. Reordering one array without the other would check the wrong
            // pair.
            for (std::size_t i = 0; i < 3; ++i) {
                const bool open = lists[i].first->isActive();
                const char* deleteCommands[3] = {"DeleteRecord", "N5", "N4"};
                QCOMPARE(child<QAction>(w, deleteCommands[i])->isEnabled(), open);
                if (!open) {
                    // The menu of a closed list holds a single disabled entry naming the file, so
                    // there is nothing to pick from it.
                    QCOMPARE(lists[i].second->actions().size(), 1);
                    QVERIFY(!lists[i].second->actions()[0]->isEnabled());
                    QVERIFY(lists[i].second->actions()[0]->text().contains(file));
                }
            }

            // The tables that opened work: a client and an etalon are stored, their car and
            // injector join the lists that are open, and nothing says anything.
            if (klient) {
                child<QTabWidget>(w, "PageControl1")->setCurrentIndex(MainWindow::TabKl);
                // Posting a client also adds its car and injector to the lookup tables. With one
                // of those closed the post must still succeed, so each lookup is checked only if
                // it is open.
                t.TableKl.Insert();
                t.TableKl.FieldByName("NrAvto").setAsString("A123BC");
                t.TableKl.FieldByName("Car").setAsString("Audi A4");
                t.TableKl.FieldByName("Injector").setAsString("Bosch 0280");
                t.TableKl.Post();
                QCOMPARE(t.TableKl.recordCount(), 1);
                if (t.TableCar.isActive())
                    QVERIFY(t.TableCar.FindKey("Audi A4"));
                if (t.TableInj.isActive())
                    QVERIFY(t.TableInj.FindKey("Bosch 0280"));
            }
            if (etalon) {
                t.TableEt.Insert();
                t.TableEt.FieldByName("Injector").setAsString("Siemens Deka");
                t.TableEt.Post();
                QCOMPARE(t.TableEt.recordCount(), 1);
            }
            child<QTabWidget>(w, "PageControl1")->setCurrentIndex(MainWindow::TabTerminal);
            rig.base.FormActivate();
            rig.live.refresh();
            QVERIFY(w.close());
            // One message from start-up, plus the refused store when the etalon table was the
            // damaged one. Storing records, switching tabs, refreshing and closing added none.
            QCOMPARE(rig.dialogs.messagesShown() - shown, etalon ? 1 : 2);
        }

        // The settings row followed what opened.
        if (file != "ot_orvex.DB") {
            // A second start reads the position the first one left. One client was posted, so
            // PosKl is 1, or 0 when the client table never opened. With ot_orvex.DB damaged there
            // is no such row to read.
            WindowRig rig(base);
            rig.base.FormCreate();
            const int posKl = rig.tables.TableOrvex.FieldByName("PosKl").AsInteger();
            QCOMPARE(posKl, file == "ot_klient.DB" ? 0 : 1);
        }

        // The refused file is as it was, and nothing was left beside it.
        QCOMPARE(entries(base), filesBefore);
        QVERIFY(contents(path) == before);
    }

    // A client whose date field holds text: said once at start-up, in Russian, naming the
    // table, the record and the field.
    void textInADateFieldIsSaidOnce()
    {
        // Both clients are written with raw SQL, which lets text into the Date field of the second
        // one.
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base"));
        createBase(base);
        sql(QDir(base).filePath("ot_klient.DB"),
            {"INSERT INTO ot_klient (NrAvto, Date) VALUES ('A1', '2024-05-01T10:00:00')",
                "INSERT INTO ot_klient (NrAvto, Date) VALUES ('B2', 'not a date')"});
        // The saved position makes start-up land on record 2, the one with the bad date, as the
        // recNo() check below confirms.
        sql(QDir(base).filePath("ot_orvex.DB"), {"UPDATE ot_orvex SET PosKl = 2"});
        WindowRig rig(base);
        const int shown = rig.dialogs.messagesShown();
        rig.base.FormCreate();
        rig.window.show();
        rig.base.FormActivate();
        child<QTabWidget>(rig.window, "PageControl1")->setCurrentIndex(MainWindow::TabKl);
        QCOMPARE(rig.tables.TableKl.recNo(), 2);
        // Creation, activation and the switch to the client tab can each bring the record up, yet
        // the operator is told once.
        QCOMPARE(rig.dialogs.messagesShown() - shown, 1);
        const QString text = rig.dialogs.lastMessage();
        QVERIFY2(text.startsWith(QStringLiteral("В таблице ot_klient.DB, запись 2, в поле Date не "
                                                "дата и время: 'not a date'")),
            qPrintable(text));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DamagedTableTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_damaged_table.moc"
