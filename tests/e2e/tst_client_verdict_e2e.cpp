// The whole terminal against the simulated stand: the stand measures the resistances (its
// injector 5 has an open coil, so the stand keeps no reading of it) and the response times, the
// operator stores them into a client of today with «Добавить графики», and the client tab's
// verdict says what the bars could not: injector 5 is «замена», «обрыв обмотки». And the
// verdict as the terminal wires it follows a new etalon and the workshop's norms.

#include "FindChild.h"
#include "RunUntil.h"
#include "ScriptedDialogs.h"
#include "SimulatedCoils.h"
#include "app/MainWindow.h"
#include "app/Terminal.h"
#include "base/CreateBase.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/VerdictPanel.h"
#include "measure/StandPages.h"
#include "store/Field.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace orvex;
using orvex::test::child;
using orvex::test::runUntil;

class ClientVerdictEndToEndTest : public QObject
{
    Q_OBJECT
private slots:
    void openCoilIsSaidOnTheClientTab()
    {
        QTemporaryDir dir;
        TerminalOptions options;
        options.simulator = true;
        options.simulatorSeed = 5;
        options.baseLocation = dir.filePath(QStringLiteral("base"));
        createBase(options.baseLocation);
        test::ScriptedDialogs dialogs;
        Terminal terminal(options, dialogs);
        terminal.show();
        MeasurementStore& store = terminal.store();
        KeypadActions& keypad = terminal.keypad();
        QVERIFY(runUntil([&] { return !store.LcdLines[1].trimmed().isEmpty(); }, 20000));

        keypad.ModeClick(PageRx);
        QVERIFY(orvex::test::readsTheFiveSoundCoils(store));
        QCOMPARE(store.ChannelResistance[4], 0.0f);
        keypad.ModeClick(PageTx);
        QVERIFY(runUntil(
            [&] {
                return store.DevicePage == PageTx
                    && std::all_of(store.ChannelSeries.begin(), store.ChannelSeries.end(),
                        [](const Series& s) { return s.count() >= 5; });
            },
            30000));

        MainWindow& window = terminal.window();
        Table& clients = terminal.tables().TableKl;
        clients.Insert();
        clients.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
        clients.FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Lada"));
        clients.Post();
        child<QTabWidget>(window, "PageControl1")->setCurrentIndex(MainWindow::TabKl);
        auto* tab = child<ClientTab>(window, "TabSheetKl");
        // Nothing measured is stored yet: no injector has a figure.
        QVERIFY(tab->verdict());
        QCOMPARE(tab->verdict()->injectors[4].grade, Grade::NotChecked);

        child<QPushButton>(window, "ButtonClear")->click();
        QCOMPARE(dialogs.asked(), 1);
        dialogs.answer(true);
        QCOMPARE(clients.state(), Table::State::Browse);
        QCOMPARE(clients.FieldByName(QStringLiteral("Rx5")).AsFloat(), 0.0);

        // What the operator reads on the tab.
        const VerdictLine* five = tab->PanelVerdict->LabelVerdict[4];
        QVERIFY(five->isVisible());
        QCOMPARE(five->title(), QStringLiteral("5 · замена"));
        QVERIFY2(
            five->reasons().contains(QStringLiteral("обрыв обмотки")), qPrintable(five->reasons()));
        QVERIFY(five->toolTip().contains(QStringLiteral("обрыв обмотки")));
        for (int k : {0, 1, 2, 3, 5}) {
            const VerdictLine* other = tab->PanelVerdict->LabelVerdict[std::size_t(k)];
            QVERIFY2(
                !other->reasons().contains(QStringLiteral("обрыв")), qPrintable(other->reasons()));
            QVERIFY(other->grade() != Grade::NotChecked);
        }
        QVERIFY2(tab->PanelVerdict->LabelVerdictSummary->text().contains(
                     QStringLiteral("эталон не выбран")),
            qPrintable(tab->PanelVerdict->LabelVerdictSummary->text()));
    }

    // An etalon of the client's injector stored on the etalon tab, then a norm of the workshop
    // written to the norms table: the client tab judges the record again each time.
    void followsTheEtalonsAndTheNorms()
    {
        QTemporaryDir dir;
        TerminalOptions options;
        options.simulator = true;
        options.baseLocation = dir.filePath(QStringLiteral("base"));
        createBase(options.baseLocation);
        test::ScriptedDialogs dialogs;
        Terminal terminal(options, dialogs);
        terminal.show();
        MainWindow& window = terminal.window();
        Table& clients = terminal.tables().TableKl;
        clients.Insert();
        clients.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
        clients.FieldByName(QStringLiteral("Injector"))
            .setAsString(QStringLiteral("Bosch 0280158"));
        clients.FieldByName(QStringLiteral("InjType")).setAsInteger(int(InjectorType::Petrol));
        for (int k = 1; k <= 6; ++k)
            clients.FieldByName(QStringLiteral("PhA_%1").arg(k)).setAsInteger(100);
        clients.Post();
        child<QTabWidget>(window, "PageControl1")->setCurrentIndex(MainWindow::TabKl);
        auto* tab = child<ClientTab>(window, "TabSheetKl");
        const QLabel* summary = tab->PanelVerdict->LabelVerdictSummary;
        const VerdictLine* one = tab->PanelVerdict->LabelVerdict[0];
        QCOMPARE(summary->text(), QStringLiteral("все 6 в норме · эталон не выбран"));

        // The etalon of that injector, 80 by its nominal flow: 100 is 25 % more.
        Table& etalons = terminal.tables().TableEt;
        etalons.Insert();
        etalons.FieldByName(QStringLiteral("Injector"))
            .setAsString(QStringLiteral("Bosch 0280158"));
        etalons.FieldByName(QStringLiteral("InjType")).setAsInteger(int(InjectorType::Petrol));
        etalons.FieldByName(QStringLiteral("FlowNom")).setAsFloat(80);
        etalons.Post();
        QTRY_COMPARE(one->title(), QStringLiteral("1 · замена"));
        QVERIFY2(one->reasons().contains(QStringLiteral("подаёт на 25 % больше номинала")),
            qPrintable(one->reasons()));
        QVERIFY2(!summary->text().contains(QStringLiteral("эталон")), qPrintable(summary->text()));

        // The workshop allows 30 % against the nominal flow for petrol injectors.
        Table& norms = terminal.tables().TableNorms;
        for (const auto& [key, value] : {std::pair {NormKey::FlowNominalNormal, 30.0},
                 std::pair {NormKey::FlowNominalAttention, 40.0}}) {
            norms.Insert();
            norms.FieldByName(QStringLiteral("InjType")).setAsInteger(int(InjectorType::Petrol));
            norms.FieldByName(QStringLiteral("Norm")).setAsString(normKeyName(key));
            norms.FieldByName(QStringLiteral("Value")).setAsFloat(value);
            norms.Post();
        }
        QTRY_COMPARE(one->title(), QStringLiteral("1 · норма"));
        QCOMPARE(summary->text(), QStringLiteral("все 6 в норме"));
    }
};

QTEST_MAIN(ClientVerdictEndToEndTest)
#include "tst_client_verdict_e2e.moc"
