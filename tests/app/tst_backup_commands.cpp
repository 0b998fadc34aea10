/*
 * Drives the terminal's backup commands end to end: real bases in a temporary folder, the main
 * window's actions and its close, and dialogs the test answers itself. The tests build their bases
 * with makeBase, open a WindowRig, start a copy, a restore or a close, then wait until the worker
 * is idle or the close is over, because that work finishes after the starting call has returned.
 * Results are read back from disk with BaseCopy::checkCopy, folder listings or a separate
 * connection. The kill test also runs this executable as a child process and then starts the real
 * terminal.
 */
#include "RunUntil.h"
#include "WindowRig.h"
#include "backup/BaseCopy.h"
#include "backup/ui/BackupCommands.h"
#include "base/CreateBase.h"
#include "store/Field.h"
#include "widgets/DBGrid.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// The terminal's copies of its base: today's at the close, one now, and a copy put back.
class BackupCommandsTest : public QObject
{
    Q_OBJECT

    static void addClients(Table& t, const QString& prefix, int n)
    {
        // Numbering starts at 0 in each call, so repeated calls with one prefix store equal
        // numbers. closeMakesTheDaysCopyOnce adds three clients called R0 this way, and they count
        // as three.
        for (int i = 0; i < n; ++i) {
            t.Insert();
            t.FieldByName(QStringLiteral("NrAvto")).setAsString(prefix + QString::number(i));
            t.Post();
        }
    }
    static void addEtalon(Table& t, const QString& name)
    {
        t.Insert();
        t.FieldByName(QStringLiteral("Injector")).setAsString(name);
        t.Post();
    }
    static QStringList entries(const QString& dir)
    {
        // Hidden is needed to see leftovers whose names start with a dot, such as .restoring-
        // folders. Sorting by name lets the tests compare whole lists in a fixed order.
        return QDir(dir).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static bool settled(WindowRig& rig)
    {
        // One wait serves the copy, the check of a chosen folder and the swap, since all of them
        // keep the same worker busy. A dialog the work leads to is looked at after this returns.
        return runUntil([&] { return !rig.terminal.backups().worker().busy(); }, 30000);
    }
    // A base with clients named `prefix`0 ... and one etalon, made by the terminal itself.
    static void makeBase(const QString& base, const QString& prefix, int clients)
    {
        // The base is closed through FormClose and not through the window, and no day's copy comes
        // of that: closeMakesTheDaysCopyOnce later finds its own dates alone in backup/. The close
        // stores the position too, which is the last client added: with prefix A and 3 clients the
        // next terminal starts on A2.
        createBase(base);
        WindowRig rig(base);
        rig.base.FormCreate();
        addClients(rig.tables.TableKl, prefix, clients);
        addEtalon(rig.tables.TableEt, prefix + QStringLiteral("-etalon"));
        rig.base.FormClose();
    }
    // The record a terminal opened on `base` starts at: the position its last close stored.
    static int startRecNo(const QString& base)
    {
        // The position is read before FormClose, while the table is still open. Calling this on a
        // copy opens a terminal on it and closes it again, so the checks of the copy's contents
        // come first.
        WindowRig rig(base);
        rig.base.FormCreate();
        const int at = rig.tables.TableKl.recNo();
        rig.base.FormClose();
        return at;
    }
    // A fixed clock makes the names of copies predictable: day(0) is 2025-03-19 18:00:00, which
    // gives 2025-03-19 for a day's copy and 2025-03-19-180000 in the name of one made on request.
    // day(1) falls on 2025-03-20.
    static QDateTime day(int n) { return QDateTime(QDate(2025, 3, 19).addDays(n), QTime(18, 0)); }

private slots:
    // Each close makes the day's copy once, after the positions are stored; a copy of another
    // day is made at that day's close.
    void closeMakesTheDaysCopyOnce()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        makeBase(base, "A", 5);
        // Runs 0 and 1 close on the same day and run 2 on the next. Each opens the base the
        // previous one left, so the clients add up.
        for (int run = 0; run < 3; ++run) {
            WindowRig rig(base);
            // The clock is set before the window closes, as the close takes the day's name from
            // it. The run number is captured by value, so the clock stays valid for the rig's
            // whole life.
            rig.terminal.backups().setClock([run] { return day(run == 2 ? 1 : 0); });
            rig.base.FormCreate();
            rig.window.show();
            addClients(rig.tables.TableKl, "R", 1);
            // Moves away from the client just added, so that finding record 3 in the copy later
            // proves that this run's close stored its position before copying.
            rig.tables.TableKl.setRecNo(3);
            QVERIFY(rig.window.close());
            QVERIFY(!rig.window.isVisible());
            // close() returns with the window hidden while the copy may still be in the making.
            // Listing backup/ before closing() turns false could miss it.
            QVERIFY(runUntil([&] { return !rig.terminal.backups().closing(); }, 30000));
            QCOMPARE(rig.dialogs.messagesShown(), 0);
            const QStringList copies = entries(dir.filePath("backup"));
            if (run < 2) {
                QCOMPARE(copies, QStringList {"2025-03-19"});
            } else {
                QCOMPARE(copies, (QStringList {"2025-03-19", "2025-03-20"}));
            }
        }
        // The first close's copy holds what that run stored, the positions included; the
        // second close of the day made none over it.
        const CopyCheck first = BaseCopy::checkCopy(dir.filePath("backup/2025-03-19"));
        QCOMPARE(first.problem, QString());
        // Five clients from makeBase and one from run 0 make 6. Run 1 brought the base to 7, so a
        // copy made again that day would show 7; run 2 makes 8, which is what the next day's copy
        // holds.
        QCOMPARE(first.clients, 6);
        QCOMPARE(BaseCopy::checkCopy(dir.filePath("backup/2025-03-20")).clients, 8);
        QCOMPARE(startRecNo(dir.filePath("backup/2025-03-19")), 3);
    }

    // backup/ cannot be made (a file of that name): said once, and the close completes with
    // the positions stored.
    void failedCopyAtCloseIsSaidOnce()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        makeBase(base, "A", 4);
        {
            // Opening for writing creates an empty file where the folder should go, and the inner
            // scope closes it before the terminal starts.
            QFile blocker(dir.filePath("backup"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        {
            WindowRig rig(base);
            rig.base.FormCreate();
            rig.window.show();
            rig.tables.TableKl.setRecNo(2);
            QVERIFY(rig.window.close());
            QVERIFY(!rig.window.isVisible());
            // Checked before the wait below: the tables are closed within close() itself, whatever
            // becomes of the copy afterwards.
            QVERIFY(!rig.tables.TableKl.isActive());
            QVERIFY(runUntil([&] { return !rig.terminal.backups().closing(); }, 30000));
            QCOMPARE(rig.dialogs.messagesShown(), 1);
            QVERIFY(rig.dialogs.messages()[0].error);
            QVERIFY2(rig.dialogs.lastMessage().startsWith(
                         QStringLiteral("Резервная копия базы за сегодня не сделана.")),
                qPrintable(rig.dialogs.lastMessage()));
            // The failure is told in a message, not asked about, so nothing is left waiting for an
            // answer after the window has gone.
            QVERIFY(!rig.dialogs.pending());
        }
        // The blocking file is still there and the failed attempt left nothing beside it. The
        // stored position 2 shows that the close did not depend on the copy.
        QCOMPARE(entries(dir.path()), (QStringList {"backup", "base"}));
        QCOMPARE(startRecNo(base), 2);
    }

    // «Резервная копия базы...»: the operator's folder gets a copy that holds also what was
    // typed and not yet stored; a close meanwhile waits for it, then makes the day's copy.
    void copyNowThenClose()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        makeBase(base, "A", 3);
        const QString usb = dir.filePath("usb");
        QVERIFY(QDir().mkpath(usb));
        WindowRig rig(base);
        rig.terminal.backups().setClock([] { return day(0); });
        rig.base.FormCreate();
        rig.window.show();
        Table& kl = rig.tables.TableKl;
        // Edit without Post leaves the new number in the record's buffer. It can reach the copy
        // only if the command stores the pending edit before it starts copying.
        kl.Edit();
        kl.FieldByName("NrAvto").setAsString("TYPED");

        QAction* item = child<QAction>(rig.window, "BackupBase");
        QCOMPARE(item->text(), QStringLiteral("Резервная копия базы..."));
        item->trigger();
        QVERIFY(rig.dialogs.folderPending());
        QCOMPARE(rig.dialogs.folderCaption(), QStringLiteral("Папка для резервной копии базы"));
        rig.dialogs.answerFolder(usb);
        // The worker is busy as soon as the folder is answered, without a turn of the event loop.
        // The close below therefore surely meets a running copy.
        QVERIFY(rig.terminal.backups().worker().busy());
        // Closed while the copy is being made: the close waits, with no loop of its own.
        QVERIFY(rig.window.close());
        QVERIFY(rig.terminal.backups().closing());
        // closing() stays true through two pieces of work, the rest of the operator's copy and
        // then the day's copy, so both can be checked after this one wait.
        QVERIFY(runUntil([&] { return !rig.terminal.backups().closing(); }, 30000));

        const QString copy = QDir(usb).filePath("orvex-base-2025-03-19-180000");
        // The exact list also proves that no temporary name is left in the operator's folder.
        QCOMPARE(entries(usb), QStringList {"orvex-base-2025-03-19-180000"});
        QCOMPARE(BaseCopy::checkCopy(copy).problem, QString());
        {
            // Read beside the terminal, which still holds its session.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "copy");
            // The named connection keeps this reading apart from the connections the terminal has
            // open.
            db.setDatabaseName(copy + "/ot_klient.DB");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT count(*) FROM ot_klient WHERE NrAvto = 'TYPED'") && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }
        // Qt wants no QSqlDatabase or QSqlQuery of a connection alive when it is removed, which is
        // why both live in the block above.
        QSqlDatabase::removeDatabase("copy");
        QCOMPARE(entries(dir.filePath("backup")), QStringList {"2025-03-19"});
        // Nothing said: a copy made during the close is not announced to an empty screen.
        QCOMPARE(rig.dialogs.messagesShown(), 0);
    }

    void copyNowSaysWhere()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        makeBase(base, "A", 2);
        WindowRig rig(base);
        rig.terminal.backups().setClock([] { return day(0); });
        rig.base.FormCreate();
        rig.terminal.backups().BackupBaseClick();
        // The chosen folder is the one that holds the base, so the copy lands beside it. With the
        // window not closing, the end of the copy is announced, unlike in copyNowThenClose.
        rig.dialogs.answerFolder(dir.path());
        QVERIFY(settled(rig));
        QCOMPARE(rig.dialogs.messagesShown(), 1);
        QVERIFY(!rig.dialogs.messages()[0].error);
        // Done: an information box under the program's name.
        QVERIFY(rig.dialogs.messages()[0].information);
        QCOMPARE(rig.dialogs.messages()[0].caption, QStringLiteral("Orvex Terminal"));
        QVERIFY(rig.dialogs.lastMessage().contains(dir.filePath("orvex-base-2025-03-19-180000")));
        // Cancelled: nothing runs.
        rig.terminal.backups().BackupBaseClick();
        // The first copy left the worker idle, so a busy worker here could come only from the
        // cancelled request.
        rig.dialogs.cancelFolder();
        QVERIFY(!rig.terminal.backups().worker().busy());
        rig.base.FormClose();
    }

    void restoreRefusesADamagedCopy_data()
    {
        // The words in this column are matched by the ifs in the test. The third one damages
        // nothing: the copy stays whole and the base's own folder is answered instead.
        QTest::addColumn<QString>("fault");
        QTest::newRow("a table cut short") << "cut";
        QTest::newRow("a table missing") << "missing";
        QTest::newRow("the base itself") << "self";
    }
    void restoreRefusesADamagedCopy()
    {
        QFETCH(QString, fault);
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        makeBase(base, "A", 3);
        const QString copy = dir.filePath("copy");
        // Forty clients make the table file long enough for the cut at 6000 bytes to take
        // something away; resize would lengthen a shorter file.
        makeBase(copy, "B", 40);
        if (fault == "cut")
            QVERIFY(QFile::resize(copy + "/ot_klient.DB", 6000));
        if (fault == "missing")
            QVERIFY(QFile::remove(copy + "/ot_etalon.db"));
        WindowRig rig(base);
        rig.base.FormCreate();
        // Listed with the terminal already open, so files it keeps beside an open base are in the
        // list from the start and cannot pass for a change.
        const QStringList before = entries(base);
        child<QAction>(rig.window, "RestoreBase")->trigger();
        QCOMPARE(rig.dialogs.folderCaption(), QStringLiteral("Копия базы для восстановления"));
        rig.dialogs.answerFolder(fault == "self" ? base : copy);
        QVERIFY(settled(rig));
        QVERIFY(!rig.dialogs.pending()); // no question: nothing to agree to
        QCOMPARE(rig.dialogs.messagesShown(), 1);
        // Choosing the base itself is refused in other words, so for that row just the single
        // message and the untouched base are checked.
        if (fault != "self")
            QVERIFY2(rig.dialogs.lastMessage().startsWith(
                         QStringLiteral("Эта копия не подходит для восстановления, база не "
                                        "изменена.")),
                qPrintable(rig.dialogs.lastMessage()));
        QCOMPARE(entries(base), before);
        // The base's own 3 clients, not the copy's 40: the open tables were not switched.
        QCOMPARE(rig.tables.TableKl.recordCount(), 3);
        // Still on the record the last close left it at.
        QCOMPARE(rig.tables.TableKl.FieldByName("NrAvto").AsString(), QStringLiteral("A2"));
        rig.base.FormClose();
    }

    // The question counts the whole base, not the list a search has left on the screen.
    void restoreQuestionCountsTheWholeBase()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        makeBase(base, "A", 12);
        const QString copy = dir.filePath("backup/2025-03-18");
        makeBase(copy, "B", 3);
        WindowRig rig(base);
        rig.terminal.backups().setClock([] { return day(0); });
        rig.base.FormCreate();
        rig.window.show();
        auto* find = child<QLineEdit>(rig.window, "EditFind");
        // The search ignores case and matches the beginning of the number, so of A0 to A11 it
        // leaves three on the screen. A question that counted the visible list would say 3 instead
        // of 12.
        find->setText("a1");
        QCOMPARE(rig.tables.TableKl.recordCount(), 3); // A1, A10, A11

        rig.terminal.backups().RestoreBaseClick();
        rig.dialogs.answerFolder(copy);
        QVERIFY(settled(rig));
        QVERIFY(rig.dialogs.pending());
        const QString question = rig.dialogs.pendingText();
        QVERIFY2(question.contains(QStringLiteral("Текущая база (клиентов: 12, эталонов: 1)")),
            qPrintable(question));
        rig.dialogs.answer(false);
        QVERIFY(settled(rig));
        // Still 3 and not 12: after No the search is in force as before.
        QCOMPARE(rig.tables.TableKl.recordCount(), 3);
        rig.base.FormClose();
    }

    void restore_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes: the copy in place") << true;
        QTest::newRow("No: nothing changes") << false;
    }
    void restore()
    {
        QFETCH(bool, yes);
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        // The two bases differ in clients, 2 against 3, so each count in the question can belong
        // to one of them only. Both have one etalon, told apart later by its name.
        makeBase(base, "A", 2);
        const QString copy = dir.filePath("backup/2025-03-18");
        makeBase(copy, "B", 3);
        WindowRig rig(base);
        rig.terminal.backups().setClock([] { return day(0); });
        rig.base.FormCreate();
        rig.window.show();
        auto* grid = child<DBGrid>(rig.window, "DBGridKl");
        auto* etalons = child<DBGrid>(rig.window, "DBGridEt");
        QCOMPARE(grid->model()->rowCount(), 2);

        rig.terminal.backups().RestoreBaseClick();
        // The folder box starts in backup/ beside the base, where the days' copies are.
        QCOMPARE(rig.dialogs.folderStart(), dir.filePath("backup"));
        rig.dialogs.answerFolder(copy);
        QVERIFY(settled(rig));
        QVERIFY(rig.dialogs.pending());
        QCOMPARE(rig.dialogs.pendingCaption(), QStringLiteral("Внимание!"));
        const QString question = rig.dialogs.pendingText();
        QVERIFY2(question.startsWith(QStringLiteral("Восстановить базу из копии?")),
            qPrintable(question));
        QVERIFY(question.contains(copy));
        QVERIFY(question.contains(QStringLiteral("клиентов: 3, эталонов: 1")));
        QVERIFY(question.contains(QStringLiteral("клиентов: 2, эталонов: 1")));
        // The question says beforehand where the present base will be kept. Only the beginning of
        // the name is compared here; the full one is checked after the swap.
        QVERIFY(question.contains(base + "/replaced-"));
        // The swap starts from this answer. Until then the worker has merely checked and counted
        // the copy.
        rig.dialogs.answer(yes);
        QVERIFY(settled(rig));

        // After No the folder has no replaced- entry, the grid still shows the base's 2 clients
        // and no message follows.
        if (!yes) {
            QCOMPARE(entries(base).filter("replaced-"), QStringList());
            QCOMPARE(grid->model()->rowCount(), 2);
            QCOMPARE(rig.dialogs.messagesShown(), 0);
            rig.base.FormClose();
            return;
        }
        QCOMPARE(rig.dialogs.messagesShown(), 1);
        QVERIFY2(
            rig.dialogs.lastMessage().startsWith(QStringLiteral("База восстановлена из копии:")),
            qPrintable(rig.dialogs.lastMessage()));
        QVERIFY(rig.dialogs.messages().last().information);
        QCOMPARE(rig.dialogs.messages().last().caption, QStringLiteral("Orvex Terminal"));
        // The tables run on the copy, and the tabs show its records.
        QCOMPARE(rig.tables.TableKl.recordCount(), 3);
        // The same grid widget shows the new records, so the view was refreshed and not just the
        // table. The first cell rules out old rows under a new count.
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("B0"));
        QCOMPARE(etalons->model()->rowCount(), 1);
        QCOMPARE(etalons->model()->index(0, 0).data().toString(), QStringLiteral("B-etalon"));
        // The former base is kept whole, named by the time of the swap.
        const QString replaced = base + "/replaced-20250319-180000";
        // The name follows from the fixed clock, 2025-03-19 18:00:00, and the operator is told the
        // full path.
        QVERIFY(rig.dialogs.lastMessage().contains(replaced));
        QCOMPARE(BaseCopy::checkCopy(replaced).problem, QString());
        // The former base had 2 clients and the copy 3, so 2 here proves that the kept folder is
        // the old one.
        QCOMPARE(BaseCopy::checkCopy(replaced).clients, 2);
        QCOMPARE(entries(base).filter(".restoring-"), QStringList());
        // New records go into the restored base, and stay there.
        addClients(rig.tables.TableKl, "C", 1);
        // The copy's 3 clients and the new one make 4 in the grid at once. The same 4 are read
        // from disk after FormClose, so the record went to the restored files and not to the
        // replaced ones.
        QCOMPARE(grid->model()->rowCount(), 4);
        rig.base.FormClose();
        QCOMPARE(BaseCopy::checkCopy(base).clients, 4);
    }

    // «Восстановить из копии...» killed (SIGKILL, scripts/faults/kill_shim.c) before and after
    // renames of the swap, then the terminal started again: it finishes the restore (or finds it
    // had not begun), says so, and its base is whole, the copy's or the former one.
    void restoreKilledThenStartedAgain()
    {
        // The variable is set in the child process. Skipping there keeps a child from starting
        // children of its own.
        if (qEnvironmentVariableIsSet("ORVEX_KILL_CHILD"))
            QSKIP("the child's own run: restoreForAKill");
        QTemporaryDir dir;
        const auto prepare = [&] {
            // Wipes the whole folder, with the rename count and anything a killed run left, so
            // that each kill starts from the same two bases.
            QDir(dir.path()).removeRecursively();
            QDir().mkpath(dir.path());
            makeBase(dir.filePath("base"), "A", 2);
            makeBase(dir.filePath("copy"), "B", 3);
        };
        // Runs restoreForAKill alone in a new process and tells whether it was killed: a process
        // ended by a signal reports CrashExit, while one that ran to its end, with passing or
        // failing checks, does not.
        const auto child = [&](int at, const QString& when) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("ORVEX_KILL_CHILD", dir.path());
            // The shim is preloaded into the child alone. The terminal started later gets a fresh
            // copy of the system environment and so runs without it.
            env.insert("LD_PRELOAD", ORVEX_KILL_SHIM);
            env.insert("ORVEX_KILL_ON", "rename");
            env.insert("ORVEX_KILL_AT", QString::number(at));
            env.insert("ORVEX_KILL_WHEN", when);
            env.insert("ORVEX_KILL_UNDER", dir.filePath("base"));
            env.insert("ORVEX_KILL_COUNT", dir.filePath("count"));
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationFilePath(), {"restoreForAKill"});
            p.waitForFinished(60000);
            return p.exitStatus() == QProcess::CrashExit;
        };
        prepare();
        // Number 0 kills at no rename: the child must run to its end, and the file it leaves gives
        // the count of renames to aim at. The 3 clients found below show that this run really
        // restored the copy.
        QVERIFY(!child(0, "before"));
        QFile count(dir.filePath("count"));
        QVERIFY(count.open(QIODevice::ReadOnly));
        const int steps = count.readAll().trimmed().toInt();
        count.close();
        // A low count would mean that the shim does not see the swap's renames, and the loops
        // below would then test next to nothing.
        QVERIFY(steps >= 12);
        QCOMPARE(BaseCopy::checkCopy(dir.filePath("base")).clients, 3);
        for (const QString when : {"before", "after"}) {
            // Takes one rename in three to keep the run short. With 12 renames that is 1, 4, 7 and
            // 10, each once before and once after, or eight kills.
            for (int n = 1; n <= steps; n += 3) {
                prepare();
                QVERIFY2(child(n, when), qPrintable(QStringLiteral("%1 %2").arg(when).arg(n)));
                // Read before the terminal starts, because finishing the restore is the terminal's
                // first business with this folder. The file's presence tells whether the kill fell
                // inside a swap that has to be reported.
                const bool cutOff = QFileInfo::exists(dir.filePath("base/.orvex-swap.json"));
                QProcess terminal;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("TMPDIR", dir.path());
                env.insert("QT_QPA_PLATFORM", "offscreen");
                // A base named in the tester's own environment must not take the place of the one
                // in the working folder set below.
                env.remove("ORVEX_BASE");
                terminal.setProcessEnvironment(env);
                terminal.setWorkingDirectory(dir.path());
                terminal.start(ORVEX_TERMINAL_EXE, {"--batch", "--exit-when-shown"});
                QVERIFY(terminal.waitForFinished(30000));
                const QString said = QString::fromLocal8Bit(terminal.readAllStandardError());
                const QString at = QStringLiteral("killed %1 rename %2: ").arg(when).arg(n);
                // A kill outside the swap leaves nothing to finish, so no words are demanded then;
                // the state of the base is checked either way.
                if (cutOff)
                    QVERIFY2(said.contains(QStringLiteral("было прервано; оно завершено")),
                        qPrintable(at + said));
                const CopyCheck now = BaseCopy::checkCopy(dir.filePath("base"));
                QVERIFY2(now.problem.isEmpty(), qPrintable(at + now.problem));
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "kill-check");
                db.setDatabaseName(dir.filePath("base/ot_etalon.db"));
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec("SELECT Injector FROM ot_etalon") && q.next());
                const QString etalon = q.value(0).toString();
                // The query is finished and the handle emptied before the connection is removed,
                // as the next round adds one under the same name.
                q.finish();
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase("kill-check");
                const QStringList replaced = entries(dir.filePath("base")).filter("replaced-");
                // The clients and the etalon of one base, never of two; the former base kept.
                if (now.clients == 3) {
                    // 3 clients mean the copy is in place, so the etalon must be the copy's too
                    // and the former base, with its 2 clients, must be kept exactly once.
                    QCOMPARE(etalon, QStringLiteral("B-etalon"));
                    QCOMPARE(replaced.size(), 1);
                    QCOMPARE(BaseCopy::checkCopy(dir.filePath("base/" + replaced[0])).clients, 2);
                } else {
                    // The other allowed outcome is a restore that had not begun: the former
                    // clients with the former etalon, and no replaced- folder.
                    QVERIFY2(now.clients == 2 && etalon == "A-etalon", qPrintable(at + etalon));
                    QCOMPARE(replaced, QStringList());
                }
                // Half-made folders of the killed run must be gone after the terminal's start,
                // whichever way it ended.
                QCOMPARE(entries(dir.filePath("base")).filter(".restoring-"), QStringList());
            }
        }
    }
    // The child of the test above: the operator's restore, with Yes.
    void restoreForAKill()
    {
        const QString dir = qEnvironmentVariable("ORVEX_KILL_CHILD");
        // In an ordinary run of all the tests there is no prepared folder to work on, so this one
        // is skipped.
        if (dir.isEmpty())
            QSKIP("run by restoreKilledThenStartedAgain");
        // No clock is set, so the replaced folder bears the real time, and the parent looks for
        // the beginning of its name only.
        WindowRig rig(QDir(dir).filePath("base"));
        rig.base.FormCreate();
        rig.terminal.backups().RestoreBaseClick();
        rig.dialogs.answerFolder(QDir(dir).filePath("copy"));
        QVERIFY(settled(rig));
        QVERIFY(rig.dialogs.pending());
        rig.dialogs.answer(true);
        QVERIFY(settled(rig));
        // Reached by the run that is not killed. The parent does not read this check's result; it
        // counts the clients on disk itself.
        QCOMPARE(rig.tables.TableKl.recordCount(), 3);
        rig.base.FormClose();
    }
};

// The main made here accepts names of test functions as arguments, which is how the kill test gets
// its child to run restoreForAKill alone.
QTEST_MAIN(BackupCommandsTest)
#include "tst_backup_commands.moc"
