#include "WindowRig.h"
#include "app/FormAbout.h"
#include "app/FormImage.h"
#include "app/FormSetup.h"
#include "app/Terminal.h"
#include "base/BaseLock.h"
#include "base/CreateBase.h"
#include "store/Field.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/BarChart.h"
#include "widgets/ChartStyle.h"
#include "widgets/OrvexApplication.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// Start-up and close against real table files: what one run stores, the next restores.
class LifecycleTest : public QObject
{
    Q_OBJECT

    QString m_base;
    // Removed with its contents when the test object goes. The tests using m_base share one base
    // and run in declaration order, so activationFromTheProgramsOwnWindows() finds the records the
    // restart test left.
    QTemporaryDir m_dir;

    // Appends n posted records whose field reads N1 to Nn. In an empty table the text then matches
    // the record number, which lets a test tell record 7 by its N7.
    static void addRecords(Table& t, const char* field, int n)
    {
        for (int i = 1; i <= n; ++i) {
            t.Insert();
            t.FieldByName(QLatin1String(field)).setAsString(QStringLiteral("N%1").arg(i));
            t.Post();
        }
    }

private slots:
    void initTestCase()
    {
        m_base = m_dir.filePath(QStringLiteral("base"));
        createBase(m_base);
    }

    void freshBaseThenRestart()
    {
        {
            WindowRig rig(m_base);
            rig.base.FormCreate();
            rig.base.FormActivate();
            // A new base's settings row holds the base colours, and no positions to restore.
            for (int c = 0; c < 6; ++c)
                QCOMPARE(rig.store.ChannelSeries[std::size_t(c)].colour(),
                    ColourNumber(BaseColours[std::size_t(c)].number));
            QCOMPARE(child<QComboBox>(rig.window, "ComboBoxGrafic")->currentIndex(), 0);
            QCOMPARE(rig.tables.TableOrvex.recordCount(), 1);

            addRecords(rig.tables.TableKl, "NrAvto", 10);
            addRecords(rig.tables.TableEt, "Injector", 3);
            rig.tables.TableKl.setRecNo(7);
            rig.tables.TableEt.setRecNo(2);
            child<QComboBox>(rig.window, "ComboBoxGrafic")->setCurrentIndex(2);
            rig.store.BarSeries1.addBar(1, QStringLiteral("1"), 0);
            rig.base.FormClose();
            QVERIFY(rig.store.BarSeries1.isEmpty());
            QVERIFY(!rig.tables.TableKl.isActive());
        }
        {
            WindowRig rig(m_base);
            rig.base.FormCreate();
            QCOMPARE(rig.tables.TableOrvex.recordCount(), 1);
            QCOMPARE(rig.tables.TableKl.recNo(), 7);
            QCOMPARE(rig.tables.TableKl.FieldByName(QStringLiteral("NrAvto")).AsString(),
                QStringLiteral("N7"));
            QCOMPARE(rig.tables.TableEt.recNo(), 2);
            QCOMPARE(child<QComboBox>(rig.window, "ComboBoxGrafic")->currentIndex(), 2);

            // Colours chosen in the settings reach the curves on the next activation.
            Table& settings = rig.tables.TableOrvex;
            settings.Edit();
            settings.FieldByName(QStringLiteral("Color3")).setAsInteger(16711680);
            settings.Post();
            rig.base.FormActivate();
            QCOMPARE(rig.store.ChannelSeries[2].colour(), colourNumber(0, 0, 255));

            // Records deleted since: the stored position no longer exists.
            settings.Edit();
            settings.FieldByName(QStringLiteral("PosKl")).setAsInteger(50);
            settings.Post();
        }
        {
            WindowRig rig(m_base);
            rig.base.FormCreate();
            QCOMPARE(rig.tables.TableKl.recNo(), 1);
        }
    }

    void activationFromTheProgramsOwnWindows_data()
    {
        QTest::addColumn<QString>("from"); // setup, about, image, other
        QTest::newRow("the settings") << "setup";
        QTest::newRow("the settings, closed by Escape") << "setup closed";
        QTest::newRow("the about box") << "about";
        QTest::newRow("the photo viewer") << "image";
        // A message box, the help window: not one of ours that counts.
        QTest::newRow("another window") << "other";
    }
    // Coming back from one of the program's windows applies the settings' colours; the bars the
    // stand sent stay on the chart, in their channels' new colours.
    void activationFromTheProgramsOwnWindows()
    {
        QFETCH(QString, from);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base"));
        createBase(base);
        WindowRig rig(base);
        rig.terminal.show();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        TerminalTab& tab = *child<TerminalTab>(rig.window, "TabSheetTerminal");
        const ColourNumber first = ColourNumber(BaseColours[0].number);
        const ColourNumber third = ColourNumber(BaseColours[2].number);
        rig.store.BarSeries1.addBar(1.5, QStringLiteral("1"), first);
        rig.store.BarSeries1.addBar(2.5, QStringLiteral("3"), third);
        rig.store.markChanged(ChangeBars);
        QTRY_COMPARE(tab.Chart1->barCount(), 2);
        Table& settings = rig.tables.TableOrvex;
        settings.Edit();
        settings.FieldByName(QStringLiteral("Color3")).setAsInteger(int(colourNumber(1, 2, 3)));
        settings.Post();

        QWidget other;
        QWidget* window = &other;
        if (from.startsWith("setup")) {
            child<QAction>(rig.window, "Setup")->trigger();
            window = rig.terminal.formSetup();
        } else if (from == "about") {
            child<QAction>(rig.window, "AboutProgram")->trigger();
            window = rig.terminal.formAbout();
        } else if (from == "image") {
            QImage photo(64, 48, QImage::Format_RGB32);
            photo.fill(Qt::darkGreen);
            rig.terminal.formImage()->showPicture(photo, QStringLiteral("Bosch"));
            window = rig.terminal.formImage();
        } else {
            other.show();
        }
        window->activateWindow();
        QTRY_VERIFY(holdsFocus(*window));
        if (from == "setup closed") {
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!window->isVisible());
        }
        rig.window.activateWindow();
        QTRY_VERIFY(holdsFocus(rig.window));
        if (from == "other") {
            QCOMPARE(rig.store.ChannelSeries[2].colour(), third);
        } else {
            QCOMPARE(rig.store.ChannelSeries[2].colour(), colourNumber(1, 2, 3));
            QTRY_COMPARE(tab.Chart1->bar(1)->brush().color(), QColor(1, 2, 3));
        }
        QCOMPARE(rig.store.BarSeries1.count(), 2);
        QCOMPARE(tab.Chart1->barCount(), 2);
        QCOMPARE(tab.Chart1->markText(0), QStringLiteral("1.5"));
        QCOMPARE(tab.Chart1->markText(1), QStringLiteral("2.5"));
        QCOMPARE(tab.Chart1->bar(0)->brush().color(), colourOf(first));
    }

    void failedCloseNeverTrapsTheOperator_data()
    {
        QTest::addColumn<bool>("freedBeforeSecondClose");
        QTest::addColumn<int>("storedPosKl"); // the position found by the next start
        QTest::newRow("file freed: the second close stores") << true << 3;
        QTest::newRow("still locked: the second close just closes") << false << 0;
    }
    void failedCloseNeverTrapsTheOperator()
    {
        QFETCH(bool, freedBeforeSecondClose);
        QFETCH(int, storedPosKl);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base"));
        createBase(base);
        {
            WindowRig rig(base);
            rig.base.FormCreate();
            addRecords(rig.tables.TableKl, "NrAvto", 3); // posted before the trouble
            rig.window.show();
            // Another program holds the settings file locked: storing the positions fails.
            QSqlDatabase other
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            other.setDatabaseName(base + QStringLiteral("/ot_orvex.DB"));
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(!rig.window.close()); // said once, the window stays
            QVERIFY(rig.window.isVisible());
            if (freedBeforeSecondClose)
                QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
            QVERIFY(rig.window.close()); // the second close always ends it
            QVERIFY(!rig.window.isVisible());
            QVERIFY(!rig.tables.TableKl.isActive());
            if (!freedBeforeSecondClose)
                QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
            lock = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        WindowRig next(base);
        next.base.FormCreate();
        QCOMPARE(next.tables.TableKl.recordCount(), 3);
        QCOMPARE(
            next.tables.TableOrvex.FieldByName(QStringLiteral("PosKl")).AsInteger(), storedPosKl);
    }

    void startUpFailureIsSaidOnce_data()
    {
        QTest::addColumn<QString>("damage"); // what is done to a fresh base
        QTest::addColumn<QString>("said");
        QTest::newRow("no base folder") << "no folder"
                                        << "Нет папки с базой";
        QTest::newRow("a table file missing") << "remove ot_klient.DB"
                                              << "Таблица ot_klient.DB не открывается: файла нет";
        QTest::newRow("a damaged table file") << "garble ot_inj.DB"
                                              << "Таблица ot_inj.DB не открывается";
    }
    void startUpFailureIsSaidOnce()
    {
        QFETCH(QString, damage);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base"));
        if (damage != QLatin1String("no folder")) {
            createBase(base);
            const QString file = base + u'/' + damage.section(u' ', 1);
            if (damage.startsWith(QLatin1String("remove"))) {
                QVERIFY(QFile::remove(file));
            } else {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(QByteArray(4096, '\x5a'));
            }
        }
        WindowRig rig(base);
        const int before = rig.dialogs.messagesShown();
        rig.base.FormCreate();
        rig.window.show();
        rig.base.FormActivate(); // the colours: no follow-on box for a table never opened
        rig.live.refresh(); // the terminal tab still works
        const bool noFolder = damage == QLatin1String("no folder");
        // No folder: the box offers to make the base (declined here, the next test presses it).
        QCOMPARE(rig.dialogs.messagesShown() - before, noFolder ? 0 : 1);
        QCOMPARE(rig.dialogs.asked(), noFolder ? 1 : 0);
        const QString text = noFolder ? rig.dialogs.pendingText() : rig.dialogs.lastMessage();
        rig.dialogs.answer(false);
        QVERIFY2(text.contains(said), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("--create-base"))
                || text.contains(QStringLiteral("Файл:")),
            qPrintable(text));
        // The other tables open all the same (the damaged ones have a test of their own).
        QCOMPARE(rig.tables.TableOrvex.isActive(), damage != QLatin1String("no folder"));
        rig.base.FormClose(); // no box
        QCOMPARE(rig.dialogs.messagesShown() - before, noFolder ? 0 : 1);
        if (noFolder)
            QVERIFY(!QFile::exists(base)); // nothing is created behind the operator's back
    }

    void theStartUpBoxMakesTheBase_data()
    {
        QTest::addColumn<QString>("meanwhile"); // nothing, made, or made and in use
        QTest::newRow("the button makes it") << "nothing";
        QTest::newRow("made meanwhile: opened") << "made";
        QTest::newRow("made and opened by another copy: left alone") << "in use";
    }
    // Started without a base: the box's button makes an empty base where it should be, and the
    // terminal goes on with it as if it had been there.
    void theStartUpBoxMakesTheBase()
    {
        QFETCH(QString, meanwhile);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base"));
        WindowRig rig(base);
        rig.base.FormCreate();
        rig.window.show();
        rig.base.FormActivate();
        QCOMPARE(rig.dialogs.asked(), 1);
        QCOMPARE(rig.dialogs.pendingCaption(), QStringLiteral("Orvex Terminal"));
        QCOMPARE(rig.dialogs.pendingButtons(),
            QStringList({MainWindow::CreateBaseButton, QStringLiteral("Продолжить без базы")}));
        QVERIFY(rig.dialogs.pendingText().contains(MainWindow::CreateBaseButton));
        auto* tabs = child<QTabWidget>(rig.window, "PageControl1");
        QVERIFY(!tabs->isTabEnabled(MainWindow::TabKl));
        Table* etalonsOpened = nullptr;
        ColourNumber second = ColourNumber(BaseColours[1].number);
        std::unique_ptr<BaseLock> other;
        if (meanwhile == "in use") {
            createBase(base);
            other = std::make_unique<BaseLock>(base);
            QCOMPARE(other->status(), BaseLock::Status::Locked);
        }
        if (meanwhile == "made") {
            createBase(base);
            Tables other(base);
            other.openAll();
            other.TableEt.Insert();
            other.TableEt.FieldByName(QStringLiteral("Injector")).setAsString("Bosch");
            other.TableEt.Post();
            second = colourNumber(1, 2, 3);
            other.TableOrvex.Edit();
            other.TableOrvex.FieldByName(QStringLiteral("Color2")).setAsInteger(int(second));
            other.TableOrvex.Post();
            other.closeAll();
            etalonsOpened = &rig.tables.TableEt;
        }
        rig.dialogs.answer(true);
        if (other) {
            QCOMPARE(rig.dialogs.messagesShown(), 1);
            QVERIFY2(rig.dialogs.lastMessage().contains(QStringLiteral("другая копия")),
                qPrintable(rig.dialogs.lastMessage()));
            QVERIFY(!rig.tables.TableKl.isActive());
            QVERIFY(!tabs->isTabEnabled(MainWindow::TabKl));
            return;
        }
        // The base is this terminal's now: another copy started on it is refused.
        QCOMPARE(BaseLock(base).status(), BaseLock::Status::Busy);
        QCOMPARE(rig.dialogs.messagesShown(), 0);
        QVERIFY(QFileInfo(base + QStringLiteral("/ot_klient.DB")).isFile());
        for (Table* t : {&rig.tables.TableKl, &rig.tables.TableEt, &rig.tables.TableOrvex})
            QVERIFY2(t->isActive(), qPrintable(t->tableName()));
        QCOMPARE(rig.tables.TableEt.recordCount(), etalonsOpened ? 1 : 0);
        for (int tab : {MainWindow::TabKl, MainWindow::TabReport, MainWindow::TabEtalon})
            QVERIFY(tabs->isTabEnabled(tab));
        // The settings row's colours reach the curves, and a client can be stored.
        QCOMPARE(rig.store.ChannelSeries[1].colour(), second);
        Table& kl = rig.tables.TableKl;
        kl.Insert();
        kl.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("А123ВС"));
        kl.Post();
        QCOMPARE(kl.recordCount(), 1);
        rig.base.FormClose();
        QCOMPARE(rig.dialogs.messagesShown(), 0);
    }

    void helpIsLookedForInTurn_data()
    {
        QTest::addColumn<QList<int>>("holding"); // which of the three folders hold the file
        QTest::addColumn<int>("found"); // the folder whose path comes back
        QTest::newRow("working folder first") << QList<int> {0, 1, 2} << 0;
        QTest::newRow("beside the program") << QList<int> {1, 2} << 1;
        QTest::newRow("installed share folder") << QList<int> {2} << 2;
        QTest::newRow("nowhere: named in the working folder") << QList<int> {} << 0;
    }
    void helpIsLookedForInTurn()
    {
        QFETCH(QList<int>, holding);
        QFETCH(int, found);
        QTemporaryDir root;
        QStringList folders;
        // All three folders exist in each row; only the file is there or not. An empty file is
        // enough to be found.
        for (int i = 0; i < 3; ++i) {
            folders << root.filePath(QString::number(i));
            QDir().mkpath(folders.last());
            if (holding.contains(i)) {
                QFile f(QDir(folders.last()).filePath(QStringLiteral("OrvexTerminal.html")));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        // With the file in folders 1 and 2 the path in 1 comes back. With none holding it the path
        // in 0 is returned although nothing is there, so the caller still has a name to report.
        QCOMPARE(Terminal::findFile(QStringLiteral("OrvexTerminal.html"), folders),
            QDir(folders[found]).filePath(QStringLiteral("OrvexTerminal.html")));
    }
};

QTEST_MAIN(LifecycleTest)
#include "tst_lifecycle.moc"
