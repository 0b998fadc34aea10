#include "LegacyFixture.h"
#include "MigrateRig.h"
#include "PreviousVersionBase.h"
#include "StoreFixture.h"
#include "backup/BaseCopy.h"
#include "backup/BaseRestore.h"
#include "backup/BaseUpgrade.h"
#include "base/BaseFormat.h"
#include "base/BaseTransfer.h"
#include "base/Tables.h"
#include "store/BaseLocation.h"
#include "store/Field.h"
#include "store/TableError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

namespace {

// Marks one table as made by a later version of the program.
bool markLater(const QString& location, const QString& schema, int format)
{
    const TableDef& def = *Schema::forFile("ot_etalon.db");
    if (BaseLocation::isServer(location))
        return serverAdminExec(QStringLiteral("COMMENT ON TABLE %1.%2 IS 'orvex-format %3'")
                                   .arg(schema, def.sqlName)
                                   .arg(format));
    const QString name = QStringLiteral("later-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(location).filePath(def.fileName));
        ok = db.open() && exec(db, QStringLiteral("PRAGMA user_version = %1").arg(format));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// "file: field count" of every table a base holds, in Schema order.
QStringList layout(const QString& location)
{
    QStringList out;
    Session session(QStringLiteral("layout-") + QUuid::createUuid().toString());
    session.open();
    for (const TableDef& def : Schema::tables()) {
        Table t(session);
        t.setDatabaseName(location);
        t.setTableName(def.fileName);
        try {
            t.Open();
            out << QStringLiteral("%1: %2").arg(def.fileName).arg(t.FieldCount());
        } catch (const TableError&) {
        }
    }
    return out;
}

QStringList plates(Table& clients)
{
    QStringList out;
    clients.First();
    for (int i = 0; i < clients.recordCount(); ++i, clients.Next())
        out << clients.FieldByName("NrAvto").AsString();
    return out;
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file of a folder with the SHA-256 of its bytes: a base the program refuses stays as it
// was, byte for byte, not only by name.
QStringList contents(const QString& dir)
{
    QStringList out;
    for (const QString& name : entries(dir)) {
        QFile file(QDir(dir).filePath(name));
        const QByteArray sum = file.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
            : QByteArray("unreadable");
        out << name + QLatin1Char(' ') + QString::fromLatin1(sum);
    }
    return out;
}

} // namespace

// A base of the previous version (made by its create-base or by its conversion of a Paradox
// base) gains the norms table and the new fields on its first open, once, after a copy of it as
// it was; a base of a later version is refused in words; on both engines.
class TstBaseUpgrade : public QObject
{
    Q_OBJECT

    // A previous version's base at `f.dir` with records: "create-base" a few clients typed in,
    // "conversion" the sample of an earlier installation converted (on a server: converted in a
    // folder, then copied there).
    static void previousVersionBase(StoreFixture& f, const QString& made)
    {
        if (made == "conversion") {
            const QString folder = f.tmp.filePath("legacy");
            writeLegacyBase(folder, sampleModel());
            QCOMPARE_OUTCOME(migrate(folder), MigrationReport::Outcome::Done);
            if (f.onServer()) {
                orvex::dropServerBase(f.dir);
                transferBase(folder, f.dir);
            } else {
                QVERIFY(QDir(f.dir).removeRecursively());
                QVERIFY(QDir().rename(folder, f.dir));
            }
        } else {
            auto clients = f.open("ot_klient.DB");
            for (const char* plate : {"А001АА 77", "В002ВВ 50", "С003СС 199"}) {
                clients->Insert();
                clients->FieldByName("NrAvto").setAsString(QString::fromUtf8(plate));
                clients->FieldByName("Rx1").setAsFloat(13.9);
                clients->Post();
            }
        }
        QVERIFY(makePreviousVersion(f.dir, f.onServer() ? f.scratch->schema : QString()));
        QCOMPARE(layout(f.dir), firstVersionLayout());
        const BaseFormat::Found found = BaseFormat::read(f.dir);
        QCOMPARE(found.oldest, 1);
        QCOMPARE(found.newest, 1);
    }

private slots:
    void initTestCase() { REQUIRE_TEST_ENGINE(); }

    // What the schema marks as added after the first version is exactly what the first
    // version's base lacks: the upgrade adds no more and no less.
    void theSchemaKnowsWhatTheFirstVersionHad()
    {
        QStringList first;
        for (const TableDef& def : Schema::tables()) {
            if (def.since > 1)
                continue;
            int fields = 0;
            for (const FieldDef& f : def.fields)
                fields += f.since == 1 ? 1 : 0;
            first << QStringLiteral("%1: %2").arg(def.fileName).arg(fields);
        }
        QCOMPARE(first, firstVersionLayout());
        StoreFixture f;
        QCOMPARE(BaseFormat::read(f.dir).oldest, Schema::Format);
        QCOMPARE(BaseFormat::read(f.dir).newest, Schema::Format);
    }

    void upgradedOnceOnFirstOpen_data()
    {
        QTest::addColumn<QString>("made");
        QTest::newRow("by create-base") << "create-base";
        QTest::newRow("by the conversion of a Paradox base") << "conversion";
    }
    void upgradedOnceOnFirstOpen()
    {
        QFETCH(QString, made);
        StoreFixture f;
        previousVersionBase(f, made);
        if (QTest::currentTestFailed())
            return;
        QStringList before;
        {
            Tables tables(f.dir);
            tables.openAll(); // without an upgrade step: opened as it is
            before = plates(tables.TableKl);
            QVERIFY(!tables.TableKl.findField("InjType"));
            tables.closeAll();
        }
        QCOMPARE(layout(f.dir), firstVersionLayout());
        QVERIFY(!before.isEmpty());

        const QDateTime when(QDate(2027, 1, 4), QTime(16, 30));
        const QString copy = BaseUpgrade::copyFolder(f.dir, when);
        int upgrades = 0;
        const auto step = [&](const QString& location) {
            ++upgrades;
            return BaseUpgrade::upgradeWithCopy(location, when);
        };
        {
            Tables tables(f.dir);
            tables.setUpgradeStep(step);
            const QList<TableFailure> failures = tables.openEach();
            QVERIFY2(failures.isEmpty(), qPrintable(tables.startupNotice(failures)));
            QCOMPARE(upgrades, 1);
            QVERIFY2(tables.upgradeNotice().contains("обновлена до формата 2"),
                qPrintable(tables.upgradeNotice()));
            QCOMPARE(plates(tables.TableKl), before);
            QCOMPARE(tables.TableKl.FieldCount(), 76);
            // The new fields are there, empty.
            tables.TableKl.First();
            QVERIFY(tables.TableKl.FieldByName("InjType").isNull());
            QCOMPARE(tables.TableKl.FieldByName("Leak_6").AsInteger(), 0);
            QCOMPARE(tables.TableEt.FieldCount(), 17);
            QCOMPARE(tables.TableOrvex.FieldCount(), 12);
            // The norms table takes rows at once.
            QCOMPARE(tables.TableNorms.recordCount(), 0);
            tables.TableNorms.Insert();
            tables.TableNorms.FieldByName("InjType").setAsInteger(2);
            tables.TableNorms.FieldByName("Norm").setAsString("RxMin");
            tables.TableNorms.FieldByName("Value").setAsFloat(12);
            tables.TableNorms.Post();
            tables.closeAll();
        }
        QCOMPARE(BaseFormat::read(f.dir).oldest, Schema::Format);
        if (f.onServer()) {
            QVERIFY(!QFileInfo::exists(copy));
        } else {
            // The copy is the base as it was before: the previous version's, whole.
            QVERIFY2(QFileInfo(copy).isDir(), qPrintable(copy));
            QCOMPARE(layout(copy), firstVersionLayout());
            QCOMPARE(BaseFormat::read(copy).newest, 1);
            const CopyCheck check = BaseCopy::checkCopy(copy);
            QCOMPARE(check.problem, QString());
            QCOMPARE(check.clients, int(before.size()));
        }
        const QStringList backups = entries(QFileInfo(copy).path());

        // Once: the next start finds nothing to do, and makes no other copy.
        Tables again(f.dir);
        again.setUpgradeStep(step);
        QVERIFY(again.openEach().isEmpty());
        QCOMPARE(upgrades, 1);
        QCOMPARE(again.upgradeNotice(), QString());
        QCOMPARE(again.TableNorms.recordCount(), 1);
        QCOMPARE(entries(QFileInfo(copy).path()), backups);
    }

    // A folder upgrade cut off (kill -9) at any point is finished by the next open: before the
    // norms table's rename (its work file left beside the tables), or after it with some tables
    // still of the previous format. Each table's own change is one transaction, so these are
    // the states a cut leaves.
    void aCutOffUpgradeIsFinished_data()
    {
        QTest::addColumn<bool>("normsMade");
        QTest::newRow("before the norms table's rename") << false;
        QTest::newRow("after it, the client and etalon tables not yet marked") << true;
    }
    void aCutOffUpgradeIsFinished()
    {
        QFETCH(bool, normsMade);
        StoreFixture f;
        if (f.onServer())
            QSKIP("a server base is upgraded in one transaction");
        previousVersionBase(f, QStringLiteral("create-base"));
        if (QTest::currentTestFailed())
            return;
        QStringList before;
        {
            Tables tables(f.dir);
            tables.openAll();
            before = plates(tables.TableKl);
            tables.closeAll();
        }
        const QString left = QDir(f.dir).filePath(QStringLiteral(".ot_norms.DB.upgrading-cut"));
        if (normsMade) {
            // The tables as a cut run leaves them: the norms table made, two tables unmarked.
            const QString kept = f.dir + QStringLiteral("-previous");
            QVERIFY(QDir().mkpath(kept));
            for (const QString name :
                {QStringLiteral("ot_klient.DB"), QStringLiteral("ot_etalon.db")})
                QVERIFY(QFile::copy(QDir(f.dir).filePath(name), QDir(kept).filePath(name)));
            BaseFormat::upgrade(f.dir);
            for (const QString name :
                {QStringLiteral("ot_klient.DB"), QStringLiteral("ot_etalon.db")}) {
                QVERIFY(QFile::remove(QDir(f.dir).filePath(name)));
                QVERIFY(QFile::copy(QDir(kept).filePath(name), QDir(f.dir).filePath(name)));
            }
            QCOMPARE(BaseFormat::read(f.dir).oldest, 1);
        } else {
            QFile work(left);
            QVERIFY(work.open(QIODevice::WriteOnly) && work.write("half a table") > 0);
        }
        int upgrades = 0;
        Tables tables(f.dir);
        tables.setUpgradeStep([&](const QString& location) {
            ++upgrades;
            BaseFormat::upgrade(location);
            return QString();
        });
        const QList<TableFailure> failures = tables.openEach();
        QVERIFY2(failures.isEmpty(), qPrintable(tables.startupNotice(failures)));
        QCOMPARE(upgrades, 1);
        QCOMPARE(BaseFormat::read(f.dir).oldest, Schema::Format);
        QVERIFY(tables.TableNorms.isActive());
        QCOMPARE(tables.TableKl.FieldCount(), 76);
        QCOMPARE(plates(tables.TableKl), before);
        QVERIFY(!QFileInfo::exists(left));
        tables.closeAll();
    }

    // Until the terminal has upgraded it, a previous version's base is not copied by
    // orvex-base-copy: it says what to do, and nothing is made.
    void aPreviousVersionsBaseIsNotCopiedBeforeItsUpgrade()
    {
        StoreFixture f;
        previousVersionBase(f, "create-base");
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir elsewhere;
        try {
            transferBase(f.dir, elsewhere.filePath("copy"));
            QFAIL("a previous version's base was copied");
        } catch (const CopyRefused& e) {
            QVERIFY2(e.message().contains("прежнего формата") && e.message().contains("терминалом"),
                qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(elsewhere.filePath("copy")));
        QCOMPARE(layout(f.dir), firstVersionLayout());
    }

    // On a server only the tables' owner may alter them: a station of another role opens the
    // base as it is and is told why it was not upgraded; nothing of it changed.
    void aServerBaseIsUpgradedByItsOwnerOnly()
    {
        StoreFixture f;
        if (!f.onServer())
            QSKIP("a server's roles; the server run (migrate_tst_base_upgrade_server)");
        previousVersionBase(f, "create-base");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(serverAdminExec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO orvex_clerk; GRANT "
                                               "ALL ON ALL TABLES IN SCHEMA %1 TO orvex_clerk")
                                    .arg(f.scratch->schema)));
        const QString clerk = QString(f.dir).replace("user=orvex", "user=orvex_clerk");
        QVERIFY(clerk != f.dir);
        Tables tables(clerk);
        tables.setUpgradeStep([](const QString& l) { return BaseUpgrade::upgradeWithCopy(l); });
        const QList<TableFailure> failures = tables.openEach();
        QVERIFY(failures.isEmpty());
        const QString notice = tables.startupNotice(failures);
        QVERIFY2(
            notice.contains("не обновлена") && notice.contains("владелец"), qPrintable(notice));
        QCOMPARE(tables.upgradeNotice(), QString());
        QCOMPARE(plates(tables.TableKl).size(), 3);
        QVERIFY(!tables.TableNorms.isActive());
        tables.closeAll();
        QCOMPARE(BaseFormat::read(f.dir).newest, 1);
        QCOMPARE(layout(f.dir), firstVersionLayout());
    }

    // A base of a later version is never read: refused in words, left as it was.
    void aLaterBaseIsRefused()
    {
        StoreFixture f;
        QVERIFY(markLater(f.dir, f.onServer() ? f.scratch->schema : QString(), 3));
        const QStringList files = f.onServer() ? QStringList() : contents(f.dir);
        int upgrades = 0;
        Tables tables(f.dir);
        tables.setUpgradeStep([&](const QString&) {
            ++upgrades;
            return QString();
        });
        const QList<TableFailure> failures = tables.openEach();
        QCOMPARE(failures.size(), int(Schema::tables().size()));
        const QString notice = tables.startupNotice(failures);
        QVERIFY2(notice.startsWith(QStringLiteral("База создана более новой версией программы")),
            qPrintable(notice));
        QVERIFY2(notice.contains("формат базы 3"), qPrintable(notice));
        QCOMPARE(upgrades, 0);
        QVERIFY(!tables.TableKl.isActive());
        QVERIFY(!tables.TableNorms.isActive());
        // Nor copied elsewhere.
        QTemporaryDir elsewhere;
        try {
            transferBase(f.dir, elsewhere.filePath("copy"));
            QFAIL("a later base was copied");
        } catch (const CopyRefused& e) {
            QVERIFY2(e.message().contains("более новой версией"), qPrintable(e.message()));
        }
        if (!f.onServer()) {
            QCOMPARE(contents(f.dir), files);
            QVERIFY2(BaseCopy::checkCopy(f.dir).problem.contains("более новой версии"),
                qPrintable(BaseCopy::checkCopy(f.dir).problem));
        }
    }

    // The norms and the new fields go into a copy and come back with a restore; a copy the
    // previous version made is restored as it is and upgraded when opened.
    void copiesAndRestoresCarryTheNorms()
    {
        StoreFixture f({}, TestEngine::Folder);
        {
            auto norms = f.open("ot_norms.DB");
            norms->Insert();
            norms->FieldByName("InjType").setAsInteger(1);
            norms->FieldByName("Norm").setAsString("GbEtalonNormal");
            norms->FieldByName("Value").setAsFloat(7.5);
            norms->Post();
            auto et = f.open("ot_etalon.db");
            et->Insert();
            et->FieldByName("Injector").setAsString("Bosch");
            et->FieldByName("NormsOwn").setAsString("RxMin=12");
            et->Post();
        }
        const QString copy = f.tmp.filePath("copy");
        BaseCopy::copyBase(f.dir, copy);
        QCOMPARE(BaseCopy::checkCopy(copy).problem, QString());
        QCOMPARE(BaseFormat::read(copy).oldest, Schema::Format);

        // Restored over a previous version's base: the norms come back.
        StoreFixture old({}, TestEngine::Folder);
        QVERIFY(makePreviousVersion(old.dir));
        const QString staged = BaseRestore::stage(copy, old.dir);
        BaseRestore::swapIn(staged, old.dir, QDateTime::currentDateTime());
        {
            Tables tables(old.dir);
            tables.openAll();
            QCOMPARE(tables.TableNorms.recordCount(), 1);
            tables.TableNorms.First();
            QCOMPARE(tables.TableNorms.FieldByName("Value").AsFloat(), 7.5);
            tables.TableEt.First();
            QCOMPARE(tables.TableEt.FieldByName("NormsOwn").AsString(), QString("RxMin=12"));
            tables.closeAll();
        }

        // A copy of the previous version's base restored: the base is that version's again,
        // and is upgraded on its next open.
        QVERIFY(makePreviousVersion(f.dir));
        const QString oldCopy = f.tmp.filePath("old-copy");
        BaseCopy::copyBase(f.dir, oldCopy);
        QCOMPARE(BaseCopy::checkCopy(oldCopy).problem, QString());
        QVERIFY(!QFileInfo::exists(QDir(oldCopy).filePath("ot_norms.DB")));
        BaseRestore::swapIn(
            BaseRestore::stage(oldCopy, old.dir), old.dir, QDateTime::currentDateTime());
        QCOMPARE(layout(old.dir), firstVersionLayout());
        Tables tables(old.dir);
        tables.setUpgradeStep([](const QString& l) { return BaseUpgrade::upgradeWithCopy(l); });
        QVERIFY(tables.openEach().isEmpty());
        QCOMPARE(tables.TableNorms.recordCount(), 0);
        QCOMPARE(tables.TableEt.FieldCount(), 17);
    }
};

QTEST_GUILESS_MAIN(TstBaseUpgrade)
#include "tst_base_upgrade.moc"
