#include "LegacyFixture.h"
#include "PreviousVersionBase.h"
#include "RunUntil.h"
#include "WindowRig.h"
#include "base/CreateBase.h"
#include "clients/ui/ClientTab.h"
#include "etalons/ui/EtalonTab.h"
#include "migrate/ui/LegacyBaseConversion.h"
#include "report/ui/ReportTab.h"
#include "widgets/DBGrid.h"
#include "widgets/DBMemo.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace orvex;
using namespace orvex::test;

// The earlier version's base seen from the terminal: the question at start-up, the conversion
// under its progress window, the converted base opened at once, and the menu command for a base
// brought from another folder.
class LegacyBaseTest : public QObject
{
    Q_OBJECT

    static QByteArray jpeg()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        return bytes;
    }
    // The fixture's base, its second etalon with a photo the etalon tab can show.
    static LegacyModel model()
    {
        LegacyModel m = sampleModel();
        m.etalons[1]["Photo"] = jpeg();
        return m;
    }
    static QTabWidget& tabs(WindowRig& rig)
    {
        return *child<QTabWidget>(rig.window, "PageControl1");
    }
    static bool converted(WindowRig& rig, QSignalSpy& finished)
    {
        return runUntil([&] { return finished.count() > 0; }, 60000);
    }
    // A conversion that goes on until it is cancelled, reporting as it goes.
    static MigrationReport untilCancelled(const MigrationOptions& options)
    {
        MigrationReport report;
        for (qint64 done = 0; options.progress(done, 1000); done = (done + 1) % 1000)
            QThread::msleep(1);
        report.outcome = MigrationReport::Outcome::Cancelled;
        return report;
    }

private slots:
    void questionCountsInRussian_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("etalons");
        QTest::addColumn<QString>("counts");
        QTest::newRow("one") << 1 << 21 << "(1 клиент, 21 эталон)";
        QTest::newRow("few") << 3 << 2 << "(3 клиента, 2 эталона)";
        QTest::newRow("many") << 5 << 0 << "(5 клиентов, 0 эталонов)";
        QTest::newRow("teens") << 112 << 14 << "(112 клиентов, 14 эталонов)";
        QTest::newRow("after the teens") << 1021 << 122 << "(1021 клиент, 122 эталона)";
    }
    void questionCountsInRussian()
    {
        QFETCH(int, clients);
        QFETCH(int, etalons);
        QFETCH(QString, counts);
        const QString text
            = LegacyBaseConversion::startupQuestion({{QStringLiteral("x")}, clients, etalons});
        QCOMPARE(text,
            QStringLiteral("В папке base найдена база прежней версии программы %1. Перенести "
                           "её? Исходные файлы будут сохранены в base/legacy-…")
                .arg(counts));
    }

    // No: the terminal works without a base, says how to convert later, and the earlier files
    // stay exactly as they were.
    void noAtStartupLeavesTheFolder()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        writeLegacyBase(base, model());
        const QStringList before = snapshot(base);
        WindowRig rig(base);
        rig.base.FormCreate();
        QCOMPARE(rig.dialogs.pendingCount(), 1);
        QVERIFY(rig.dialogs.pendingText().contains("(12 клиентов, 3 эталона)"));
        // The tables wait for the answer: no box lists them as damaged meanwhile.
        QCOMPARE(rig.dialogs.messagesShown(), 0);
        QVERIFY(!rig.tables.TableKl.isActive());
        QVERIFY(!tabs(rig).isTabEnabled(MainWindow::TabKl));
        rig.dialogs.answer(false);
        QCOMPARE(rig.dialogs.messagesShown(), 1);
        const QString notice = rig.dialogs.lastMessage();
        QVERIFY2(notice.contains("«Перенос базы прежней версии...»")
                && notice.contains("orvex-migrate-base"),
            qPrintable(notice));
        QVERIFY(!rig.tables.TableKl.isActive());
        QVERIFY(!tabs(rig).isTabEnabled(MainWindow::TabEtalon));
        rig.base.FormClose();
        QCOMPARE(snapshot(base), before);
    }

    // Yes: the conversion runs under its window, then the terminal opens the converted base:
    // the stored position (client 7) with its texts, flows and curves, the etalon with its photo.
    void yesAtStartupOpensTheConvertedBase()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        const LegacyModel m = model();
        writeLegacyBase(base, m);
        {
            WindowRig rig(base);
            rig.base.FormCreate();
            rig.window.show();
            QSignalSpy finished(
                &rig.terminal.legacyBase(), &LegacyBaseConversion::conversionFinished);
            rig.dialogs.answer(true);
            LegacyConversionRun* run = rig.terminal.legacyBase().run();
            QVERIFY(run);
            QVERIFY(run->progressDialog()->isVisible());
            QCOMPARE(run->progressDialog()->windowModality(), Qt::WindowModal);
            QVERIFY(converted(rig, finished));
            const auto report = finished.first().first().value<MigrationReport>();
            QCOMPARE(int(report.outcome), int(MigrationReport::Outcome::Done));
            QVERIFY(QFileInfo(report.legacyFolder).isDir());
            QVERIFY(QFileInfo(QDir(report.legacyFolder).filePath("migration.txt")).isFile());
            QVERIFY2(rig.dialogs.lastMessage().startsWith(
                         "База прежней версии перенесена: 12 клиентов, 3 эталона."),
                qPrintable(rig.dialogs.lastMessage()));
            QVERIFY(rig.dialogs.messages().last().information);
            QCOMPARE(rig.dialogs.messages().last().caption, QStringLiteral("Orvex Terminal"));

            Table& kl = rig.tables.TableKl;
            QVERIFY(kl.isActive());
            QCOMPARE(kl.recordCount(), 12);
            QCOMPARE(kl.recNo(), 7); // PosKl of the earlier base
            QVERIFY(tabs(rig).isTabEnabled(MainWindow::TabKl));
            tabs(rig).setCurrentIndex(MainWindow::TabKl);
            auto* grid = child<DBGrid>(rig.window, "DBGridKl");
            QCOMPARE(grid->currentIndex().row(), 6);
            QCOMPARE(
                grid->model()->index(6, 0).data().toString(), m.clients[6]["NrAvto"].toString());
            auto* memo = child<DBMemo>(rig.window, "DBMemo1");
            QCOMPARE(memo->toPlainText(),
                m.clients[6]["Comment"].toString().replace(
                    QStringLiteral("\r\n"), QStringLiteral("\n")));

            // The report of record 7 draws its LPG curves (PosQr 1), six of them, 2000 points each.
            tabs(rig).setCurrentIndex(MainWindow::TabReport);
            auto* report7 = child<ReportTab>(rig.window, "TabSheetReport");
            QVERIFY(report7->isBuilt());
            QCOMPARE(report7->graphChoice(), 1);
            for (int injector = 1; injector <= 6; ++injector)
                QCOMPARE(report7->content().curve(injector).count(), 2000);

            // The etalon tab stands on PosEt 2, whose photo is shown.
            tabs(rig).setCurrentIndex(MainWindow::TabEtalon);
            QCOMPARE(rig.tables.TableEt.recNo(), 2);
            auto* etalonTab = child<EtalonTab>(rig.window, "TabSheetEtalon");
            QCOMPARE(etalonTab->photoError(), QString());
            QVERIFY(!child<QLabel>(rig.window, "ImageEt")->pixmap().isNull());
            rig.base.FormClose();
        }
        // Every value of the earlier base, read back on a session of its own.
        QCOMPARE(baseDifferences(base, m), QString());
    }

    // "Отмена" in the progress window stops the conversion; the folder stays as it was and the
    // tables stay closed, with the way to convert later said.
    void cancelInTheProgressWindow()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        writeLegacyBase(base, model());
        const QStringList before = snapshot(base);
        ScriptedDialogs dialogs;
        QWidget window;
        Tables tables(base);
        std::atomic<int> opened = 0;
        LegacyBaseConversion conversion(&window, tables, dialogs, {[] {}, [&opened] { ++opened; }},
            &LegacyBaseTest::untilCancelled);
        QSignalSpy finished(&conversion, &LegacyBaseConversion::conversionFinished);
        QVERIFY(conversion.offerAtStartup());
        dialogs.answer(true);
        QVERIFY(conversion.run());
        QProgressDialog* progress = conversion.run()->progressDialog();
        auto* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(runUntil([&] { return finished.count() > 0; }, 10000));
        QCOMPARE(int(finished.first().first().value<MigrationReport>().outcome),
            int(MigrationReport::Outcome::Cancelled));
        QCOMPARE(opened.load(), 0);
        QVERIFY(dialogs.lastMessage().startsWith("Перенос базы отменен"));
        QVERIFY(dialogs.lastMessage().contains("orvex-migrate-base"));
        QVERIFY(!conversion.run());
        QCOMPARE(snapshot(base), before);
    }

    // The menu command takes a base from another folder into this installation's empty base;
    // the other folder is only read. A base that holds records is refused before anything closes.
    void fromAnotherFolder_data()
    {
        QTest::addColumn<bool>("baseHoldsRecords");
        QTest::newRow("empty base") << false;
        QTest::newRow("base with a client") << true;
    }
    void fromAnotherFolder()
    {
        QFETCH(bool, baseHoldsRecords);
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        const QString stick = dir.filePath("stick/base");
        const LegacyModel m = model();
        writeLegacyBase(stick, m);
        createBase(base);
        const QStringList stickBefore = snapshot(stick);
        {
            WindowRig rig(base);
            rig.base.FormCreate();
            QCOMPARE(rig.dialogs.pendingCount(), 0);
            if (baseHoldsRecords) {
                rig.tables.TableKl.Insert();
                rig.tables.TableKl.FieldByName("NrAvto").setAsString("Х001ХХ");
                rig.tables.TableKl.Post();
            }
            QSignalSpy finished(
                &rig.terminal.legacyBase(), &LegacyBaseConversion::conversionFinished);
            child<QAction>(rig.window, "MigrateBase")->trigger();
            QCOMPARE(rig.dialogs.folderCaption(), QStringLiteral("Папка базы прежней версии"));
            rig.dialogs.answerFolder(stick);
            if (baseHoldsRecords) {
                QCOMPARE(rig.dialogs.pendingCount(), 0);
                QVERIFY2(rig.dialogs.lastMessage().contains("только в пустую базу"),
                    qPrintable(rig.dialogs.lastMessage()));
                QVERIFY(rig.tables.TableKl.isActive());
                QCOMPARE(rig.tables.TableKl.recordCount(), 1);
            } else {
                QCOMPARE(rig.dialogs.pendingCount(), 1);
                QVERIFY(rig.dialogs.pendingText().contains(QDir::toNativeSeparators(stick)));
                rig.dialogs.answer(true);
                QVERIFY(!rig.tables.TableKl.isActive()); // closed while its files are replaced
                QVERIFY(converted(rig, finished));
                QVERIFY(rig.tables.TableKl.isActive());
                QCOMPARE(rig.tables.TableKl.recordCount(), 12);
                QCOMPARE(rig.tables.TableEt.recordCount(), 3);
                QVERIFY(tabs(rig).isTabEnabled(MainWindow::TabKl));
            }
            rig.base.FormClose();
        }
        if (!baseHoldsRecords)
            QCOMPARE(baseDifferences(base, m), QString());
        QCOMPARE(snapshot(stick), stickBefore);
    }

    // A base on a server takes no conversion: the command says to convert the folder and copy
    // it with orvex-base-copy, picks no folder, asks nothing, and makes nothing anywhere (a URI
    // taken for a folder name would grow a tree in the working directory).
    void refusedOnAServerBase()
    {
        QTemporaryDir dir;
        const QString stick = dir.filePath("stick/base");
        writeLegacyBase(stick, model());
        const QStringList stickBefore = snapshot(stick);
        const QString work = dir.filePath("work");
        QVERIFY(QDir().mkpath(work));
        const QString wasCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work));
        ScriptedDialogs dialogs;
        QWidget window;
        Tables tables(QStringLiteral("postgresql://station:secret@server.invalid/orvex"));
        int closed = 0;
        LegacyBaseConversion conversion(
            &window, tables, dialogs, {[&closed] { ++closed; }, [&closed] { ++closed; }});
        QVERIFY(!conversion.offerAtStartup());
        conversion.MigrateBaseClick();
        QVERIFY(!dialogs.folderPending());
        conversion.convertFrom(stick);
        QDir::setCurrent(wasCurrent);
        QCOMPARE(dialogs.asked(), 0);
        QVERIFY(!conversion.run());
        QCOMPARE(closed, 0);
        QCOMPARE(dialogs.messagesShown(), 2);
        for (const auto& said : dialogs.messages()) {
            QVERIFY2(said.text.contains("postgresql://station@server.invalid/orvex")
                    && said.text.contains("orvex-migrate-base --base")
                    && said.text.contains("orvex-base-copy") && !said.text.contains("secret"),
                qPrintable(said.text));
        }
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
        QCOMPARE(snapshot(stick), stickBefore);
    }

    // A base the previous version converted opens upgraded: one box says what was added and
    // where the copy of the base as it was went, and the tabs work on it with the new fields.
    void aPreviousVersionsConversionOpensUpgraded()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        writeLegacyBase(base, model());
        MigrationOptions o;
        o.sourceDir = base;
        o.targetDir = base;
        QCOMPARE(int(migrateLegacyBase(o).outcome), int(MigrationReport::Outcome::Done));
        QVERIFY(makePreviousVersion(base));
        WindowRig rig(base);
        rig.base.FormCreate();
        QCOMPARE(rig.dialogs.pendingCount(), 0);
        QCOMPARE(rig.dialogs.messagesShown(), 1);
        const ScriptedDialogs::Message& box = rig.dialogs.messages().last();
        QVERIFY(box.information);
        QVERIFY2(box.text.contains(QStringLiteral("База обновлена до формата 2"))
                && box.text.contains(QStringLiteral("before-format-2-")),
            qPrintable(box.text));
        const QStringList copies
            = QDir(dir.filePath("backup")).entryList({"before-format-2-*"}, QDir::Dirs);
        QCOMPARE(copies.size(), 1);
        QVERIFY(box.text.contains(copies.first()));
        QCOMPARE(rig.tables.TableKl.recordCount(), 12);
        QVERIFY(rig.tables.TableKl.findField("Spray_6"));
        QVERIFY(rig.tables.TableNorms.isActive());
        QVERIFY(tabs(rig).isTabEnabled(MainWindow::TabKl));
        rig.base.FormClose();
    }
};

QTEST_MAIN(LegacyBaseTest)
#include "tst_legacy_base.moc"
