#include "LegacyFixture.h"
#include "MigrateRig.h"
#include "base/BaseFormat.h"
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
        QVERIFY2(!report.summary.contains("оставлены пустыми"), qPrintable(report.summary));
        // A base of this version: the norms table made empty, every table of this format.
        QCOMPARE(BaseFormat::read(dir).oldest, Schema::Format);
        QVERIFY2(report.summary.contains("ot_norms.DB: новая таблица, создана пустой"),
            qPrintable(report.summary));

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
            "ot_etalon.db", "ot_orvex.DB", "ot_norms.DB", "readme.txt",
            QFileInfo(legacy).fileName()};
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

    // A field kept in another type than the terminal's: numbers for a text typed in the grid,
    // a float where the terminal keeps an integer (a fraction is rounded and reported), a date
    // without a time; a field the old table lacks starts empty and is named.
    void fieldsOfOtherTypes()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        LegacyOptions o;
        o.skip = {"ot_etalon"};
        writeLegacyBase(dir, sampleModel(), o);
        const std::vector<ParadoxColumn> columns {{"Injector", 'A', 40}, {"Date", 'D', 0},
            {"Lx", 'I', 0}, {"InjType", 'N', 0}, {"Rx", 'S', 0}, {"Photo", 'G', 10}};
        ParadoxWriter w(columns, 1251);
        w.addRecord({QStringLiteral("Эталон"), QDate(2018, 5, 9), 3, 2.5, 12, QByteArray("JFIF")});
        w.addRecord(
            {QStringLiteral("Второй"), QVariant(), QVariant(), 4.0, QVariant(), QVariant()});
        w.write(dir + "/ot_etalon.db", dir + "/ot_etalon.mb");
        const MigrationReport report = migrate(dir);
        QCOMPARE_OUTCOME(report, MigrationReport::Outcome::DoneWithFindings);
        QCOMPARE(report.findings,
            QStringList {
                QStringLiteral("ot_etalon, запись 1, поле InjType: дробное число 2.5 в целом "
                               "поле; перенесено как 3 (ot_etalon, record 1, field "
                               "InjType: fraction 2.5 in an integer field; converted as 3)")});
        QVERIFY2(report.summary.contains(QStringLiteral("нет в прежней таблице, оставлены пустыми: "
                                                        "Car, Engine, Comment, TmGB, DataTx_X")),
            qPrintable(report.summary));
        // The fields the earlier version never had are not said to be missing.
        QVERIFY2(!report.summary.contains("FlowNom") && !report.summary.contains("NormsOwn"),
            qPrintable(report.summary));
        Tables t(dir);
        t.openAll();
        QCOMPARE(t.TableEt.recordCount(), 2);
        QCOMPARE(
            t.TableEt.FieldByName("Date").AsDateTime(), QDateTime(QDate(2018, 5, 9), QTime(0, 0)));
        QCOMPARE(t.TableEt.FieldByName("Lx").AsString(), QStringLiteral("3"));
        QCOMPARE(t.TableEt.FieldByName("InjType").AsInteger(), 3);
        QCOMPARE(t.TableEt.FieldByName("Rx").AsFloat(), 12.0);
        QCOMPARE(t.TableEt.FieldByName("Photo").asBytes(), QByteArray("JFIF"));
        QVERIFY(t.TableEt.FieldByName("Car").isNull());
        t.TableEt.Next();
        QCOMPARE(t.TableEt.FieldByName("InjType").AsInteger(), 4);
        QVERIFY(t.TableEt.FieldByName("Date").isNull());
        QVERIFY(t.TableEt.FieldByName("Rx").isNull());
        t.closeAtFormClose();
    }
};

QTEST_GUILESS_MAIN(MigrateBaseTest)
#include "tst_migrate_base.moc"
