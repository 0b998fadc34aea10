#include "BaseLocation.h"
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
// connection is made again by itself. The test runs a server of its own, which it stops.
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
};

QTEST_GUILESS_MAIN(TstServerOutage)
#include "tst_server_outage.moc"
