#include "store/BaseLocation.h"

#include <QDir>
#include <QTest>
#include <QUrl>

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

    // Every form a secret may come in: none of it is ever shown, in the shown form, in the
    // reason a URI is refused, or in words (libpq's) that name the raw URI or the password.
    void noSecretInAnyForm_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("shown"); // exactly
        QTest::addColumn<bool>("usable"); // taken apart without guessing
        QTest::newRow("password in the user part") << "postgresql://clerk:Zx9SecretQ@db/orvex"
                                                   << "postgresql://clerk@db/orvex" << true;
        QTest::newRow("password in the query")
            << "postgresql://db/orvex?user=clerk&password=Zx9SecretQ"
            << "postgresql://db/orvex?user=clerk" << true;
        QTest::newRow("sslpassword")
            << "postgresql://clerk@db/orvex?sslmode=require&sslpassword=Zx9SecretQ"
            << "postgresql://clerk@db/orvex?sslmode=require" << true;
        QTest::newRow("Password in another case")
            << "postgresql://clerk@db/orvex?Password=Zx9SecretQ&sslmode=require"
            << "postgresql://clerk@db/orvex?sslmode=require" << true;
        QTest::newRow("SSLPASSWORD, encoded key")
            << "postgresql://db/orvex?SSL%50ASSWORD=Zx9SecretQ"
            << "postgresql://db/orvex" << true;
        QTest::newRow("a parameter it does not know: its value hidden")
            << "postgresql://db/orvex?secret_token=Zx9SecretQ"
            << "postgresql://db/orvex?secret_token=…" << true;
        QTest::newRow("unencoded @ in the password") << "postgresql://clerk:Zx9@SecretQ@db/orvex"
                                                     << "postgresql://…" << false;
        QTest::newRow("unencoded / in the password") << "postgresql://clerk:Zx9/SecretQ@db/orvex"
                                                     << "postgresql://…" << false;
        QTest::newRow("unencoded ? in the password") << "postgresql://clerk:Zx9?SecretQ@db/orvex"
                                                     << "postgresql://…" << false;
        QTest::newRow("encoded @ in the password") << "postgresql://clerk:Zx9%40SecretQ@db/orvex"
                                                   << "postgresql://clerk@db/orvex" << true;
        QTest::newRow("socket folder, password in the user part")
            << "postgresql://clerk:Zx9SecretQ@%2Ftmp%2Fx/orvex"
            << "postgresql://clerk@%2Ftmp%2Fx/orvex" << true;
    }
    void noSecretInAnyForm()
    {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        QFETCH(bool, usable);
        const auto clean = [](const QString& text) {
            return !text.contains("Zx9") && !text.contains("SecretQ");
        };
        QCOMPARE(BaseLocation::shown(uri), shown);
        QVERIFY(BaseLocation::hasSecret(uri));
        const BaseLocation::ServerAddress a = BaseLocation::parse(uri);
        QVERIFY2(clean(a.error), qPrintable(a.error));
        if (!usable)
            QVERIFY(!a.error.isEmpty());
        // The secret as the URI holds it and as it is meant, whatever its form.
        const QString given = uri.contains("Zx9%40") ? "Zx9%40SecretQ" : "Zx9SecretQ";
        const QString words = QStringLiteral("could not connect to %1 as clerk with %2 (%3)")
                                  .arg(uri, given, QUrl::fromPercentEncoding(given.toUtf8()));
        const QString cleaned = BaseLocation::withoutSecrets(words, uri);
        QVERIFY2(clean(cleaned), qPrintable(cleaned));
        QVERIFY(cleaned.startsWith("could not connect to "));
    }

    // The program's own argument strings (what ps lists) lose the secret; the warning says
    // where a password belongs.
    void argumentsLoseTheirSecret()
    {
        QByteArray program("orvex-base-copy"), folder("workshop/base"),
            uri("postgresql://clerk:Zx9SecretQ@db/orvex"),
            option("--base=postgres://db/o?password=Zx9SecretQ");
        char* argv[] = {program.data(), folder.data(), uri.data(), option.data(), nullptr};
        const QString warning = BaseLocation::hideInArguments(4, argv);
        QVERIFY2(warning.contains("~/.pgpass") && warning.contains("ps"), qPrintable(warning));
        QCOMPARE(QByteArray(argv[1]), QByteArray("workshop/base"));
        QCOMPARE(QByteArray(argv[2]), QByteArray("postgresql://clerk@db/orvex"));
        QCOMPARE(QByteArray(argv[3]), QByteArray("--base=postgres://db/o"));
        for (const QByteArray* arg : {&uri, &option})
            QVERIFY(!arg->contains("Zx9")); // the whole of each, past its new end too
        char* plain[] = {program.data(), folder.data(), nullptr};
        QCOMPARE(BaseLocation::hideInArguments(2, plain), QString());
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
