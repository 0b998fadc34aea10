#include "BaseLocation.h"
#include "CommitCutProxy.h"
#include "CreateBase.h"
#include "Field.h"
#include "OwnCluster.h"
#include "ServerEngine.h"
#include "Session.h"
#include "Table.h"
#include "TableError.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <signal.h>

using orvex::Table;
using orvex::TableError;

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

    // The server's processes: the postmaster (first line of its pid file) and its children.
    QList<pid_t> serverProcesses() const
    {
        QFile pidFile(m_cluster.folder() + "/data/postmaster.pid");
        if (!pidFile.open(QIODevice::ReadOnly))
            return {};
        const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
        QList<pid_t> pids {postmaster};
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid ...: the name may hold spaces, the fields after it do not.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() > 1 && rest[1].toInt() == postmaster)
                pids << pid_t(entry.toInt());
        }
        return pids;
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
        orvex::ServerWatch* watch = session.server(m_uri)->watch();
        QSignalSpy lost(watch, &orvex::ServerWatch::lost);
        QSignalSpy restored(watch, &orvex::ServerWatch::restored);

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
        QVERIFY(!session.server(m_uri)->reachable());

        failed = m_cluster.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 20000);
        QVERIFY(session.server(m_uri)->reachable());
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
        QSignalSpy restored(session.server(m_uri)->watch(), &orvex::ServerWatch::restored);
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

        QSignalSpy restored(session.server(uri)->watch(), &orvex::ServerWatch::restored);
        proxy.cutNextCommit(committed ? CommitCutProxy::Cut::AfterServerCommitted
                                      : CommitCutProxy::Cut::BeforeServerGotIt);
        QString said;
        try {
            clients->Post();
        } catch (const TableError& e) {
            said = e.message();
        }
        QCOMPARE(proxy.commitsCut(), 1);
        QVERIFY2(said.startsWith("Сохранение записи в таблицу ot_klient.DB не подтверждено: "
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
        QSignalSpy restored(session.server(uri)->watch(), &orvex::ServerWatch::restored);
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
        orvex::ServerWatch* watch = session.server(m_uri)->watch();
        QSignalSpy lost(watch, &orvex::ServerWatch::lost);
        QSignalSpy restored(watch, &orvex::ServerWatch::restored);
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
