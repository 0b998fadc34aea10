// The whole terminal against the simulated stand through the real threads: the stand measures
// resistances, response times, a cleaning run and LPG oscillograms; the operator stores them into
// a client record; another station sees the record at once, orvex-report prints it, and after a
// restart the record holds the curves the screen had, point for point. Run on a data folder and
// on a server base (ORVEX_TEST_ENGINE=server).

#include "FindChild.h"
#include "RunUntil.h"
#include "ScriptedDialogs.h"
#include "SimulatedCoils.h"
#include "StoreFixture.h"
#include "app/MainWindow.h"
#include "app/Terminal.h"
#include "base/CreateBase.h"
#include "clients/ui/ClientTab.h"
#include "measure/StandPages.h"
#include "store/Field.h"
#include "store/GraphBlob.h"

#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <map>

using namespace orvex;
using orvex::test::child;
using orvex::test::runUntil;

namespace {

struct Curve
{
    QVector<double> x, y;
};

const std::array<std::pair<int, const char*>, 3> Groups
    = {{{PageTx, "DataTx"}, {PageGb, "DataGb"}, {PageCl, "DataCl"}}};

bool allChannels(const MeasurementStore& s, int minPoints)
{
    for (const Series& c : s.ChannelSeries)
        if (c.count() < minPoints)
            return false;
    return true;
}

} // namespace

class ClientStoreEndToEndTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENGINE();
        // A server base keeps each station's record positions in a file of the user's.
        QStandardPaths::setTestModeEnabled(true);
    }

    void storedCurvesSurviveARestart()
    {
        QTemporaryDir dir;
        std::unique_ptr<ServerScratch> server;
        TerminalOptions options;
        options.simulator = true;
        options.simulatorSeed = 11;
        if (testEngine() == TestEngine::Server) {
            server = std::make_unique<ServerScratch>();
            options.baseLocation = server->uri;
        } else {
            options.baseLocation = dir.filePath(QStringLiteral("base"));
        }
        createBase(options.baseLocation);

        std::map<QString, Curve> shown; // what the screen had for each curve field pair
        std::array<float, 6> resistance {};
        int scopeWindow = 0;
        {
            test::ScriptedDialogs dialogs;
            Terminal terminal(options, dialogs);
            terminal.show();
            MeasurementStore& store = terminal.store();
            KeypadActions& keypad = terminal.keypad();
            QVERIFY(runUntil([&] { return !store.LcdLines[1].trimmed().isEmpty(); }, 20000));

            keypad.ModeClick(PageRx);
            // The simulated stand's channel 5 has an open coil: out of range, never stored.
            QVERIFY(orvex::test::readsTheFiveSoundCoils(store));
            keypad.ModeClick(PageTx);
            QVERIFY(runUntil(
                [&] { return store.DevicePage == PageTx && allChannels(store, 5); }, 30000));
            keypad.ModeClick(PageCl);
            QVERIFY(runUntil(
                [&] { return store.DevicePage == PageCl && allChannels(store, 3); }, 30000));
            keypad.ModeClick(PageGb);
            QVERIFY(runUntil(
                [&] { return store.DevicePage == PageGb && store.AnalysedOscillograms >= 6; },
                30000));

            // A client of today, the client tab, "Добавить графики".
            MainWindow& window = terminal.window();
            Table& clients = terminal.tables().TableKl;
            clients.Insert();
            clients.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
            clients.FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Lada"));
            clients.Post();
            child<QTabWidget>(window, "PageControl1")->setCurrentIndex(MainWindow::TabKl);
            QVERIFY(terminal.clientEditable().KlEditable());
            const int asked = dialogs.asked();
            child<QPushButton>(window, "ButtonClear")->click();
            QCOMPARE(dialogs.asked(), asked + 1);
            QCOMPARE(dialogs.pendingText().section(u'\n', 0, 0),
                QStringLiteral("Записать графики \"Терминала\" для клиента:  A123BC Lada ?"));

            // The stand goes on while the question is open; what comes meanwhile counts.
            const unsigned before = store.AnalysedOscillograms;
            QVERIFY(runUntil([&] { return store.AnalysedOscillograms > before; }, 20000));
            dialogs.answer(true);
            // Still inside the answer's event: the snapshots are what the screen showed.
            for (auto [page, prefix] : Groups)
                for (int c = 0; c < 6; ++c) {
                    const Series* line = store.Snapshots.line(page, c);
                    QVERIFY2(line && line->count() > 0, prefix);
                    Curve curve;
                    for (const SeriesPoint& p : line->points()) {
                        curve.x << p.x;
                        curve.y << p.y;
                    }
                    shown[QLatin1String(prefix) + QString::number(c + 1)] = curve;
                }
            // The live Gb page is the one on screen: its snapshot is the live chart set.
            for (int c = 0; c < 6; ++c)
                QCOMPARE(shown[QStringLiteral("DataGb%1").arg(c + 1)].x.size(),
                    store.ChannelSeries[std::size_t(c)].count());
            resistance = store.ChannelResistance;
            scopeWindow = store.ScopeWindow;
            QCOMPARE(clients.state(), Table::State::Browse);

            // Another station sees the record while this terminal runs.
            Session station2(QStringLiteral("station2"));
            station2.open();
            Table theirs(station2);
            theirs.setDatabaseName(options.baseLocation);
            theirs.setTableName(QStringLiteral("ot_klient.DB"));
            theirs.Open();
            QCOMPARE(theirs.recordCount(), 1);
            QCOMPARE(theirs.FieldByName(QStringLiteral("NrAvto")).AsString(), "A123BC");
            const GraphRead seen = GraphBlob::load(theirs, QStringLiteral("DataTx1"));
            QVERIFY(seen.isGood());
            QCOMPARE(seen.curve.x, shown[QStringLiteral("DataTx1")].x);

            // The desk prints it from the same base.
            const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
            QProcess report;
            report.start(QStringLiteral(ORVEX_REPORT_EXE),
                {QStringLiteral("--base"), options.baseLocation, QStringLiteral("--record"),
                    QStringLiteral("1"), QStringLiteral("--pdf"), pdf});
            QVERIFY(report.waitForFinished(60000));
            QVERIFY2(report.exitCode() == 0, report.readAllStandardError().constData());
            QVERIFY(QFileInfo(pdf).size() > 1000);
        }

        test::ScriptedDialogs dialogs;
        Terminal restarted(options, dialogs);
        restarted.show();
        Table& clients = restarted.tables().TableKl;
        QCOMPARE(clients.recordCount(), 1);
        for (const auto& [name, curve] : shown) {
            const GraphRead read = GraphBlob::load(clients, name);
            QVERIFY2(read.isGood(), qPrintable(name));
            QCOMPARE(read.curve.x, curve.x);
            QCOMPARE(read.curve.y, curve.y);
        }
        for (int c = 0; c < 6; ++c)
            QCOMPARE(clients.FieldByName(QStringLiteral("Rx%1").arg(c + 1)).AsFloat(),
                double(resistance[std::size_t(c)]));
        QCOMPARE(clients.FieldByName(QStringLiteral("TmGB")).AsFloat(), scopeWindow / 10.0);
        QVERIFY(clients.FieldByName(QStringLiteral("DateGraf")).AsDateTime().isValid());
    }
};

QTEST_MAIN(ClientStoreEndToEndTest)
#include "tst_client_store_e2e.moc"
