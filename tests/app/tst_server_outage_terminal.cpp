// The whole terminal on a server base while the server stops and comes back: the stand's live
// view goes on through the outage, storing a client's graphs fails with the server named
// unreachable and the record keeps what was stored into it, and once the server answers again
// the same command stores them. A ✓ whose COMMIT answer was lost (a proxy in front of the server
// cuts it after the server committed): the second ✓ neither makes a duplicate client nor says
// the record was changed on another station, and the operator is told it was stored. The test
// runs a PostgreSQL cluster of its own, which it stops.

#include "CommitCutProxy.h"
#include "FindChild.h"
#include "OwnCluster.h"
#include "RunUntil.h"
#include "ScriptedDialogs.h"
#include "app/MainWindow.h"
#include "app/Terminal.h"
#include "base/CreateBase.h"
#include "clients/ui/ClientTab.h"
#include "measure/StandPages.h"
#include "store/Engine.h"
#include "store/Engines.h"
#include "store/Field.h"
#include "store/GraphBlob.h"
#include "widgets/DBMemo.h"
#include "widgets/DBNavigator.h"

#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace orvex;
using orvex::test::child;
using orvex::test::runUntil;

class ServerOutageTerminalTest : public QObject
{
    Q_OBJECT

    OwnCluster m_cluster {QStringLiteral("orvex-outage-terminal")};
    QString m_uri;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString failed = m_cluster.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_uri = m_cluster.uri();
        createBase(m_uri);
    }

    void theStandGoesOnAndTheGraphsAreStoredWhenTheServerIsBack()
    {
        TerminalOptions options;
        options.simulator = true;
        options.simulatorSeed = 11;
        options.baseLocation = m_uri;
        test::ScriptedDialogs dialogs;
        Terminal terminal(options, dialogs);
        terminal.show();
        MeasurementStore& store = terminal.store();
        QVERIFY(runUntil([&] { return !store.LcdLines[1].trimmed().isEmpty(); }, 20000));
        terminal.keypad().ModeClick(PageGb);
        QVERIFY(runUntil(
            [&] { return store.DevicePage == PageGb && store.AnalysedOscillograms >= 6; }, 30000));

        MainWindow& window = terminal.window();
        Table& clients = terminal.tables().TableKl;
        clients.Insert();
        clients.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
        clients.Post();
        child<QTabWidget>(window, "PageControl1")->setCurrentIndex(MainWindow::TabKl);
        auto* storeButton = child<QPushButton>(window, "ButtonClear");

        Engine* server = terminal.tables().OTSession.engineAt(m_uri);
        QVERIFY(server);

        // The server is away when the command comes. The record on screen is read already (the
        // client tab counts its earlier visits), so the question is put; Yes fails, saying so,
        // and the graphs stay in the record on screen.
        QString failed = m_cluster.halt();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        int shown = dialogs.messagesShown();
        storeButton->click();
        QVERIFY(dialogs.pending());
        dialogs.answer(true);
        QCOMPARE(dialogs.messagesShown(), shown + 1);
        QVERIFY2(dialogs.lastMessage().contains(QStringLiteral("сервер базы недоступен")),
            qPrintable(dialogs.lastMessage()));
        QCOMPARE(clients.state(), Table::State::Edit);
        clients.Cancel();
        // The stand's live view goes on while the base is away.
        const unsigned before = store.AnalysedOscillograms;
        QVERIFY(runUntil([&] { return store.AnalysedOscillograms >= before + 3; }, 30000));

        failed = m_cluster.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(runUntil([&] { return server->reachable(); }, 20000));
        // The server goes while the question is open: the answer's post fails and keeps the
        // graphs in the record.
        storeButton->click();
        QVERIFY2(dialogs.pending(), qPrintable(dialogs.lastMessage()));
        failed = m_cluster.halt();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        shown = dialogs.messagesShown();
        dialogs.answer(true);
        QCOMPARE(dialogs.messagesShown(), shown + 1);
        QVERIFY2(dialogs.lastMessage().contains(QStringLiteral("сервер базы недоступен")),
            qPrintable(dialogs.lastMessage()));
        QCOMPARE(clients.state(), Table::State::Edit);
        QVERIFY(GraphBlob::load(clients, QStringLiteral("DataGb1")).curve.x.size() > 0);

        failed = m_cluster.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(runUntil([&] { return server->reachable(); }, 20000));
        clients.Post();
        QCOMPARE(clients.state(), Table::State::Browse);

        Session other(QStringLiteral("desk"));
        other.open();
        Table check(other);
        check.setDatabaseName(m_uri);
        check.setTableName(QStringLiteral("ot_klient.DB"));
        check.Open();
        QCOMPARE(check.recordCount(), 1);
        const GraphRead stored = GraphBlob::load(check, QStringLiteral("DataGb1"));
        QVERIFY(stored.isGood());
        QVERIFY(stored.curve.x.size() > 0);
    }

    void aSecondTickAfterALostCommitAnswerStoresOnce_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("new client") << true;
        QTest::newRow("changed client") << false;
    }
    void aSecondTickAfterALostCommitAnswerStoresOnce()
    {
        QFETCH(bool, inserting);
        CommitCutProxy proxy(m_cluster.folder());
        const QString failed = proxy.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        TerminalOptions options;
        options.simulator = true;
        options.baseLocation = proxy.uri(m_uri);
        test::ScriptedDialogs dialogs;
        Terminal terminal(options, dialogs);
        terminal.show();
        MainWindow& window = terminal.window();
        child<QTabWidget>(window, "PageControl1")->setCurrentIndex(MainWindow::TabKl);
        auto* tab = child<ClientTab>(window, "TabSheetKl");
        Table& clients = terminal.tables().TableKl;
        const auto tick = [&] { tab->DBNavigator1->button(DBNavigator::Post)->click(); };
        if (inserting || clients.recordCount() == 0)
            tab->DBNavigator1->button(DBNavigator::Insert)->click();
        else
            clients.setRecNo(clients.recordCount());
        const int count = clients.recordCount();
        tab->DBMemo1->setFocus();
        QTest::keyClicks(
            tab->DBMemo1, QStringLiteral("link broke, %1").arg(QTest::currentDataTag()));
        const QString comment = tab->DBMemo1->toPlainText();
        QVERIFY(clients.state() != Table::State::Browse);

        Engine* server = terminal.tables().OTSession.engineAt(options.baseLocation);
        QVERIFY(server);
        proxy.cutNextCommit();
        int shown = dialogs.messagesShown();
        tick();
        QCOMPARE(proxy.commitsCut(), 1);
        QCOMPARE(dialogs.messagesShown(), shown + 1);
        QVERIFY2(dialogs.lastMessage().contains(QStringLiteral("сервер базы недоступен")),
            qPrintable(dialogs.lastMessage()));
        QVERIFY(clients.state() != Table::State::Browse);

        QVERIFY(runUntil([&] { return server->reachable(); }, 20000));
        shown = dialogs.messagesShown();
        tick();
        QCOMPARE(clients.state(), Table::State::Browse);
        QVERIFY2(!dialogs.pending(), qPrintable(dialogs.pendingText()));
        QCOMPARE(dialogs.messagesShown(), shown + 1);
        QVERIFY2(dialogs.lastMessage().contains(
                     QStringLiteral("уже была сохранена на сервере до обрыва связи")),
            qPrintable(dialogs.lastMessage()));
        QVERIFY(!dialogs.lastMessage().contains(QStringLiteral("другой станции")));
        QCOMPARE(clients.recordCount(), count + (inserting ? 1 : 0));
        QCOMPARE(tab->DBMemo1->toPlainText(), comment);

        Session other(QStringLiteral("desk"));
        other.open();
        Table check(other);
        check.setDatabaseName(m_uri);
        check.setTableName(QStringLiteral("ot_klient.DB"));
        check.Open();
        int holding = 0;
        for (check.First(); !check.eof(); check.Next())
            holding += check.FieldByName(QStringLiteral("Comment")).AsString() == comment;
        QCOMPARE(holding, 1);
        QCOMPARE(check.recordCount(), clients.recordCount());
    }
};

QTEST_MAIN(ServerOutageTerminalTest)
#include "tst_server_outage_terminal.moc"
