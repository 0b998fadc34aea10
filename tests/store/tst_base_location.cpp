#include "BaseLocation.h"

#include <QDir>
#include <QTest>

using namespace orvex;

// A base is a folder or a server URI; a password never reaches the screen or a log.
class TstBaseLocation : public QObject
{
    Q_OBJECT

private slots:
    void serverOrFolder_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("server");
        QTest::newRow("folder") << "base" << false;
        QTest::newRow("absolute folder") << "/var/lib/orvex/base" << false;
        QTest::newRow("folder named like a scheme") << "postgresql" << false;
        QTest::newRow("uri") << "postgresql://orvex@db.local:5432/orvex" << true;
        QTest::newRow("short scheme, upper case") << "POSTGRES://db/orvex" << true;
        QTest::newRow("socket host") << "postgresql:///orvex?host=/socket/folder" << true;
    }
    void serverOrFolder()
    {
        QFETCH(QString, location);
        QFETCH(bool, server);
        QCOMPARE(BaseLocation::isServer(location), server);
    }

    void shownWithoutPassword_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no password") << "postgresql://orvex@db:5432/orvex?sslmode=require"
                                     << "postgresql://orvex@db:5432/orvex?sslmode=require";
        QTest::newRow("password in the user part") << "postgresql://orvex:s3cr%40t@db/orvex"
                                                   << "postgresql://orvex@db/orvex";
        QTest::newRow("password in the query")
            << "postgresql://db/orvex?password=s3cret&sslmode=verify-full"
            << "postgresql://db/orvex?sslmode=verify-full";
        QTest::newRow("not readable as a URI") << "postgresql://orvex:s3cret@db:port/orvex"
                                               << "postgresql://…";
        QTest::newRow("socket folder, password") << "postgresql://orvex:s3cret@%2Ftmp%2Fx/orvex"
                                                 << "postgresql://orvex@%2Ftmp%2Fx/orvex";
        QTest::newRow("folder") << "/var/lib/orvex/base"
                                << "/var/lib/orvex/base";
    }
    void shownWithoutPassword()
    {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        QCOMPARE(BaseLocation::shown(location), shown);
        QVERIFY(!BaseLocation::shown(location).contains("s3cr"));
    }

    void takenApart_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("tcp") << "postgresql://clerk@db.local:5433/orvex?sslmode=require"
                             << "db.local" << 5433 << "orvex"
                             << "clerk" << QStringList {"sslmode=require"};
        QTest::newRow("socket folder in the query")
            << "postgresql:///orvex?host=/socket/folder&user=orvex"
            << "/socket/folder" << -1 << "orvex"
            << "orvex" << QStringList {};
        QTest::newRow("socket folder encoded as the host")
            << "postgresql://%2Fvar%2Frun%2Fpostgresql/orvex"
            << "/var/run/postgresql" << -1 << "orvex"
            << "" << QStringList {};
        QTest::newRow("IPv6 address") << "postgresql://[::1]:5432/orvex"
                                      << "::1" << 5432 << "orvex"
                                      << "" << QStringList {};
        QTest::newRow("service file entry") << "postgresql://?service=workshop"
                                            << "" << -1 << ""
                                            << "" << QStringList {"service=workshop"};
    }
    void takenApart()
    {
        QFETCH(QString, uri);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QStringList, options);
        const BaseLocation::ServerAddress a = BaseLocation::parse(uri);
        QCOMPARE(a.error, QString());
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
        QCOMPARE(a.database, database);
        QCOMPARE(a.user, user);
        QCOMPARE(a.options, options);
    }

    void badUrisAreRefused_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("folder") << "base";
        QTest::newRow("unknown parameter") << "postgresql://db/orvex?ssl-mode=require";
        QTest::newRow("port not a number") << "postgresql://db:x5432/orvex";
    }
    void badUrisAreRefused()
    {
        QFETCH(QString, uri);
        QVERIFY(!BaseLocation::parse(uri).error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstBaseLocation)
#include "tst_base_location.moc"
