/*
 * Checks that the backup commands refuse to work on a base held by a server. For each command a
 * fresh server base gets one client, the menu action is triggered and the window closed; one
 * message must be all that comes of it. The process works in an empty folder meanwhile, and a
 * second terminal then confirms that the client is still on the server.
 */
#include "RunUntil.h"
#include "StoreFixture.h"
#include "WindowRig.h"
#include "backup/ui/BackupCommands.h"
#include "base/CreateBase.h"
#include "store/Field.h"

#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// A terminal whose base is on a PostgreSQL server: its copies are pg_dump's and
// orvex-base-copy's work. The two commands say so and change nothing; the close makes no copy.
class BackupServerTest : public QObject
{
    Q_OBJECT

    static QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        // A failure here keeps the tests below from running, so a server that cannot be used is
        // reported once with its reason.
        QVERIFY2(serverAdminProblem().isEmpty(), qPrintable(serverAdminProblem()));
    }

    void commandsRefuse_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("«Резервная копия базы...»") << "BackupBase";
        QTest::newRow("«Восстановить из копии...»") << "RestoreBase";
    }
    void commandsRefuse()
    {
        QFETCH(QString, action);
        // Declared before both rigs and so destroyed after them: the scratch base outlives the
        // terminals opened on it.
        ServerScratch scratch;
        createBase(scratch.uri);
        // A path made of the URI would land in the working folder: watch it.
        QTemporaryDir work;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        {
            // The inner scope ends the first terminal before the working folder is listed and the
            // base opened again.
            WindowRig rig(scratch.uri);
            rig.base.FormCreate();
            rig.window.show();
            Table& kl = rig.tables.TableKl;
            kl.Insert();
            kl.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("А100АА"));
            kl.Post();

            child<QAction>(rig.window, qPrintable(action))->trigger();
            // The refusal comes before the folder box, so the operator is not asked for a folder
            // that could not be used.
            QVERIFY(!rig.dialogs.folderPending());
            QVERIFY(!rig.dialogs.pending());
            QVERIFY(!rig.terminal.backups().worker().busy());
            QCOMPARE(rig.dialogs.messagesShown(), 1);
            const QString said = rig.dialogs.lastMessage();
            QVERIFY2(said.contains(QStringLiteral("pg_dump"))
                    && said.contains(QStringLiteral("orvex-base-copy"))
                    && said.contains(QStringLiteral("Ничего не изменено")),
                qPrintable(said));
            QCOMPARE(kl.recordCount(), 1);
            QCOMPARE(kl.FieldByName(QStringLiteral("NrAvto")).AsString(), QStringLiteral("А100АА"));

            // The close makes no day's copy and says nothing more.
            QVERIFY(rig.window.close());
            QVERIFY(runUntil([&] { return !rig.terminal.backups().closing(); }, 30000));
            // Still the one message from the command.
            QCOMPARE(rig.dialogs.messagesShown(), 1);
        }
        QCOMPARE(entries(work.path()), QStringList());
        QVERIFY(QDir::setCurrent(before));
        WindowRig next(scratch.uri);
        next.base.FormCreate();
        QCOMPARE(next.tables.TableKl.recordCount(), 1);
        next.base.FormClose();
    }
};

QTEST_MAIN(BackupServerTest)
#include "tst_backup_server.moc"
