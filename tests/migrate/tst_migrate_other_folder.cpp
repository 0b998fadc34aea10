#include "LegacyFixture.h"
#include "base/Tables.h"
#include "migrate/LegacyBase.h"
#include "store/Field.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

namespace {

MigrationReport migrate(const QString& from, const QString& to, bool dryRun = false,
    std::function<bool(qint64, qint64)> progress = {})
{
    MigrationOptions o;
    o.sourceDir = from;
    o.targetDir = to;
    o.dryRun = dryRun;
    o.progress = std::move(progress);
    return migrateLegacyBase(o);
}

// What the target holds before: nothing, an empty folder, an empty base of this terminal (its
// settings row changed or not), or a base that is not empty.
void prepareTarget(const QString& target, const QString& kind)
{
    if (kind == "no folder")
        return;
    QDir().mkpath(target);
    if (kind == "an empty folder")
        return;
    if (kind == "a folder with a file of its own") {
        ParadoxWriter::save(target + "/notes.txt", "kept");
        return;
    }
    if (kind == "its own old base") {
        writeLegacyBase(target, sampleModel());
        return;
    }
    if (kind == "a file in a table's place") {
        ParadoxWriter::save(target + "/ot_klient.DB", "not a table");
        return;
    }
    QDir().rmdir(target);
    createBase(target);
    Tables t(target);
    t.openAll();
    if (kind == "an empty base, colours changed") {
        t.TableOrvex.Edit();
        t.TableOrvex.FieldByName("Color1").setAsInteger(1);
        t.TableOrvex.Post();
    } else if (kind == "a base with a client") {
        t.TableKl.Insert();
        t.TableKl.FieldByName("NrAvto").setAsString("Х001ХХ");
        t.TableKl.Post();
    } else if (kind == "a base with a car") {
        t.TableCar.InsertKey("Волга");
    }
    t.closeAtFormClose();
    t.TableComment.Close();
}

} // namespace

// A legacy base on a stick converted into this installation's base: only into an empty one,
// the stick only read and its files copied beside the result.
class MigrateOtherFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void intoAnEmptyBase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no folder") << "no folder";
        QTest::newRow("an empty folder") << "an empty folder";
        QTest::newRow("a folder with a file of its own") << "a folder with a file of its own";
        QTest::newRow("an empty base") << "an empty base";
        QTest::newRow("an empty base, colours changed") << "an empty base, colours changed";
    }
    void intoAnEmptyBase()
    {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        const QString stick = tmp.filePath("stick/base");
        const QString target = tmp.filePath("base");
        const LegacyModel model = sampleModel();
        writeLegacyBase(stick, model);
        prepareTarget(target, kind);
        const QStringList source = snapshot(stick);

        const MigrationReport report = migrate(stick, target);
        QVERIFY2(report.outcome == MigrationReport::Outcome::Done, qPrintable(report.summary));
        QCOMPARE(snapshot(stick), source);
        QVERIFY2(
            baseDifferences(target, model).isEmpty(), qPrintable(baseDifferences(target, model)));
        // The copies are the originals byte for byte, beside the note.
        const QString legacy = QDir::fromNativeSeparators(report.legacyFolder);
        QCOMPARE(QFileInfo(legacy).absolutePath(), QDir(target).absolutePath());
        QStringList copies = snapshot(legacy);
        copies.removeIf([](const QString& l) { return l.startsWith("migration.txt"); });
        QStringList originals = source;
        originals.removeIf([](const QString& l) { return l.startsWith("readme.txt"); });
        QCOMPARE(copies, originals);
        QVERIFY2(report.summary.contains(QStringLiteral("исходная папка не изменена")),
            qPrintable(report.summary));
        QStringList left
            = QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeAll(QFileInfo(legacy).fileName());
        left.removeAll("notes.txt");
        for (const TableDef& def : Schema::tables())
            left.removeAll(def.fileName);
        QCOMPARE(left, QStringList()); // no hidden folder, no companion of the old empty base
    }

    void intoABaseWithRecords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a base with a client") << "a base with a client"
                                              << "ot_klient.DB: 1";
        QTest::newRow("a base with a car") << "a base with a car"
                                           << "ot_car.DB: 1";
        QTest::newRow("its own old base")
            << "its own old base" << QStringLiteral("своя база прежней версии");
        QTest::newRow("a file in a table's place") << "a file in a table's place"
                                                   << "ot_klient.DB";
    }
    void intoABaseWithRecords()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        const QString stick = tmp.filePath("stick/base");
        const QString target = tmp.filePath("base");
        writeLegacyBase(stick, sampleModel());
        prepareTarget(target, kind);
        const QStringList source = snapshot(stick);
        const QStringList before = snapshot(target);
        const MigrationReport report = migrate(stick, target);
        QVERIFY2(report.outcome == MigrationReport::Outcome::Refused, qPrintable(report.summary));
        QVERIFY2(report.refusal.contains(reason), qPrintable(report.refusal));
        QCOMPARE(snapshot(target), before);
        QCOMPARE(snapshot(stick), source);
    }

    // Into a base on a server, or from one: refused with the way that works, before any path
    // is made of the URI (it would be a folder tree in the working directory).
    void serverBaseRefused_data()
    {
        QTest::addColumn<bool>("serverIsTarget");
        QTest::newRow("into a server base") << true;
        QTest::newRow("from a server base") << false;
    }
    void serverBaseRefused()
    {
        QFETCH(bool, serverIsTarget);
        QTemporaryDir tmp;
        const QString stick = tmp.filePath("stick/base");
        writeLegacyBase(stick, sampleModel());
        const QStringList source = snapshot(stick);
        const QString uri = QStringLiteral("postgresql://station:secret@server.invalid/orvex");
        const QString wasCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp.path()));
        const MigrationReport report = serverIsTarget ? migrate(stick, uri) : migrate(uri, stick);
        QDir::setCurrent(wasCurrent);
        QVERIFY2(report.outcome == MigrationReport::Outcome::Refused, qPrintable(report.summary));
        QVERIFY2(report.refusal.contains("orvex-base-copy")
                && report.refusal.contains("postgresql://station@server.invalid/orvex")
                && !report.refusal.contains("secret"),
            qPrintable(report.refusal));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList {"stick"});
        QCOMPARE(snapshot(stick), source);
        QVERIFY(!surveyLegacyBase(uri).any());
    }

    // A cancel, while reading or while copying the originals, and a dry run leave both as they
    // were.
    void cancelAndDryRunChangeNothing_data()
    {
        QTest::addColumn<int>("stopAt"); // 0: a dry run
        QTest::newRow("dry run") << 0;
        QTest::newRow("cancel at the first call") << 1;
        QTest::newRow("cancel while copying") << -1;
    }
    void cancelAndDryRunChangeNothing()
    {
        QFETCH(int, stopAt);
        QTemporaryDir tmp;
        const QString stick = tmp.filePath("stick/base");
        const QString target = tmp.filePath("base");
        writeLegacyBase(stick, sampleModel());
        prepareTarget(target, "an empty base");
        const QStringList source = snapshot(stick);
        const QStringList before = snapshot(target);
        // The bytes of the tables, as a dry run counts them: beyond them the copies are made.
        qint64 tablesRead = 0;
        migrate(stick, target, true, [&](qint64 done, qint64) {
            tablesRead = done;
            return true;
        });
        QVERIFY(tablesRead > 0);
        bool stopped = false;
        const auto progress = [&](qint64 done, qint64 total) {
            stopped = stopAt == 1 || (stopAt < 0 && done > tablesRead && done < total);
            return !stopped;
        };
        const MigrationReport report = migrate(stick, target, stopAt == 0, progress);
        QVERIFY2(report.outcome
                == (stopAt == 0 ? MigrationReport::Outcome::Done
                                : MigrationReport::Outcome::Cancelled),
            qPrintable(report.summary));
        QCOMPARE(stopped, stopAt != 0);
        QCOMPARE(snapshot(target), before);
        QCOMPARE(snapshot(stick), source);
    }
};

QTEST_GUILESS_MAIN(MigrateOtherFolderTest)
#include "tst_migrate_other_folder.moc"
