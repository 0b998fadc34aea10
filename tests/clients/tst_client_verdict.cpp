#include "ClientTabRig.h"
#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/FlowGridView.h"
#include "clients/ui/VerdictPanel.h"
#include "measure/MeasurementStore.h"
#include "store/Field.h"
#include "store/Session.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace orvex;

// The verdict under the client grid of a real client tab: the client's injector type and the
// eye checks picked with the keyboard as an operator does and stored field by field, the record
// rules obeyed, and the etalon stored with the curves.
class ClientVerdictTest : public ClientTabRig
{
    Q_OBJECT

    void addClient(const QString& plate, const QDateTime& date)
    {
        clients->Insert();
        clients->FieldByName("NrAvto").setAsString(plate);
        clients->FieldByName("Car").setAsString("Lada");
        clients->FieldByName("Injector").setAsString("Bosch 0280158");
        clients->FieldByName("Date").setAsDateTime(date);
        clients->Post();
    }
    // The current record as another connection reads it.
    std::unique_ptr<Table> stored()
    {
        const int at = clients->recNo();
        auto other = f->open("ot_klient.DB");
        other->setRecNo(at);
        return other;
    }
    // Picks with the keyboard: the combo takes the focus, each ↓ goes one item on.
    static void pressDown(QComboBox* combo, int times)
    {
        combo->setFocus();
        for (int i = 0; i < times; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
    }
    QComboBox* eyeCombo(RecordChecks::Eye eye, int injector) const
    {
        const auto& combos = eye == RecordChecks::Eye::Leak ? tab->PanelVerdict->ComboBoxLeak
                                                             : tab->PanelVerdict->ComboBoxSpray;
        return combos[std::size_t(injector - 1)];
    }

private slots:
    void init()
    {
        pastDates.setPermitted(false);
        buildTab(520);
        tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(tab.get()));
        addClient("OLD1", QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0)));
        addClient("TODAY", QDateTime(QDate::currentDate(), QTime(8, 0)));
        tab->setStarted();
        tab->TabSheetKlShow();
        dialogs->clear();
    }
    void cleanup() { dropTab(); }

    // «Подтекание» and «Факел» per injector: ↓ goes «—» → good → fault, each pick posts its own
    // field alone; a locked record's lists are closed and store nothing.
    void eyeChecksAreStoredFieldByField_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("eye"); // RecordChecks::Eye
        QTest::addColumn<int>("injector");
        QTest::addColumn<int>("downs");
        QTest::addColumn<int>("stored"); // the field afterwards
        QTest::addColumn<QString>("shown");
        const int leak = int(RecordChecks::Eye::Leak);
        const int spray = int(RecordChecks::Eye::Spray);
        QTest::newRow("leak: good") << false << leak << 2 << 1 << 1 << "нет";
        QTest::newRow("leak: «подтекает»") << false << leak << 5 << 2 << 2 << "подтекает";
        QTest::newRow("spray: fault") << false << spray << 6 << 2 << 2 << "плохой";
        QTest::newRow("spray: good") << false << spray << 1 << 1 << 1 << "норма";
        QTest::newRow("past the last item stays") << false << leak << 3 << 4 << 2 << "подтекает";
        QTest::newRow("locked: nothing") << true << leak << 2 << 2 << 0 << "—";
    }
    void eyeChecksAreStoredFieldByField()
    {
        QFETCH(bool, locked);
        QFETCH(int, eye);
        QFETCH(int, injector);
        QFETCH(int, downs);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        const auto which = RecordChecks::Eye(eye);
        clients->setRecNo(locked ? 1 : 2);
        QCOMPARE(recordEditable.KlEditable(), !locked);
        QComboBox* combo = eyeCombo(which, injector);
        QCOMPARE(combo->isEnabled(), !locked);
        QCOMPARE(combo->currentText(), QString("—"));

        // Another station changes other fields meanwhile: the pick does not write them over.
        Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto there = f->openIn(otherSession, "ot_klient.DB");
        there->setRecNo(clients->recNo());
        there->Edit();
        there->FieldByName("PhA_3").setAsInteger(77);
        there->FieldByName(RecordChecks::eyeField(which, injector % 6 + 1)).setAsInteger(2);
        there->Post();

        QSignalSpy posted(clients.get(), &Table::afterPost);
        pressDown(combo, downs);
        QCOMPARE(posted.count(), locked ? 0 : qMin(downs, 2));
        QCOMPARE(clients->state(), Table::State::Browse);
        auto now = this->stored();
        QCOMPARE(now->FieldByName(RecordChecks::eyeField(which, injector)).AsInteger(), stored);
        QCOMPARE(now->FieldByName("PhA_3").AsInteger(), 77);
        QCOMPARE(
            now->FieldByName(RecordChecks::eyeField(which, injector % 6 + 1)).AsInteger(), 2);
        QCOMPARE(combo->currentText(), shown);
        // Another record and back: the list shows what is stored.
        clients->setRecNo(locked ? 2 : 1);
        QCOMPARE(combo->currentText(), QString("—"));
        clients->setRecNo(locked ? 1 : 2);
        QCOMPARE(combo->currentText(), shown);
        QCOMPARE(dialogs->messagesShown(), 0);
    }

    // «Тип форсунки»: the five types and empty (the etalon's type then), stored as InjType.
    void injectorTypeIsStored_data()
    {
        QTest::addColumn<bool>("permitted"); // past dates permitted: yesterday's record too
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("downs");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ГБО") << false << 2 << 1 << 1 << "ГБО";
        QTest::newRow("GDI") << false << 2 << 3 << 3 << "GDI";
        QTest::newRow("Другой тип") << false << 2 << 5 << 5 << "Другой тип";
        QTest::newRow("locked") << false << 1 << 2 << 0 << "";
        QTest::newRow("past dates permitted") << true << 1 << 2 << 2 << "Бензиновая";
    }
    void injectorTypeIsStored()
    {
        QFETCH(bool, permitted);
        QFETCH(int, record);
        QFETCH(int, downs);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        pastDates.setPermitted(permitted);
        clients->setRecNo(record);
        tab->TabSheetKlShow();
        QComboBox* combo = tab->PanelVerdict->ComboBoxInjType;
        QCOMPARE(combo->count(), 6);
        QCOMPARE(combo->itemText(0), QString());
        QCOMPARE(combo->itemText(4), QString("FSA"));
        pressDown(combo, downs);
        QCOMPARE(this->stored()->FieldByName("InjType").AsInteger(), stored);
        QCOMPARE(combo->currentText(), shown);
        // Back to empty: unknown again.
        if (stored) {
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Home);
            QCOMPARE(this->stored()->FieldByName("InjType").AsInteger(), 0);
        }
    }

    // Nothing to pick without a record.
    void anEmptyTableOpensNoList()
    {
        while (clients->recordCount() > 0)
            clients->Delete();
        tab->TabSheetKlShow();
        QVERIFY(!tab->PanelVerdict->ComboBoxInjType->isEnabled());
        QVERIFY(!eyeCombo(RecordChecks::Eye::Leak, 1)->isEnabled());
        QVERIFY(!tab->verdict());
        QCOMPARE(tab->PanelVerdict->LabelVerdictSummary->text(), QString());
    }

    // «Добавить графики» stores the Nr of the etalon the live screen compared with.
    void storedCurvesCarryTheirEtalon_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("stored");
        QTest::newRow("etalon 7") << 7 << 7;
        QTest::newRow("no etalon") << 0 << 0;
    }
    void storedCurvesCarryTheirEtalon()
    {
        QFETCH(int, current);
        QFETCH(int, stored);
        clients->setRecNo(2);
        clients->Edit();
        clients->FieldByName("EtalonNr").setAsInteger(3);
        clients->Post();
        tab->setCurrentEtalon([current] { return current; });
        store->DevicePage = 1;
        store->ChannelSeries[0].add(1, 2);
        tab->StoreGraphsToClient();
        QCOMPARE(dialogs->asked(), 1);
        dialogs->answer(true);
        auto now = this->stored();
        QCOMPARE(now->FieldByName("DataTx1_X").asBytes().size(), 8);
        QCOMPARE(now->FieldByName("EtalonNr").AsInteger(), stored);
    }
};

QTEST_MAIN(ClientVerdictTest)
#include "tst_client_verdict.moc"
