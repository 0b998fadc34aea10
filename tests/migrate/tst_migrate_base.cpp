#include "CurveBlobs.h"
#include "Field.h"
#include "GraphBlob.h"
#include "LegacyBase.h"
#include "LegacyFixture.h"
#include "Series.h"
#include "Tables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

namespace {

MigrationReport migrate(const QString& dir, int codePage = 0, bool dryRun = false)
{
    MigrationOptions o;
    o.sourceDir = dir;
    o.targetDir = dir;
    o.codePage = codePage;
    o.dryRun = dryRun;
    return migrateLegacyBase(o);
}

QString outcomeName(MigrationReport::Outcome o)
{
    switch (o) {
    case MigrationReport::Outcome::Done:
        return "Done";
    case MigrationReport::Outcome::DoneWithFindings:
        return "DoneWithFindings";
    case MigrationReport::Outcome::Refused:
        return "Refused";
    case MigrationReport::Outcome::Cancelled:
        return "Cancelled";
    }
    return {};
}

#define QCOMPARE_OUTCOME(report, expected)                                                         \
    QVERIFY2((report).outcome == (expected),                                                       \
        qPrintable(outcomeName((report).outcome) + "\n" + (report).summary))

void put32(QByteArray& bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The file offset of a field of a record in a legacy table written by writeLegacyBase, in the
// chain order the writer uses by default.
qsizetype fieldOffset(const std::vector<ParadoxColumn>& columns, int record, const QString& field)
{
    ParadoxWriter w(columns);
    int column = -1;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == field)
            column = int(i);
    const int perBlock = w.perBlock();
    return ParadoxWriter::HeaderSize + qsizetype(record / perBlock) * ParadoxWriter::BlockSize + 6
        + qsizetype(record % perBlock) * w.recordSize() + w.offsetOf(column);
}

} // namespace

// The earlier version's base converted in place: every record, field and file accounted for.
class MigrateBaseTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void surveyJudgesByHeader_data()
    {
        QTest::addColumn<QString>("content"); // "legacy", "converted", "lookalikes", "none"
        QTest::addColumn<int>("tables");
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("etalons");
        QTest::newRow("an earlier version's base") << "legacy" << 6 << 12 << 3;
        QTest::newRow("the same base converted") << "converted" << 0 << 0 << 0;
        QTest::newRow("files named like tables that are none") << "lookalikes" << 0 << 0 << 0;
        QTest::newRow("no folder") << "none" << 0 << 0 << 0;
        QTest::newRow("upper-case names, unknown extensions") << "renamed" << 6 << 12 << 3;
    }
    void surveyJudgesByHeader()
    {
        QFETCH(QString, content);
        QFETCH(int, tables);
        QFETCH(int, clients);
        QFETCH(int, etalons);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        if (content == "legacy" || content == "converted" || content == "renamed")
            writeLegacyBase(dir, sampleModel());
        if (content == "converted")
            QCOMPARE_OUTCOME(migrate(dir), MigrationReport::Outcome::Done);
        if (content == "renamed") {
            QDir d(dir);
            QVERIFY(d.rename("ot_klient.DB", "OT_KLIENT.XYZ"));
            QVERIFY(d.rename("ot_etalon.db", "OT_ETALON"));
        }
        if (content == "lookalikes") {
            QDir().mkpath(dir);
            ParadoxWriter::save(dir + "/ot_klient.DB", "SQLite format 3");
            ParadoxWriter::save(dir + "/ot_etalon.db", QByteArray(4096, '\0'));
            ParadoxWriter::save(dir + "/ot_car.DB", randomBytes(4096, 3));
            QDir().mkpath(dir + "/ot_inj.DB");
        }
        const LegacySurvey survey = surveyLegacyBase(dir);
        QCOMPARE(survey.tables.size(), tables);
        QCOMPARE(survey.any(), tables > 0);
        QCOMPARE(survey.clients, clients);
        QCOMPARE(survey.etalons, etalons);
    }

    // Every field of the six tables with its value, in both code pages, and with a header that
    // lies when the code page is forced; the terminal's own tables read them back.
    void convertsEveryField_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<int>("headerCodePage");
        QTest::addColumn<int>("forced");
        QTest::addColumn<bool>("backToFront");
        QTest::newRow("1251") << 1251 << 0 << 0 << false;
        QTest::newRow("866") << 866 << 0 << 0 << false;
        QTest::newRow("866 under a header saying 1251, forced") << 866 << 1251 << 866 << false;
        QTest::newRow("1251 under a header saying 1252 (Western)") << 1251 << 1252 << 0 << false;
        QTest::newRow("client blocks stored back to front") << 1251 << 0 << 0 << true;
    }
    void convertsEveryField()
    {
        QFETCH(int, codePage);
        QFETCH(int, headerCodePage);
        QFETCH(int, forced);
        QFETCH(bool, backToFront);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        const LegacyModel model = sampleModel();
        LegacyOptions o;
        o.codePage = codePage;
        o.headerCodePage = headerCodePage;
        o.keyedBackToFront = backToFront;
        writeLegacyBase(dir, model, o);
        const QStringList before = snapshot(dir);

        const MigrationReport report = migrate(dir, forced);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::Done);
        QCOMPARE(report.clients, 12);
        QCOMPARE(report.etalons, 3);
        QVERIFY(report.findings.isEmpty());
        QVERIFY2(report.summary.startsWith(QStringLiteral("Перенос базы прежней версии")),
            qPrintable(report.summary));
        QVERIFY2(report.summary.contains("(Converted"), qPrintable(report.summary));

        QVERIFY2(baseDifferences(dir, model).isEmpty(), qPrintable(baseDifferences(dir, model)));

        // The originals moved unchanged, and nothing else did.
        QVERIFY(!report.legacyFolder.isEmpty());
        const QString legacy = QDir::fromNativeSeparators(report.legacyFolder);
        QCOMPARE(QFileInfo(legacy).dir().absolutePath(), QDir(dir).absolutePath());
        QVERIFY(QFileInfo(legacy).fileName().startsWith("legacy-"));
        QStringList moved = snapshot(legacy);
        moved.removeIf([](const QString& l) { return l.startsWith("migration.txt"); });
        QStringList kept = before;
        kept.removeIf([](const QString& l) { return l.startsWith("readme.txt"); });
        QCOMPARE(moved, kept);
        QStringList now
            = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QStringList expected {"ot_klient.DB", "ot_car.DB", "ot_inj.DB", "ot_comment.DB",
            "ot_etalon.db", "ot_orvex.DB", "readme.txt", QFileInfo(legacy).fileName()};
        now.sort();
        expected.sort();
        QCOMPARE(now, expected);
        const QString note = QString::fromUtf8(readAll(legacy + "/migration.txt"));
        QVERIFY2(note.contains(QStringLiteral("Как вернуть прежнюю базу")), qPrintable(note));
        QVERIFY2(note.contains("OT_CAR.PX") && note.contains("PDOXUSRS.NET"), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("клиентов 12 из 12")), qPrintable(note));
    }

    // The client at record 7 is still at 7, with its curves, through the terminal's own paths;
    // the stored positions point at the same records.
    void record7KeepsItsPlaceAndCurves()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        const LegacyModel model = sampleModel();
        writeLegacyBase(dir, model);
        QCOMPARE_OUTCOME(migrate(dir), MigrationReport::Outcome::Done);
        Tables t(dir);
        t.openAll();
        QCOMPARE(t.TableOrvex.FieldByName("PosKl").AsInteger(), 7);
        t.TableKl.setRecNo(7);
        QCOMPARE(t.TableKl.recNo(), 7);
        QCOMPARE(t.TableKl.FieldByName("NrAvto").AsString(), QStringLiteral("А007ВС 163"));
        for (const char* mode : {"Tx", "Gb", "Cl"}) {
            for (int k = 1; k <= 6; ++k) {
                const QString name = QStringLiteral("Data%1%2").arg(QLatin1String(mode)).arg(k);
                Series s;
                const GraphRead read = CurveBlobs::show(t.TableKl, name, s);
                QVERIFY2(read.isGood(), qPrintable(name + " " + read.reason));
                QCOMPARE(s.count(), mode[0] == 'T' ? 100 : mode[0] == 'G' ? 2000 : 250);
                const QVector<double> x
                    = GraphBlob::decode(model.clients[6].value(name + "_X").toByteArray());
                QCOMPARE(s.xValue(17), x[17]);
            }
        }
        t.TableEt.setRecNo(t.TableOrvex.FieldByName("PosEt").AsInteger());
        QCOMPARE(t.TableEt.FieldByName("Photo").asBytes(),
            model.etalons[1].value("Photo").toByteArray());
        QCOMPARE(t.TableEt.FieldByName("Nr").AsInteger(), 2);
        t.closeAtFormClose();
    }

    // Fields the terminal does not use are named, not carried, and alone make no finding.
    void unusedFieldsAreListed()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        writeLegacyBase(dir, sampleModel());
        const MigrationReport report = migrate(dir);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::Done);
        QCOMPARE(report.notCarried, (QStringList {"ot_klient: Master", "ot_etalon: Nr"}));
        QVERIFY2(
            report.summary.contains(QStringLiteral("Не перенесены поля, которые программа не "
                                                   "использует: ot_klient: Master; ot_etalon: Nr")),
            qPrintable(report.summary));
        const QString note = QString::fromUtf8(
            readAll(QDir::fromNativeSeparators(report.legacyFolder) + "/migration.txt"));
        QVERIFY(note.contains("ot_etalon: Nr"));
    }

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

    // A table the old base lacks is created empty and reported; without a settings row the new
    // base has the base colours.
    void missingTablesAndRows_data()
    {
        QTest::addColumn<QStringList>("skip");
        QTest::addColumn<bool>("settingsRow");
        QTest::addColumn<int>("findings");
        QTest::newRow("no comment list") << QStringList {"ot_comment"} << true << 1;
        QTest::newRow("no settings table") << QStringList {"ot_orvex"} << true << 1;
        QTest::newRow("a settings table without its row") << QStringList {} << false << 0;
        QTest::newRow("only the clients")
            << QStringList {"ot_etalon", "ot_car", "ot_inj", "ot_comment", "ot_orvex"} << true << 5;
    }
    void missingTablesAndRows()
    {
        QFETCH(QStringList, skip);
        QFETCH(bool, settingsRow);
        QFETCH(int, findings);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        LegacyModel model = sampleModel();
        if (!settingsRow)
            model.settings.reset();
        LegacyOptions o;
        o.skip = skip;
        writeLegacyBase(dir, model, o);
        const MigrationReport report = migrate(dir);
        QCOMPARE_OUTCOME(report,
            findings ? MigrationReport::Outcome::DoneWithFindings : MigrationReport::Outcome::Done);
        QCOMPARE(report.findings.size(), findings);
        for (const QString& table : skip)
            QVERIFY2(report.summary.contains(table
                         + QStringLiteral(".DB: нет в прежней базе, создана "
                                          "пустая таблица"))
                    || report.summary.contains(table + QStringLiteral(".db: нет в прежней базе")),
                qPrintable(report.summary));
        Tables t(dir);
        t.openAll();
        if (skip.contains("ot_comment"))
            QCOMPARE(t.TableComment.recordCount(), 0);
        QCOMPARE(t.TableOrvex.recordCount(), 1);
        const bool baseColours = skip.contains("ot_orvex") || !settingsRow;
        QCOMPARE(t.TableOrvex.FieldByName("Color1").AsInteger(), baseColours ? 255 : 255);
        QCOMPARE(t.TableOrvex.FieldByName("Color2").AsInteger(), baseColours ? 32768 : 65280);
        QCOMPARE(t.TableOrvex.FieldByName("PosKl").AsInteger(), baseColours ? 0 : 7);
        t.closeAtFormClose();
    }

    // A second run finds no legacy tables and changes nothing; so does a dry run, which says
    // what the real run then does.
    void secondRunAndDryRun()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        const LegacyModel model = sampleModel();
        writeLegacyBase(dir, model);
        const QStringList original = snapshot(dir);
        const MigrationReport dry = migrate(dir, 0, true);
        QCOMPARE_OUTCOME(dry, MigrationReport::Outcome::Done);
        QCOMPARE(snapshot(dir), original);
        QVERIFY(dry.legacyFolder.isEmpty());
        QVERIFY2(dry.summary.contains(QStringLiteral("пробный прогон")), qPrintable(dry.summary));
        QCOMPARE(dry.clients, 12);

        const MigrationReport real = migrate(dir);
        QCOMPARE_OUTCOME(real, MigrationReport::Outcome::Done);
        // The same lines but the first and the one naming the folder of originals.
        const auto body = [](const QString& summary) {
            QStringList lines = summary.split('\n').mid(1);
            lines.removeIf([](const QString& l) {
                return l.startsWith(QStringLiteral("Исходные")) || l.startsWith('(');
            });
            return lines;
        };
        QCOMPARE(body(dry.summary), body(real.summary));

        const QStringList converted = snapshot(dir);
        const MigrationReport again = migrate(dir);
        QCOMPARE_OUTCOME(again, MigrationReport::Outcome::Refused);
        QVERIFY2(again.refusal.contains(QStringLiteral("нет таблиц прежней версии")),
            qPrintable(again.refusal));
        QCOMPARE(snapshot(dir), converted);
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

    // Cancelling through the progress callback, at any point, leaves the base as it was.
    void cancelLeavesTheBase_data()
    {
        QTest::addColumn<int>("at"); // the call that answers no
        QTest::newRow("at the first call") << 1;
        QTest::newRow("in the clients") << 3;
        QTest::newRow("at the last call") << -1;
    }
    void cancelLeavesTheBase()
    {
        QFETCH(int, at);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        writeLegacyBase(dir, sampleModel());
        const QStringList before = snapshot(dir);
        // How many calls a whole run makes, for the last one.
        int calls = 0;
        qint64 lastDone = -1, total = -1;
        bool ordered = true;
        {
            QTemporaryDir other;
            writeLegacyBase(other.filePath("base"), sampleModel());
            MigrationOptions o;
            o.sourceDir = o.targetDir = other.filePath("base");
            o.progress = [&](qint64 done, qint64 all) {
                ordered = ordered && done >= lastDone && done <= all && (total < 0 || all == total);
                lastDone = done;
                total = all;
                ++calls;
                return true;
            };
            QCOMPARE_OUTCOME(migrateLegacyBase(o), MigrationReport::Outcome::Done);
        }
        QVERIFY(ordered);
        QVERIFY(calls > 3);
        QCOMPARE(lastDone, total);
        const int stopAt = at < 0 ? calls : at;
        int n = 0;
        MigrationOptions o;
        o.sourceDir = o.targetDir = dir;
        o.progress = [&](qint64, qint64) { return ++n < stopAt; };
        const MigrationReport report = migrateLegacyBase(o);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::Cancelled);
        QCOMPARE(n, stopAt);
        QVERIFY2(report.summary.contains(QStringLiteral("отменен")), qPrintable(report.summary));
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

QTEST_GUILESS_MAIN(MigrateBaseTest)
#include "tst_migrate_base.moc"
