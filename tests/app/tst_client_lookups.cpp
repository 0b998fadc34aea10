#include "WindowRig.h"
#include "base/CreateBase.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/LookupMenus.h"
#include "store/Field.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// The lookup lists as the main window wires them: built from the base at start, grown by a
// client post, pruned by the settings menu's delete commands.
class ClientLookupsTest : public QObject
{
    Q_OBJECT

    static QStringList values(QMenu* menu)
    {
        QStringList v;
        for (const QAction* a : menu->actions())
            v << LookupMenus::itemValue(a);
        return v;
    }

private slots:

    void builtGrownAndPruned()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath("base");
        createBase(base);
        {
            Tables tables(base);
            tables.openAll();
            for (const char* car : {"Яуза", "Ёрш", "Жигули", "Ель", "VW"})
                addLookup(tables.TableCar, "Car", car);
        }
        WindowRig rig(base);
        rig.base.FormCreate();
        rig.window.show();
        QMenu* cars = child<ClientTab>(rig.window, "TabSheetKl")->PopupMenuCar;
        // Alphabetical, Ё beside Е, Russian before Latin; a two-letter entry is offered too
        // (only growth needs three).
        QCOMPARE(values(cars), (QStringList {"Ель", "Ёрш", "Жигули", "Яуза", "VW"}));

        // A posted client adds its car, trimmed, at the end; hostile text stays text.
        const QString hostile = "O'Brien'); DROP TABLE ot_car;--";
        Table& clients = rig.tables.TableKl;
        clients.Insert();
        clients.FieldByName("Car").setAsString("  " + hostile + " ");
        clients.Post();
        QCOMPARE(values(cars).last(), hostile);
        QVERIFY(rig.tables.TableCar.FindKey(hostile));

        // The delete command arms the mode; the pick asks, Yes deletes from table and menu.
        child<QAction>(rig.window, "N5")->trigger();
        QVERIFY(rig.terminal.lookups().LookupDeleteMode);
        cars->close(); // dismissed: the mode stays armed
        QVERIFY(rig.terminal.lookups().LookupDeleteMode);
        QVERIFY(LookupMenus::pick(cars, "Ёрш"));
        QCOMPARE(rig.dialogs.pendingText(), QString("Удалить запись \"Ёрш\""));
        rig.dialogs.answer(true);
        QVERIFY(!rig.tables.TableCar.FindKey("Ёрш"));
        QVERIFY(!values(cars).contains("Ёрш"));
        QCOMPARE(clients.FieldByName("Car").AsString(), "  " + hostile + " ");
    }

private:
    static void addLookup(Table& t, const char* field, const char* value)
    {
        t.Insert();
        t.FieldByName(QLatin1String(field)).setAsString(QString::fromUtf8(value));
        t.Post();
    }
};

QTEST_MAIN(ClientLookupsTest)
#include "tst_client_lookups.moc"
