/*
 * Runs the table layer against a real PostgreSQL server. The tests cover failed connections,
 * missing tables, limited rights, a base without the token column, and the making of a base both
 * by function and by the command line tool. Most of them work in a scratch schema, change rights
 * or tables there through serverAdminExec, and then open the same base under another role by
 * rewriting its URI. The messages are compared as the operator would see them, including that no
 * password appears.
 */
#include "StoreFixture.h"
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "store/BaseLocation.h"
#include "store/Engine.h"
#include "store/Engines.h"
#include "store/Field.h"
#include "store/TableError.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

using orvex::Table;
using orvex::TableError;

// A base on a PostgreSQL server: each way of not getting at it says its own words, a role gets
// what its rights allow, and a base is created only whole and only where there is none.
class TstServerBase : public QObject
{
    Q_OBJECT

    // The test server's URI for another role.
    static QString asRole(QString uri, const QString& role)
    {
        // Works on the text of the URI, so it needs the role given as a user=orvex parameter; a
        // URI naming its role before the @ comes back unchanged. With orvex_clerk the parameter
        // becomes user=orvex_clerk.
        return uri.replace(QStringLiteral("user=orvex"), QStringLiteral("user=") + role);
    }
    static QString socketFolder() { return orvex::BaseLocation::parse(serverTestUri()).host; }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps QTest from running the other tests, so none of them
        // meets a different engine.
        QVERIFY2(testEngine() == TestEngine::Server, "runs with ORVEX_TEST_ENGINE=server");
        REQUIRE_TEST_ENGINE();
    }

    void connectFaultsEachHaveTheirWords_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("passFile");
        QTest::addColumn<QString>("said");
        // The host is a folder path, and a bare slash would end the host part of a URI: /tmp/pg
        // has to be written %2Ftmp%2Fpg.
        const QString dir = QString::fromUtf8(QUrl::toPercentEncoding(socketFolder()));
        // This URI carries a password on purpose, so that the check for a leaked password has
        // something to find.
        QTest::newRow("no server there")
            << "postgresql://orvex:s3cret@%2Ftmp%2Fno-orvex-server-here/orvex_test"
            << ""
            << "сервер базы недоступен";
        QTest::newRow("no such database")
            << QStringLiteral("postgresql://orvex@%1/no_such_base").arg(dir) << ""
            << "на сервере нет базы no_such_base";
        // The line follows libpq's order of host, port, database, role and password; the stars
        // match any of the first three.
        QTest::newRow("wrong password in the pass file")
            << QStringLiteral("postgresql://orvex_pw@%1/orvex_test").arg(dir)
            << "*:*:*:orvex_pw:s3cret-but-wrong"
            << "сервер базы не принял пароль роли orvex_pw";
        QTest::newRow("no such role")
            << QStringLiteral("postgresql://nobody_here@%1/orvex_test").arg(dir) << ""
            << "на сервере нет роли nobody_here";
    }
    void connectFaultsEachHaveTheirWords()
    {
        QFETCH(QString, uri);
        QFETCH(QString, passFile);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        const QString passPath = tmp.filePath("pgpass");
        QFile pass(passPath);
        QVERIFY(pass.open(QIODevice::WriteOnly));
        // With no entry given the file holds just a newline, and pointing PGPASSFILE at it still
        // keeps the user's own pass file out of the test.
        pass.write(passFile.toUtf8() + '\n');
        pass.close();
        // On Unix libpq ignores a pass file that the group or others may access, and the wrong
        // password would then not be tried at all.
        QFile::setPermissions(passPath, QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", passPath.toLocal8Bit());
        orvex::Tables tables(uri);
        const QList<orvex::TableFailure> failures = tables.openEach();
        // Unset right after the connection attempts and before the first check, since a failing
        // check returns and would leave the variable to later tests.
        qunsetenv("PGPASSFILE");
        // One connection fault counts once per table, hence seven failures from a single cause.
        QCOMPARE(failures.size(), 7); // every table of the base
        const QString notice = tables.startupNotice(failures);
        QVERIFY2(notice.contains(said), qPrintable(notice));
        QVERIFY2(notice.contains("Терминал работает и без базы"), qPrintable(notice));
        QVERIFY2(notice.contains(orvex::BaseLocation::shown(uri)), qPrintable(notice));
        // Covers the password from the URI as well as the one from the pass file, whose text
        // begins the same way.
        QVERIFY2(!notice.contains("s3cret"), qPrintable(notice));
        QVERIFY(!tables.TableKl.isActive());
    }

    // The right password from the pass file gets in: then it is the tables that are missing.
    void missingTablesAreNamed()
    {
        ServerScratch empty;
        orvex::Tables tables(empty.uri);
        const QList<orvex::TableFailure> failures = tables.openEach();
        // The connection works here, so each table has to report its own absence instead of a
        // server fault.
        QCOMPARE(failures.size(), 7); // every table of the base
        for (const orvex::TableFailure& f : failures)
            QVERIFY2(f.reason.contains("на сервере нет таблицы"), qPrintable(f.reason));
        const QString notice = tables.startupNotice(failures);
        QVERIFY2(notice.contains("Не все таблицы базы открылись.\nБаза на сервере: "),
            qPrintable(notice));
    }

    void aRoleGetsWhatItsRightsAllow_data()
    {
        // An empty text in refused or readOnly means that this outcome must not occur; with both
        // empty the role can do all the row work.
        QTest::addColumn<QString>("grants");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("readOnly");
        QTest::newRow("nothing granted") << ""
                                         << "роли orvex_clerk не дано читать таблицу ot_klient"
                                         << "";
        QTest::newRow("reading only") << "SELECT"
                                      << ""
                                      << "роли orvex_clerk не дано записывать в таблицу ot_klient";
        QTest::newRow("the workshop's role: rows, no DDL") << "SELECT, INSERT, UPDATE, DELETE"
                                                           << ""
                                                           << "";
    }
    void aRoleGetsWhatItsRightsAllow()
    {
        QFETCH(QString, grants);
        QFETCH(QString, refused);
        QFETCH(QString, readOnly);
        StoreFixture f;
        // Without USAGE on the schema the role could not reach the tables whatever was granted on
        // them, so each row differs only in its table rights.
        QVERIFY(serverAdminExec(
            QStringLiteral("GRANT USAGE ON SCHEMA %1 TO orvex_clerk").arg(f.scratch->schema)));
        if (!grants.isEmpty())
            QVERIFY(serverAdminExec(QStringLiteral("GRANT %1 ON ALL TABLES IN SCHEMA %2 TO "
                                                   "orvex_clerk")
                                        .arg(grants, f.scratch->schema)));
        // A session of its own keeps the clerk's connection apart from the fixture's, which
        // belongs to the owner.
        orvex::Session clerk(QStringLiteral("clerk"));
        clerk.open();
        Table t(clerk);
        t.setDatabaseName(asRole(f.dir, QStringLiteral("orvex_clerk")));
        t.setTableName("ot_klient.DB");
        if (!refused.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(TableError, t.Open());
            // The server's own wording follows in brackets after the Russian reason.
            QCOMPARE(t.refusalReason(), refused + " (permission denied)");
            return;
        }
        t.Open();
        QCOMPARE(t.readOnlyReason(), readOnly);
        if (!readOnly.isEmpty()) {
            try {
                // A read-only table refuses at Insert already, before the operator has typed
                // anything that Post would lose.
                t.Insert();
                QFAIL("a read-only table took a new row");
            } catch (const TableError& e) {
                QVERIFY2(e.message().startsWith("База только для чтения: записи не сохраняются."),
                    qPrintable(e.message()));
            }
            return;
        }
        // Goes through insert and update once while all rights are there, so the later refusal can
        // only come from the REVOKE.
        t.Insert();
        t.FieldByName("NrAvto").setAsString("А123ВС");
        t.Post();
        t.Edit();
        t.FieldByName("Car").setAsString("Лада");
        t.Post();
        QCOMPARE(f.storedRows("ot_klient.DB"), 1);
        // A right taken away while the table is open: said as such, not as a lost server.
        QVERIFY(serverAdminExec(QStringLiteral("REVOKE UPDATE ON %1.ot_klient FROM orvex_clerk")
                                    .arg(f.scratch->schema)));
        t.Edit();
        t.FieldByName("Car").setAsString("Волга");
        try {
            t.Post();
            QFAIL("posted without the right to");
        } catch (const TableError& e) {
            QVERIFY2(
                e.message().contains("роли orvex_clerk это не разрешено"), qPrintable(e.message()));
        }
        // A refused statement must not mark the server as unreachable, since the connection still
        // works.
        QVERIFY(clerk.engineAt(t.databaseName())->reachable());
        // Drops the edit that could not be posted, so that Delete acts on a table no longer in
        // edit state.
        t.Cancel();
        t.Delete();
        QCOMPARE(f.storedRows("ot_klient.DB"), 0);
    }

    // A base made before rows carried their post's token: it opens and stores as before; a role
    // owning the tables gets the column added on the first open, another role goes without.
    void anEarlierVersionsBaseOpens_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("tokenAdded");
        QTest::newRow("the tables' owner") << "orvex" << true;
        QTest::newRow("the workshop's role: rows, no DDL") << "orvex_clerk" << false;
    }
    void anEarlierVersionsBaseOpens()
    {
        QFETCH(QString, role);
        QFETCH(bool, tokenAdded);
        StoreFixture f;
        const QString schema = f.scratch->schema;
        // Takes the token column and the version trigger away from each table, which turns a new
        // base into one of the earlier shape.
        for (const orvex::TableDef& def : orvex::Schema::tables())
            QVERIFY(serverAdminExec(QStringLiteral("ALTER TABLE %1.%2 DROP COLUMN \"PostToken\"; "
                                                   "DROP TRIGGER %2_version ON %1.%2")
                                        .arg(schema, def.sqlName)));
        QVERIFY(serverAdminExec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO orvex_clerk; GRANT "
                                               "SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN "
                                               "SCHEMA %1 TO orvex_clerk")
                                    .arg(schema)));
        // Gives the number of PostToken columns in the schema, or -1 if a query fails or the
        // trigger count differs. One column with one trigger row gives 1, neither gives 0, and a
        // column without its trigger gives -1.
        const auto tokenColumns = [&] {
            int n = -1;
            f.withConnection("ot_klient.DB", [&](QSqlDatabase& db) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE "
                                         "table_schema = ? AND column_name = 'PostToken'"));
                q.addBindValue(schema);
                if (q.exec() && q.next())
                    n = q.value(0).toInt();
                // The row version's trigger comes with the column, or neither does.
                q.prepare(QStringLiteral("SELECT count(*) FROM information_schema.triggers WHERE "
                                         "event_object_schema = ? AND trigger_name = "
                                         "'ot_klient_version'"));
                q.addBindValue(schema);
                if (!q.exec() || !q.next() || q.value(0).toInt() != n)
                    n = -1;
            });
            return n;
        };
        // Confirms the starting point; otherwise a column that was never dropped would pass for
        // one added by the open.
        QCOMPARE(tokenColumns(), 0);
        orvex::Session station(QStringLiteral("earlier"));
        station.open();
        Table t(station);
        t.setDatabaseName(asRole(f.dir, role));
        t.setTableName("ot_klient.DB");
        t.Open();
        // Expects 1 rather than 7 for the owner, because only ot_klient has been opened and the
        // count covers the whole schema.
        QCOMPARE(tokenColumns(), tokenAdded ? 1 : 0);
        // Must come after the column count, since the fixture opens the table as its owner and may
        // add the column itself. Equal field counts show that the token is not offered as a field.
        QCOMPARE(t.FieldCount(), f.open("ot_klient.DB")->FieldCount());
        t.Insert();
        t.FieldByName("NrAvto").setAsString("А123ВС");
        t.Post();
        t.Edit();
        t.FieldByName("Car").setAsString("Лада");
        t.Post();
        QCOMPARE(f.storedRows("ot_klient.DB"), 1);
        // Reads the value through a second table object, so it comes from the server and not from
        // the cursor that wrote it.
        QCOMPARE(f.open("ot_klient.DB")->FieldByName("Car").AsString(), "Лада");
    }

    void aBaseIsCreatedWholeAndOnlyOnce()
    {
        ServerScratch s;
        // A role with rows' rights only makes no tables, and leaves none behind.
        QVERIFY(serverAdminExec(
            QStringLiteral("GRANT USAGE ON SCHEMA %1 TO orvex_clerk").arg(s.schema)));
        // TableExists has its own handler ahead of the general one, so that a missing right
        // reported as an existing base fails the test.
        try {
            orvex::createBase(asRole(s.uri, QStringLiteral("orvex_clerk")));
            QFAIL("created without the right to");
        } catch (const orvex::TableExists&) {
            QFAIL("taken for an existing base");
        } catch (const TableError& e) {
            QVERIFY2(
                e.message().contains("роли не дано создавать таблицы"), qPrintable(e.message()));
        }
        // Succeeds only if the refused attempt left no tables behind; leftovers would raise
        // TableExists here.
        orvex::createBase(s.uri);
        QVERIFY_THROWS_EXCEPTION(orvex::TableExists, orvex::createBase(s.uri));
        orvex::Tables tables(s.uri);
        // An empty failure list means that all tables of the new base opened.
        QCOMPARE(tables.openEach().size(), 0);
        // The settings row with the base colours, as in a new folder.
        QCOMPARE(tables.TableOrvex.recordCount(), 1);
        QCOMPARE(tables.TableOrvex.FieldByName("Color3").AsInteger(), 16711680);
        QCOMPARE(tables.TableKl.recordCount(), 0);
        tables.closeAtFormClose();
        // Curves and photos are kept uncompressed: doubles and JPEG do not compress.
        QSqlQuery storage(QSqlDatabase::database(QStringLiteral("test-admin"), false));
        // Counts the bytea columns of the schema twice: those with storage 'e', PostgreSQL's
        // EXTERNAL mode, which stores out of line without compression, and all of them. Positive
        // attnum leaves out system columns.
        QVERIFY(storage.exec(QStringLiteral(
            "SELECT count(*) FILTER (WHERE a.attstorage = 'e'), count(*) FROM pg_attribute a JOIN "
            "pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = '%1' AND a.atttypid = 'bytea'::regtype AND a.attnum > 0")
                                 .arg(s.schema)));
        QVERIFY(storage.next());
        // The client's 36 curve fields, the etalon's four and its photo.
        QCOMPARE(storage.value(1).toInt(), 36 + 5);
        // Equal counts mean that no binary column was left with a compressing storage mode.
        QCOMPARE(storage.value(0).toInt(), storage.value(1).toInt());
    }

    // orvex-create-base --base URI: 0 made, 2 refused where the tables are, 1 for a server it
    // cannot reach; the URI it names has no password.
    void theCreateBaseToolOnAServer()
    {
        ServerScratch s;
        // Joins both output streams into one text, so the checks do not depend on which stream the
        // tool writes a message to.
        const auto run = [](const QString& uri, QString* said) {
            QProcess p;
            p.start(QStringLiteral(ORVEX_CREATE_BASE_EXE), {QStringLiteral("--base"), uri});
            p.waitForFinished(30000);
            *said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitCode();
        };
        QString said;
        QCOMPARE(run(s.uri, &said), 0);
        QVERIFY2(said.contains("создана база postgresql://"), qPrintable(said));
        // Depends on the call before it, which created the tables that this one must refuse to
        // overwrite.
        QCOMPARE(run(s.uri, &said), 2);
        QVERIFY2(said.contains("не перезаписывается"), qPrintable(said));
        // The password is in the argument itself, so the message has to name the server without
        // repeating the URI as given.
        QCOMPARE(run("postgresql://orvex:s3cret@%2Ftmp%2Fno-orvex-server-here/orvex", &said), 1);
        QVERIFY2(said.contains("сервер базы недоступен"), qPrintable(said));
        QVERIFY2(!said.contains("s3cret"), qPrintable(said));
    }
};

// No GUI application is created, so the tests also run on a machine without a display.
QTEST_GUILESS_MAIN(TstServerBase)
#include "tst_server_base.moc"
