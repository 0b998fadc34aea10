#include "CommitCutProxy.h"
#include "OwnCluster.h"
#include "base/BaseTransfer.h"
#include "base/CreateBase.h"
#include "store/BaseLocation.h"
#include "store/Engine.h"
#include "store/Engines.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <signal.h>
#include <thread>

using orvex::Table;
using orvex::TableError;

namespace {

// A folder base whose etalons (`etalons` of them, a small photo each) take the bulk of a copy or
// an import, with two clients before them: written past the cursor, in one transaction.
void makeFolderBase(const QString& dir, int etalons)
{
    orvex::createBase(dir);
    for (const char* file : {"ot_etalon.db", "ot_klient.DB"}) {
        const QString name = QStringLiteral("fill-") + file;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QDir(dir).filePath(QString::fromLatin1(file)));
            QVERIFY(db.open());
            QVERIFY(db.transaction());
            QSqlQuery q(db);
            const bool clients = qstrcmp(file, "ot_klient.DB") == 0;
            QVERIFY(q.prepare(clients
                    ? QStringLiteral("INSERT INTO ot_klient (NrAvto, Car) VALUES (?, ?)")
                    : QStringLiteral(
                        "INSERT INTO ot_etalon (Injector, Car, Photo) VALUES (?, ?, ?)")));
            for (int i = 0; i < (clients ? 2 : etalons); ++i) {
                q.addBindValue(QStringLiteral("Форсунка %1").arg(i));
                q.addBindValue(QStringLiteral("Лада"));
                if (!clients)
                    q.addBindValue(QByteArray(2048, char(i)));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            QVERIFY(db.commit());
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The server stops while the terminal works and comes back: each statement meanwhile fails at
// once and says the server is unreachable, a post that failed keeps its values, and the
// connection is made again by itself; a server restarted while the station is idle is found
// without a post, and the station hears the others again. A post whose COMMIT answer was lost
// is found stored or not at the next post. The test runs a server of its own, which it stops,
// and a proxy in front of it that cuts a COMMIT.
class TstServerOutage : public QObject
{
    Q_OBJECT

    OwnCluster m_cluster {QStringLiteral("orvex-outage")};
    QString m_uri;

    QList<pid_t> serverProcesses() const { return m_cluster.serverProcesses(); }

    // A statement on the cluster's database by a plain connection of the test's own; the first
    // column of the first row, or an invalid value.
    QVariant adminValue(const QString& sql) const
    {
        QVariant value;
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("outage-admin"), false);
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
        return value;
    }
    // A commit held by the test's advisory lock (a deferred trigger waits on it): its answer
    // will not come while the server is frozen.
    bool commitWaitsOnTheLock() const
    {
        return adminValue(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = "
                                         "'advisory' AND NOT granted"))
                   .toInt()
            > 0;
    }

    struct Frozen
    {
        bool ended = false;
        int exitCode = -1;
        QString out, err;
        qint64 endedAfterMs = -1; // from the server's freeze
    };

    // Runs a tool; once `atWork` says it is (on what it printed so far, or on the server),
    // pauses it, freezes every process of the server, lets the tool go on and waits for its
    // end; the server runs again after.
    Frozen runFrozen(const QString& exe, const QStringList& args,
        const std::function<bool(const QString&)>& atWork)
    {
        Frozen f;
        QProcess p;
        p.start(exe, args);
        if (!p.waitForStarted())
            return f;
        QString out;
        QElapsedTimer guard;
        guard.start();
        while (!atWork(out) && p.state() == QProcess::Running && guard.elapsed() < 60000) {
            p.waitForReadyRead(100);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        if (p.state() == QProcess::Running && atWork(out)) {
            // Paused first, so that it cannot finish between the look and the freeze.
            ::kill(pid_t(p.processId()), SIGSTOP);
            const QList<pid_t> pids = serverProcesses();
            for (pid_t pid : pids)
                ::kill(pid, SIGSTOP);
            QElapsedTimer since;
            since.start();
            ::kill(pid_t(p.processId()), SIGCONT);
            f.ended = p.waitForFinished(60000);
            f.endedAfterMs = since.elapsed();
            for (pid_t pid : pids)
                ::kill(pid, SIGCONT);
        }
        if (!f.ended) {
            p.kill();
            p.waitForFinished();
        }
        f.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        f.out = out + QString::fromUtf8(p.readAllStandardOutput());
        f.err = QString::fromUtf8(p.readAllStandardError());
        return f;
    }

    // The end of a tool under a frozen server: exit 1 within 5 s of the freeze. The server is
    // cut off after about 3 s of silence; the rest is a guard against a hang, not a timing
    // (bench_server_base measures it).
    static void endedAtTheCutOff(const Frozen& f)
    {
        QVERIFY2(f.ended, qPrintable("still running a minute after the freeze\n" + f.out + f.err));
        QVERIFY2(f.endedAfterMs < 5000,
            qPrintable(QStringLiteral("ended %1 ms after the freeze").arg(f.endedAfterMs)));
        QCOMPARE(f.exitCode, 1);
        QVERIFY2(f.err.contains("сервер базы недоступен")
                || f.err.contains("сервер не ответил на фиксацию"),
            qPrintable(f.err));
    }

    // A table of this test's server on `session`.
    static std::unique_ptr<Table> openClients(orvex::Session& session, const QString& uri)
    {
        auto t = std::make_unique<Table>(session);
        t->setDatabaseName(uri);
        t->setTableName("ot_klient.DB");
        t->Open();
        return t;
    }

    // What another station reads now: the number of records and each one's fields.
    QStringList storedClients() const
    {
        orvex::Session desk(QStringLiteral("desk"));
        desk.open();
        auto t = openClients(desk, m_uri);
        QStringList rows;
        for (t->First(); !t->eof(); t->Next())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(t->FieldByName("NrAvto").AsString(), t->FieldByName("Car").AsString(),
                            t->FieldByName("Odometr").AsString());
        return rows;
    }

private slots:
    void initTestCase()
    {
        const QString failed = m_cluster.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_uri = m_cluster.uri();
        orvex::createBase(m_uri);
        QVERIFY(orvex::openServerConnection(QStringLiteral("outage-admin"), m_uri).isEmpty());
        adminValue(QStringLiteral("SET client_min_messages = warning"));
    }

    void cleanupTestCase() { QSqlDatabase::removeDatabase(QStringLiteral("outage-admin")); }

    // orvex-base-copy both ways with the server frozen part-way: cut off as the terminal would
    // be, exit 1, and the destination as it was: no tables made on the server, nothing beside
    // the folder (no hidden folder it was building). "at the commit": into an empty server base
    // whose final commit is held (a deferred trigger waits on a lock the test holds) when the
    // server freezes: the lost answer is said as such.
    void aCopyUnderAFrozenServerEndsAndLeavesNothing_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("folder to server") << true << false;
        QTest::newRow("server to folder") << false << false;
        QTest::newRow("folder to server, at the commit") << true << true;
    }
    void aCopyUnderAFrozenServerEndsAndLeavesNothing()
    {
        QFETCH(bool, toServer);
        QFETCH(bool, atCommit);
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("base"));
        makeFolderBase(folder, 3000);
        const QString schema = toServer ? QStringLiteral("copy_to") : QStringLiteral("copy_from");
        adminValue(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        adminValue(QStringLiteral("CREATE SCHEMA %1").arg(schema));
        const QString server = m_cluster.schemaUri(schema);
        if (!toServer)
            orvex::transferBase(folder, server);
        if (atCommit) {
            orvex::createBase(server);
            adminValue(QStringLiteral("CREATE FUNCTION %1.hold() RETURNS trigger LANGUAGE plpgsql "
                                      "AS $$ BEGIN PERFORM pg_advisory_xact_lock_shared(29); "
                                      "RETURN NULL; END $$")
                           .arg(schema));
            adminValue(QStringLiteral("CREATE CONSTRAINT TRIGGER hold AFTER INSERT ON "
                                      "%1.ot_etalon DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                                      "EXECUTE FUNCTION %1.hold()")
                           .arg(schema));
            QVERIFY(adminValue(QStringLiteral("SELECT pg_advisory_lock(29)")).isValid());
        }
        const QString destination = toServer ? server : tmp.filePath(QStringLiteral("copy"));
        const QStringList before = entries(tmp.path());

        // After the clients, while the etalons are on their way; or once the commit waits.
        const Frozen f = runFrozen(QStringLiteral(ORVEX_BASE_COPY_EXE),
            {toServer ? folder : server, destination}, [&](const QString& out) {
                if (!atCommit)
                    return out.contains("ot_klient.DB: записей 2");
                return commitWaitsOnTheLock();
            });
        if (atCommit)
            adminValue(QStringLiteral("SELECT pg_advisory_unlock(29)"));
        endedAtTheCutOff(f);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(entries(tmp.path()), before);
        const int tables = adminValue(
            QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '%1'").arg(schema))
                               .toInt();
        if (atCommit) {
            QVERIFY2(f.err.contains("может быть сохранена")
                    && f.err.contains("сервер не ответил на фиксацию: проверьте, сохранены ли "
                                      "записи"),
                qPrintable(f.err));
            // Here the server ended the held commit itself once it ran again (its lock
            // time-out): nothing was stored.
            QCOMPARE(tables, 7);
            QCOMPARE(
                adminValue(QStringLiteral("SELECT count(*) FROM %1.ot_etalon").arg(schema)).toInt(),
                0);
            return;
        }
        QVERIFY2(f.err.contains("осталась как была"), qPrintable(f.err));
        QCOMPARE(tables, toServer ? 0 : 7);
    }

    // The copy with the server frozen between a table's statements, where Qt lets them go (a
    // prepared statement's DEALLOCATE, a result's last answer: round trips too): cut off as any
    // statement is, and the destination as it was.
    void aCopyFrozenBetweenStatementsEnds_data()
    {
        using Step = orvex::BaseTransferProgress::Step;
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("table");
        QTest::newRow("server to folder, an empty table read")
            << false << Step::SourceRead << QStringLiteral("ot_car.DB");
        QTest::newRow("server to folder, the etalons read")
            << false << Step::SourceRead << QStringLiteral("ot_etalon.db");
        QTest::newRow("folder to server, an empty table written")
            << true << Step::DestinationWritten << QStringLiteral("ot_car.DB");
        QTest::newRow("folder to server, the etalons written")
            << true << Step::DestinationWritten << QStringLiteral("ot_etalon.db");
    }
    void aCopyFrozenBetweenStatementsEnds()
    {
        using Step = orvex::BaseTransferProgress::Step;
        QFETCH(bool, toServer);
        QFETCH(Step, step);
        QFETCH(QString, table);
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("base"));
        makeFolderBase(folder, 30);
        const QString schema = toServer ? QStringLiteral("step_to") : QStringLiteral("step_from");
        adminValue(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        adminValue(QStringLiteral("CREATE SCHEMA %1").arg(schema));
        const QString server = m_cluster.schemaUri(schema);
        if (!toServer)
            orvex::transferBase(folder, server);
        const QStringList before = entries(tmp.path());

        // The server runs again after half a minute whatever happens: a copy that waits on it
        // fails the case instead of holding the test.
        QList<pid_t> frozen;
        QElapsedTimer since;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::thread thaw;
        orvex::BaseTransferProgress progress;
        progress.reached = [&](Step at, const QString& name) {
            if (at != step || name != table || !frozen.isEmpty())
                return;
            frozen = serverProcesses();
            for (pid_t pid : frozen)
                ::kill(pid, SIGSTOP);
            since.start();
            thaw = std::thread([&, pids = frozen] {
                std::unique_lock lock(mutex);
                ended.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
                for (pid_t pid : pids)
                    ::kill(pid, SIGCONT);
            });
        };
        QString failure;
        try {
            orvex::transferBase(toServer ? folder : server,
                toServer ? server : tmp.filePath(QStringLiteral("copy")), progress);
        } catch (const TableError& e) {
            failure = e.message();
        }
        const qint64 endedAfterMs = since.isValid() ? since.elapsed() : -1;
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
        if (thaw.joinable())
            thaw.join();
        QVERIFY2(!frozen.isEmpty(), qPrintable("the step was never reached: " + failure));
        QVERIFY2(endedAfterMs < 5000,
            qPrintable(QStringLiteral("ended %1 ms after the freeze").arg(endedAfterMs)));
        QVERIFY2(failure.contains("сервер базы недоступен"), qPrintable(failure));
        QCOMPARE(entries(tmp.path()), before);
        QCOMPARE(adminValue(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '%1'")
                                .arg(schema))
                     .toInt(),
            toServer ? 0 : 7);
    }

    // orvex-import-etalons with the server frozen part-way: cut off, exit 1, and the count it
    // states is what the table holds, unless it says the server left its commit unanswered;
    // then the table holds that count or one more. "at the commit": an etalon's commit is held
    // (a deferred trigger waits on a lock the test holds) when the server freezes, so its answer
    // is lost for certain.
    void anImportUnderAFrozenServerCountsWhatIsStored_data()
    {
        QTest::addColumn<int>("storedFirst"); // etalons in the table before the freeze
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("early") << 20 << false;
        QTest::newRow("later") << 300 << false;
        QTest::newRow("at the commit") << 20 << true;
    }
    void anImportUnderAFrozenServerCountsWhatIsStored()
    {
        QFETCH(int, storedFirst);
        QFETCH(bool, atCommit);
        QTemporaryDir tmp;
        const QString source = tmp.filePath(QStringLiteral("source"));
        makeFolderBase(source, 3000);
        const QString schema
            = QStringLiteral("import_%1").arg(QTest::currentDataTag()).replace(u' ', u'_');
        adminValue(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        adminValue(QStringLiteral("CREATE SCHEMA %1").arg(schema));
        const QString base = m_cluster.schemaUri(schema);
        orvex::createBase(base);
        if (atCommit) {
            adminValue(QStringLiteral("CREATE FUNCTION %1.hold() RETURNS trigger LANGUAGE plpgsql "
                                      "AS $$ BEGIN PERFORM pg_advisory_xact_lock_shared(29); "
                                      "RETURN NULL; END $$")
                           .arg(schema));
            adminValue(QStringLiteral("CREATE CONSTRAINT TRIGGER hold AFTER INSERT ON "
                                      "%1.ot_etalon DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                                      "EXECUTE FUNCTION %1.hold()")
                           .arg(schema));
        }
        const QString count = QStringLiteral("SELECT count(*) FROM %1.ot_etalon").arg(schema);
        bool holding = false;
        const Frozen f = runFrozen(QStringLiteral(ORVEX_IMPORT_ETALONS_EXE),
            {QStringLiteral("--base"), base, QDir(source).filePath(QStringLiteral("ot_etalon.db"))},
            [&](const QString&) {
                if (adminValue(count).toInt() < storedFirst)
                    return false;
                if (!atCommit)
                    return true;
                if (!holding)
                    holding = adminValue(QStringLiteral("SELECT pg_advisory_lock(29)")).isValid();
                return commitWaitsOnTheLock();
            });
        if (holding)
            adminValue(QStringLiteral("SELECT pg_advisory_unlock(29)"));
        endedAtTheCutOff(f);
        if (QTest::currentTestFailed())
            return;
        const QRegularExpressionMatch said
            = QRegularExpression(QStringLiteral("добавлено (\\d+)")).match(f.out);
        QVERIFY2(said.hasMatch(), qPrintable(f.out + f.err));
        const int stated = said.captured(1).toInt();
        QVERIFY(stated >= storedFirst);
        const bool unanswered = f.out.contains("сервер не ответил на фиксацию: проверьте, "
                                               "сохранены ли записи");
        if (atCommit)
            QVERIFY2(unanswered && f.err.contains("сервер не ответил на фиксацию"),
                qPrintable(f.out + f.err));
        // The server that runs again has ended the cut-off connection's work either way.
        const int stored = adminValue(count).toInt();
        if (unanswered) {
            QVERIFY2(stored == stated || stored == stated + 1,
                qPrintable(QStringLiteral("stated %1, stored %2").arg(stated).arg(stored)));
        } else {
            QCOMPARE(stored, stated);
        }
        adminValue(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    }

    void aStoppedServerFailsAtOnceAndIsReconnected()
    {
        orvex::Session session(QStringLiteral("outage"));
        session.open();
        Table clients(session);
        clients.setDatabaseName(m_uri);
        clients.setTableName("ot_klient.DB");
        clients.Open();
        clients.Insert();
        clients.FieldByName("NrAvto").setAsString("А001АА");
        clients.Post();
        orvex::Engine* engine = session.engineAt(m_uri);
        QSignalSpy lost(engine, &orvex::Engine::lost);
        QSignalSpy restored(engine, &orvex::Engine::restored);

        QString failed = m_cluster.halt();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        clients.Edit();
        clients.FieldByName("Car").setAsString("Волга");
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                clients.Post();
                QFAIL("posted to a stopped server");
            } catch (const TableError& e) {
                QVERIFY2(e.message().contains("сервер базы недоступен"), qPrintable(e.message()));
            }
            // The failed post keeps the row and what was typed.
            QCOMPARE(clients.state(), Table::State::Edit);
            QCOMPARE(clients.FieldByName("Car").AsString(), "Волга");
        }
        QCOMPARE(lost.count(), 1);
        QVERIFY(!session.engineAt(m_uri)->reachable());

        failed = m_cluster.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 20000);
        QVERIFY(session.engineAt(m_uri)->reachable());
        clients.Post();
        QCOMPARE(clients.state(), Table::State::Browse);

        // Stored on the server, as another connection sees it.
        orvex::Session other(QStringLiteral("other"));
        other.open();
        Table check(other);
        check.setDatabaseName(m_uri);
        check.setTableName("ot_klient.DB");
        check.Open();
        QCOMPARE(check.recordCount(), 1);
        QCOMPARE(check.FieldByName("Car").AsString(), "Волга");
    }

    // A server frozen on a live machine takes the statement and never answers; neither its own
    // time-out nor TCP's give up then. The statement still fails, and the connection comes
    // back once the server runs again.
    void aFrozenServerFailsTheStatementAndIsReconnected()
    {
        orvex::Session session(QStringLiteral("frozen"));
        session.open();
        Table clients(session);
        clients.setDatabaseName(m_uri);
        clients.setTableName("ot_klient.DB");
        clients.Open();
        QVERIFY(clients.recordCount() > 0);
        QSignalSpy restored(session.engineAt(m_uri), &orvex::Engine::restored);
        const QList<pid_t> pids = serverProcesses();
        QVERIFY(pids.size() > 1);
        for (pid_t pid : pids)
            QCOMPARE(::kill(pid, SIGSTOP), 0);
        clients.Edit();
        clients.FieldByName("Odometr").setAsString("123456");
        QString said;
        try {
            clients.Post();
        } catch (const TableError& e) {
            said = e.message();
        }
        for (pid_t pid : pids)
            ::kill(pid, SIGCONT);
        QVERIFY2(said.contains("сервер базы недоступен"), qPrintable(said));
        QCOMPARE(clients.state(), Table::State::Edit);
        QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 20000);
        clients.Post();
        QCOMPARE(clients.FieldByName("Odometr").AsString(), "123456");
    }

    // The COMMIT is cut either after the server committed (its answer never comes) or before
    // it reached the server; the station cannot tell which, says so, and the next ✓ stores
    // the record exactly once, as a record of its own and not another station's change, the
    // values typed meanwhile included.
    void aLostCommitAnswerIsCheckedAtTheNextPost_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("typedMore");
        QTest::newRow("new record, committed") << true << true << false;
        QTest::newRow("new record, committed, more typed") << true << true << true;
        QTest::newRow("new record, not committed") << true << false << false;
        QTest::newRow("changed record, committed") << false << true << false;
        QTest::newRow("changed record, committed, more typed") << false << true << true;
        QTest::newRow("changed record, not committed") << false << false << false;
    }
    void aLostCommitAnswerIsCheckedAtTheNextPost()
    {
        QFETCH(bool, inserting);
        QFETCH(bool, committed);
        QFETCH(bool, typedMore);
        CommitCutProxy proxy(m_cluster.folder());
        QString failed = proxy.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString uri = proxy.uri(m_uri);
        orvex::Session session(QStringLiteral("cut"));
        session.open();
        QStringList notices;
        session.setNoticeSink([&](const QString& m) { notices << m; });
        auto clients = openClients(session, uri);
        const QString number = QStringLiteral("К%1").arg(QTest::currentDataTag());
        if (inserting) {
            clients->Insert();
            clients->FieldByName("NrAvto").setAsString(number);
        } else {
            clients->First();
            clients->Edit();
        }
        clients->FieldByName("Car").setAsString(
            QStringLiteral("Москвич %1").arg(QTest::currentDataTag()));
        const QStringList before = storedClients();
        const int count = clients->recordCount();

        QSignalSpy restored(session.engineAt(uri), &orvex::Engine::restored);
        proxy.cutNextCommit(committed ? CommitCutProxy::Cut::AfterServerCommitted
                                      : CommitCutProxy::Cut::BeforeServerGotIt);
        QString said;
        try {
            clients->Post();
        } catch (const TableError& e) {
            said = e.message();
        }
        QCOMPARE(proxy.commitsCut(), 1);
        QVERIFY2(said.startsWith("Сохранение записи в таблицу клиентов не подтверждено: "
                                 "сервер базы недоступен")
                && said.contains("повторное сохранение ее не задвоит"),
            qPrintable(said));
        QCOMPARE(clients->state(), inserting ? Table::State::Insert : Table::State::Edit);
        const QStringList meanwhile = storedClients();
        QCOMPARE(meanwhile.size(), before.size() + (inserting && committed ? 1 : 0));
        QCOMPARE(meanwhile == before, !committed);

        QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 20000);
        if (typedMore)
            clients->FieldByName("Odometr").setAsString("777");
        clients->Post(); // neither a duplicate nor a conflict
        QCOMPARE(clients->state(), Table::State::Browse);
        QCOMPARE(clients->recordCount(), count + (inserting ? 1 : 0));
        if (committed) {
            QCOMPARE(notices.size(), 1);
            QVERIFY2(notices[0].contains("уже была сохранена на сервере до обрыва связи")
                    && notices[0].contains("Второй раз она не записана"),
                qPrintable(notices[0]));
            QCOMPARE(notices[0].contains("изменения, внесенные после этого, сохраняются в ней"),
                typedMore);
        } else {
            QVERIFY2(notices.isEmpty(), qPrintable(notices.join('\n')));
        }
        const QStringList after = storedClients();
        QCOMPARE(after.size(), before.size() + (inserting ? 1 : 0));
        const QString row = inserting ? after.last() : after.first();
        QCOMPARE(row,
            QStringLiteral("%1|Москвич %2|%3")
                .arg(inserting ? number : row.section('|', 0, 0), QTest::currentDataTag(),
                    typedMore ? QStringLiteral("777") : row.section('|', 2)));
        QCOMPARE(clients->FieldByName("Car").AsString(), row.section('|', 1, 1));
        if (typedMore)
            QCOMPARE(clients->FieldByName("Odometr").AsString(), "777");
    }

    // A lookup list keeps its rows in alphabetical order: the value stored before the link broke
    // takes its place there once, and is the current row.
    void aLostCommitOfALookupValueIsStoredOnce()
    {
        CommitCutProxy proxy(m_cluster.folder());
        const QString failed = proxy.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString uri = proxy.uri(m_uri);
        orvex::Session session(QStringLiteral("cut-lookup"));
        session.open();
        QStringList notices;
        session.setNoticeSink([&](const QString& m) { notices << m; });
        Table cars(session);
        cars.setDatabaseName(uri);
        cars.setTableName("ot_car.DB");
        cars.Open();
        for (const char* car : {"Волга", "Ока"}) {
            cars.Insert();
            cars.FieldByName("Car").setAsString(car);
            cars.Post();
        }
        QSignalSpy restored(session.engineAt(uri), &orvex::Engine::restored);
        cars.Insert();
        cars.FieldByName("Car").setAsString("Лада");
        proxy.cutNextCommit();
        QVERIFY_THROWS_EXCEPTION(TableError, cars.Post());
        QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 20000);
        cars.Post(); // no «такая запись уже есть»
        QCOMPARE(notices.size(), 1);
        QCOMPARE(cars.recordCount(), 3);
        QCOMPARE(cars.recNo(), 2);
        QCOMPARE(cars.FieldByName("Car").AsString(), "Лада");
    }

    // Stopped and started again while the station runs no statement: the station finds the
    // connection gone by itself, makes it anew, reads what another station stored before it
    // was back, hears that station's later posts again, and its own next post is stored.
    void aServerRestartedWhileIdleIsHeardAgain()
    {
        orvex::Session session(QStringLiteral("idle"));
        session.open();
        auto clients = openClients(session, m_uri);
        clients->Insert();
        clients->FieldByName("NrAvto").setAsString("А100АА");
        clients->Post();
        const int count = clients->recordCount();
        orvex::Engine* engine = session.engineAt(m_uri);
        QSignalSpy lost(engine, &orvex::Engine::lost);
        QSignalSpy restored(engine, &orvex::Engine::restored);
        QSignalSpy refreshed(clients.get(), &Table::afterRefresh);

        QString failed = m_cluster.halt();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = m_cluster.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Stored while this station has not reconnected yet (nothing ran its event loop): no
        // notice can reach it.
        orvex::Session desk(QStringLiteral("desk2"));
        desk.open();
        auto there = openClients(desk, m_uri);
        there->Insert();
        there->FieldByName("NrAvto").setAsString("М001ММ");
        there->Post();
        QCOMPARE(lost.count(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 20000);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(clients->recordCount(), count + 1);
        QVERIFY(refreshed.count() >= 1);

        // Listened to again: the other station's next post arrives as a notice.
        refreshed.clear();
        there->Insert();
        there->FieldByName("NrAvto").setAsString("М002ММ");
        there->Post();
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(clients->recordCount(), count + 2);

        clients->setRecNo(clients->recordCount());
        QCOMPARE(clients->FieldByName("NrAvto").AsString(), "М002ММ");
        clients->Edit();
        clients->FieldByName("Car").setAsString("Нива");
        clients->Post(); // no "сервер базы недоступен": the connection is new
        QCOMPARE(storedClients().last(), "М002ММ|Нива|");
        QCOMPARE(lost.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TstServerOutage)
#include "tst_server_outage.moc"
