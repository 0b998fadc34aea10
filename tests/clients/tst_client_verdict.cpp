#include "ClientTabRig.h"
#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/FlowGridView.h"
#include "clients/ui/VerdictPanel.h"
#include "measure/MeasurementStore.h"
#include "records/NormsBook.h"
#include "records/RecordVerdictSource.h"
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

// The verdict under the client grid of a real client tab, over the base's etalons and norms as
// the terminal wires it: the lines and the summary follow the record, every key typed into a
// flow cell, another station's change and a change of the norms; the client's injector type and
// the eye checks are picked with the keyboard as an operator does and stored field by field, the
// record rules obeyed; the etalon is stored with the curves.
class ClientVerdictTest : public ClientTabRig
{
    Q_OBJECT

    std::unique_ptr<Table> etalons;
    std::unique_ptr<Table> normsTable;
    std::unique_ptr<NormsBook> norms;
    std::unique_ptr<RecordVerdictSource> source;

    void setFlows(const QList<int>& before)
    {
        clients->Edit();
        for (int k = 1; k <= 6; ++k)
            clients->FieldByName(QStringLiteral("PhA_%1").arg(k)).setAsInteger(before.value(k - 1));
        clients->Post();
    }
    QStringList titles() const
    {
        QStringList t;
        for (const VerdictLine* line : tab->PanelVerdict->LabelVerdict)
            t << line->title();
        return t;
    }
    QString line(int injector) const
    {
        return tab->PanelVerdict->LabelVerdict[std::size_t(injector - 1)]->title();
    }
    QString reasons(int injector) const
    {
        return tab->PanelVerdict->LabelVerdict[std::size_t(injector - 1)]->reasons();
    }
    QString summary() const { return tab->PanelVerdict->LabelVerdictSummary->text(); }
    QString marks() const
    {
        QString m;
        for (int c = 1; c <= 6; ++c)
            m += tab->flowGrid().deviation(c, 1) ? QLatin1Char('1') : QLatin1Char('0');
        return m;
    }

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
        etalons = f->open("ot_etalon.db");
        normsTable = f->open("ot_norms.DB");
        norms = std::make_unique<NormsBook>(*normsTable);
        source = std::make_unique<RecordVerdictSource>(*clients, *etalons, *norms);
        tab->setVerdictBasis([this]() -> std::optional<VerdictInput> {
            if (clients->recordCount() == 0 && clients->state() != Table::State::Insert)
                return std::nullopt;
            return source->current();
        });
        connect(norms.get(), &NormsBook::changed, tab.get(), &ClientTab::verdictBasisChanged);
        tab->setStarted();
        tab->TabSheetKlShow();
        dialogs->clear();
    }
    void cleanup()
    {
        tab->setVerdictBasis({});
        source.reset();
        norms.reset();
        normsTable.reset();
        etalons.reset();
        dropTab();
    }

    // Each key typed into «до» 4 of 100 100 100 100 100 100 judges the line again, and the
    // flow grid's mark with it; the finished cell is stored and judged as stored.
    void typingAFlowJudgesItsLine_data()
    {
        QTest::addColumn<QString>("keys"); // typed one by one, then Enter (Esc when it ends so)
        QTest::addColumn<QStringList>("perKey"); // line 4 after each key
        QTest::addColumn<QString>("markPerKey"); // the mark of «до» 4 after each key
        QTest::addColumn<QString>("finally");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("said"); // in the summary at the end
        QTest::newRow("96: within") << "96" << QStringList {"4 · замена", "4 · норма"} << "10"
                                    << "4 · норма" << 96 << "все 6 в норме";
        QTest::newRow("75: 25 % less") << "75" << QStringList {"4 · замена", "4 · замена"} << "11"
                                       << "4 · замена" << 75 << "1 из 6 требует внимания";
        QTest::newRow("108: 8 % more")
            << "108" << QStringList {"4 · замена", "4 · замена", "4 · внимание"} << "111"
            << "4 · внимание" << 108 << "1 из 6 требует внимания";
        QTest::newRow("75, then Esc: the record's again")
            << "75<Esc>" << QStringList {"4 · замена", "4 · замена"} << "11"
            << "4 · норма" << 100 << "все 6 в норме";
    }
    void typingAFlowJudgesItsLine()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, perKey);
        QFETCH(QString, markPerKey);
        QFETCH(QString, finally);
        QFETCH(int, stored);
        QFETCH(QString, said);
        clients->setRecNo(2);
        setFlows({100, 100, 100, 100, 100, 100});
        QCOMPARE(line(4), QString("4 · норма"));
        QCOMPARE(summary(), QString("все 6 в норме · эталон не выбран"));
        FlowGridView* grid = tab->StringGrid1;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(1, 4));
        const bool esc = keys.endsWith(QLatin1String("<Esc>"));
        const QString digits = QString(keys).remove(QStringLiteral("<Esc>"));
        QSignalSpy posted(clients.get(), &Table::afterPost);
        for (int i = 0; i < digits.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), digits.at(i).toLatin1());
            QCOMPARE(line(4), perKey.value(i));
            QCOMPARE(marks(), markPerKey.at(i) == u'1' ? QString("000100") : QString("000000"));
        }
        // Nothing is stored while the cell is open.
        QCOMPARE(posted.count(), 0);
        QTest::keyClick(QApplication::focusWidget(), esc ? Qt::Key_Escape : Qt::Key_Return);
        QVERIFY(!grid->cellEditor());
        QCOMPARE(line(4), finally);
        QCOMPARE(clients->FieldByName("PhA_4").AsInteger(), stored);
        QVERIFY2(summary().startsWith(said), qPrintable(summary()));
        if (stored == 75)
            QVERIFY2(reasons(4).contains(QStringLiteral("подаёт на 25 % меньше остальных")),
                qPrintable(reasons(4)));
        // The tooltip carries the whole of the reasons.
        const VerdictLine* four = tab->PanelVerdict->LabelVerdict[3];
        for (const QString& r : four->reasons().split(QStringLiteral("; ")))
            QVERIFY(four->toolTip().contains(r));
        // The other lines never moved.
        for (int k : {1, 2, 3, 5, 6})
            QCOMPARE(line(k), QString("%1 · норма").arg(k));
    }

    // The lines and the summary are the current record's; a record without figures was never
    // checked, never «норма».
    void linesFollowTheRecord()
    {
        clients->setRecNo(1);
        setFlows({120, 118, 95, 121, 60, 119});
        clients->setRecNo(2);
        QCOMPARE(titles(),
            (QStringList {"1 · не проверялось", "2 · не проверялось", "3 · не проверялось",
                "4 · не проверялось", "5 · не проверялось", "6 · не проверялось"}));
        QVERIFY2(summary().startsWith(QStringLiteral("нет данных")), qPrintable(summary()));
        clients->setRecNo(1);
        QCOMPARE(titles(),
            (QStringList {
                "1 · норма", "2 · норма", "3 · замена", "4 · норма", "5 · замена", "6 · норма"}));
        QCOMPARE(summary(), QString("2 из 6 требуют внимания · эталон не выбран"));
        QCOMPARE(marks(), QString("001010"));
        QVERIFY2(reasons(5).contains(QStringLiteral("меньше остальных")), qPrintable(reasons(5)));
        QVERIFY(tab->verdict());
        QCOMPARE(tab->verdict()->injectors[2].grade, Grade::Replace);
        QCOMPARE(tab->PanelVerdict->LabelVerdictSummary->toolTip(), QString("эталон не выбран"));
    }

    // «подтекает» is «замена», whatever the flows say; a good check changes nothing.
    void eyeChecksCountInTheVerdict()
    {
        clients->setRecNo(2);
        setFlows({100, 100, 100, 100, 100, 100});
        pressDown(eyeCombo(RecordChecks::Eye::Leak, 2), 1);
        QCOMPARE(line(2), QString("2 · норма"));
        pressDown(eyeCombo(RecordChecks::Eye::Leak, 2), 1);
        QCOMPARE(line(2), QString("2 · замена"));
        QVERIFY2(reasons(2).contains(QStringLiteral("подтекает")), qPrintable(reasons(2)));
        QCOMPARE(summary(), QString("1 из 6 требует внимания · эталон не выбран"));
        // A record without flows checked by eye only: judged on that.
        clients->setRecNo(1);
        QCOMPARE(line(2), QString("2 · не проверялось"));
    }

    // Another station's flow and a workshop's norm change judge the line again.
    void anotherStationAndTheNormsJudgeAgain()
    {
        clients->setRecNo(2);
        setFlows({100, 100, 100, 100, 100, 100});
        pressDown(tab->PanelVerdict->ComboBoxInjType, 2); // «Бензиновая»
        QCOMPARE(clients->FieldByName("InjType").AsInteger(), 2);
        Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto there = f->openIn(otherSession, "ot_klient.DB");
        there->setRecNo(2);
        there->Edit();
        there->FieldByName("PhA_4").setAsInteger(80);
        there->Post();
        // A server base tells at once; a folder base when the record is read again.
        if (f->onServer()) {
            QTRY_COMPARE(line(4), QString("4 · замена"));
        } else {
            QCOMPARE(line(4), QString("4 · норма"));
            clients->setRecNo(1);
            clients->setRecNo(2);
            QCOMPARE(line(4), QString("4 · замена"));
        }
        QCOMPARE(marks(), QString("000100"));
        // The workshop allows petrol flows 25 % off as «норма»: 80 is within.
        norms->setValue(InjectorType::Petrol, NormKey::FlowSetNormal, 25);
        norms->setValue(InjectorType::Petrol, NormKey::FlowSetAttention, 30);
        QTRY_COMPARE(line(4), QString("4 · норма"));
        QCOMPARE(marks(), QString("000000"));
        norms->resetType(InjectorType::Petrol);
        QTRY_COMPARE(line(4), QString("4 · замена"));
        QCOMPARE(marks(), QString("000100"));
    }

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
        QCOMPARE(now->FieldByName(RecordChecks::eyeField(which, injector % 6 + 1)).AsInteger(), 2);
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
