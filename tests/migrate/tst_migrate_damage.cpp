#include "LegacyFixture.h"
#include "MigrateRig.h"
#include "base/Tables.h"
#include "measure/Series.h"
#include "migrate/LegacyBase.h"
#include "records/CurveBlobs.h"
#include "store/Field.h"
#include "store/GraphBlob.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// What a damaged or odd earlier base gives: values it cannot read are converted empty and
// reported, a damaged structure refuses everything and changes nothing.
class MigrateDamageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // One blob pointer past the end of the .MB: that field is converted empty and reported,
    // the record and everything else carried.
    void unreadableValueIsAFinding()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        LegacyModel model = sampleModel();
        writeLegacyBase(dir, model);
        const QString db = dir + "/ot_klient.DB";
        QByteArray bytes = readAll(db);
        const qsizetype at = fieldOffset(legacyClientColumns(), 6, "DataGb3_X");
        put32(bytes, at, 0x7fff00ff); // a block of its own far past the end
        ParadoxWriter::save(db, bytes);

        const MigrationReport report = migrate(dir);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::DoneWithFindings);
        QCOMPARE(report.findings.size(), 1);
        QVERIFY2(
            report.findings[0].startsWith(QStringLiteral("ot_klient, запись 7, поле DataGb3_X: ")),
            qPrintable(report.findings[0]));
        QVERIFY2(report.findings[0].contains(QStringLiteral("перенесено пустым")),
            qPrintable(report.findings[0]));
        QVERIFY2(report.summary.contains(report.findings[0]), qPrintable(report.summary));
        const QString note = QString::fromUtf8(
            readAll(QDir::fromNativeSeparators(report.legacyFolder) + "/migration.txt"));
        QVERIFY(note.contains(report.findings[0]));
        model.clients[6].remove("DataGb3_X");
        QVERIFY2(baseDifferences(dir, model).isEmpty(), qPrintable(baseDifferences(dir, model)));
    }

    // A .MB cut short with its header block intact: the values it still holds are carried, the
    // ones past its end are empty and listed.
    void truncatedBlobFile()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        LegacyModel model = sampleModel();
        writeLegacyBase(dir, model);
        const QString mb = dir + "/ot_klient.MB";
        const QByteArray bytes = readAll(mb);
        // Client 7's curves are the bulk of the file; cut inside its Gb curves.
        ParadoxWriter::save(mb, bytes.left(bytes.size() / 2));
        const MigrationReport report = migrate(dir);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::DoneWithFindings);
        QVERIFY(report.findings.size() > 3);
        {
            Tables t(dir);
            t.openAll();
            for (const QString& f : report.findings) {
                QVERIFY2(f.startsWith(QStringLiteral("ot_klient, запись ")), qPrintable(f));
                const QString field = f.section(QStringLiteral("поле "), 1).section(':', 0, 0);
                const int record
                    = f.section(QStringLiteral("запись "), 1).section(',', 0, 0).toInt();
                QVERIFY(record >= 7);
                t.TableKl.setRecNo(record);
                QCOMPARE(t.TableKl.recNo(), record);
                QVERIFY2(t.TableKl.FieldByName(field).isNull(), qPrintable(f));
                model.clients[std::size_t(record - 1)].remove(field);
            }
        }
        // Everything not listed came across whole: the leader's curves of client 2, the memos.
        QVERIFY2(baseDifferences(dir, model).isEmpty(), qPrintable(baseDifferences(dir, model)));
    }

    // A damaged structure refuses the whole conversion, naming each table, and changes nothing.
    void damagedStructureRefuses_data()
    {
        QTest::addColumn<QStringList>("damage"); // what to do, one step each
        QTest::addColumn<QStringList>("reasons"); // what the refusal must say
        QTest::newRow("an unknown version byte")
            << QStringList {"ot_klient.DB version"} << QStringList {"ot_klient.DB", "version byte"};
        QTest::newRow("a block chain that loops")
            << QStringList {"ot_etalon.db loop"} << QStringList {"ot_etalon.db", "loops"};
        QTest::newRow("a blob file that is another file") << QStringList {
            "ot_klient.MB foreign"} << QStringList {"ot_klient.DB", "not its blob file"};
        QTest::newRow("the blob file missing")
            << QStringList {"ot_etalon.mb remove"} << QStringList {"ot_etalon", "missing"};
        QTest::newRow("a known field of an impossible type") << QStringList {
            "ot_etalon.db type"} << QStringList {"ot_etalon.db", "Rx", "another structure"};
        QTest::newRow("two tables damaged: both named")
            << QStringList {"ot_klient.DB version", "ot_etalon.db loop"}
            << QStringList {"ot_klient.DB", "ot_etalon.db", "version byte", "loops"};
        QTest::newRow("a list without its key field") << QStringList {
            "OT_CAR.DB rename"} << QStringList {"OT_CAR.DB", "Car", "another structure"};
    }
    void damagedStructureRefuses()
    {
        QFETCH(QStringList, damage);
        QFETCH(QStringList, reasons);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        writeLegacyBase(dir, sampleModel());
        for (const QString& step : damage) {
            const QString file = dir + "/" + step.section(' ', 0, 0);
            const QString what = step.section(' ', 1);
            QByteArray bytes = readAll(file);
            if (what == "version")
                bytes[0x39] = 99;
            else if (what == "loop")
                bytes[ParadoxWriter::HeaderSize] = 1;
            else if (what == "foreign")
                bytes[0] = char(0xff);
            else if (what == "type")
                bytes[0x78 + 2 * 8] = 0x15; // Rx, a float, declared a timestamp
            else if (what == "rename")
                bytes.replace(QByteArray("Car\0", 4), QByteArray("Kar\0", 4));
            if (what == "remove")
                QVERIFY(QFile::remove(file));
            else
                ParadoxWriter::save(file, bytes);
        }
        const QStringList before = snapshot(dir);
        const MigrationReport report = migrate(dir);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::Refused);
        QVERIFY(report.legacyFolder.isEmpty());
        QVERIFY2(report.refusal.startsWith(QStringLiteral("Базу прежней версии")),
            qPrintable(report.refusal));
        for (const QString& r : reasons)
            QVERIFY2(report.refusal.contains(r), qPrintable(r + "\n" + report.refusal));
        QCOMPARE(snapshot(dir), before);
    }

    // A damaged list with a key twice keeps the first; an empty entry is left out.
    void duplicateLookupKey()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        LegacyModel model = sampleModel();
        model.cars.insert(model.cars.begin() + 3, {{"Car", QStringLiteral("Лада Веста")}});
        model.cars.push_back({});
        writeLegacyBase(dir, model);
        const MigrationReport report = migrate(dir);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::DoneWithFindings);
        QCOMPARE(report.findings.size(), 2);
        QVERIFY2(
            report.findings[0].startsWith(QStringLiteral("ot_car, запись 4, поле Car: «Лада Веста» "
                                                         "уже есть в списке")),
            qPrintable(report.findings[0]));
        QVERIFY2(
            report.findings[1].startsWith(QStringLiteral("ot_car, запись 7, поле Car: пустое")),
            qPrintable(report.findings[1]));
        model.cars.erase(model.cars.begin() + 3);
        model.cars.pop_back();
        QVERIFY2(baseDifferences(dir, model).isEmpty(), qPrintable(baseDifferences(dir, model)));
    }

    // Findings come out the same in a dry run.
    void dryRunReportsFindings()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        writeLegacyBase(dir, sampleModel());
        const QString mb = dir + "/ot_klient.MB";
        ParadoxWriter::save(mb, readAll(mb).left(int(QFileInfo(mb).size() / 2)));
        const QStringList before = snapshot(dir);
        const MigrationReport dry = migrate(dir, 0, true);
        QCOMPARE_OUTCOME(dry, MigrationReport::Outcome::DoneWithFindings);
        QCOMPARE(snapshot(dir), before);
        const MigrationReport real = migrate(dir);
        QCOMPARE(real.findings, dry.findings);
    }

    // A code page the tool is told to force must be one it can read.
    void unknownForcedCodePageRefuses()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        writeLegacyBase(dir, sampleModel());
        const QStringList before = snapshot(dir);
        const MigrationReport report = migrate(dir, 12345);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::Refused);
        QVERIFY2(report.refusal.contains("12345"), qPrintable(report.refusal));
        QCOMPARE(snapshot(dir), before);
    }

    // A terminal table beside the old ones, or a file where a new table goes, refuses.
    void mixedFolderRefuses_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::newRow("a table of this terminal") << "sqlite";
        QTest::newRow("some other file under a new table's name") << "other";
    }
    void mixedFolderRefuses()
    {
        QFETCH(QString, extra);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        LegacyOptions o;
        o.skip = {"ot_inj"};
        writeLegacyBase(dir, sampleModel(), o);
        if (extra == "sqlite") {
            createBase(tmp.filePath("fresh"));
            QVERIFY(QFile::copy(tmp.filePath("fresh/ot_inj.DB"), dir + "/ot_inj.DB"));
        } else {
            ParadoxWriter::save(dir + "/ot_inj.DB", "a note");
        }
        const QStringList before = snapshot(dir);
        const MigrationReport report = migrate(dir);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::Refused);
        QVERIFY2(report.refusal.contains("ot_inj.DB"), qPrintable(report.refusal));
        QCOMPARE(snapshot(dir), before);
    }
};

QTEST_GUILESS_MAIN(MigrateDamageTest)
#include "tst_migrate_damage.moc"
