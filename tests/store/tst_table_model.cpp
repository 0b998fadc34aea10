#include "Field.h"
#include "StoreFixture.h"
#include "TableError.h"
#include "TableModel.h"

#include <QLibrary>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTest>

using orvex::TableModel;

namespace {

// SQLite tells an authorizer every column a statement reads; that shows which columns the
// grid's queries touch without trusting the code under test.
using Authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);
using SetAuthorizer = int (*)(void*, Authorizer, void*);
constexpr int kSqliteRead = 20;

QStringList g_columnsRead;

int recordRead(void*, int action, const char*, const char* column, const char*, const char*)
{
    if (action == kSqliteRead && column)
        g_columnsRead << QString::fromUtf8(column);
    return 0;
}

void fillClients(const QString& path, int count)
{
    const QString name = QStringLiteral("fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO ot_klient (NrAvto, Car, PhA_1, Date, DataTx1_X, "
                                 "DataCl6_Y) VALUES (?, ?, ?, ?, ?, ?)"));
        const QByteArray curve(800, '\x01');
        for (int i = 0; i < count; ++i) {
            q.addBindValue(QStringLiteral("A%1").arg(i));
            q.addBindValue(QStringLiteral("Lada"));
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("2024-03-05T07:08:09"));
            q.addBindValue(curve);
            q.addBindValue(curve);
            QVERIFY(q.exec());
        }
        q.finish();
        QVERIFY(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

class TstTableModel : public QObject
{
    Q_OBJECT

private slots:
    void largeClientTableScrollsWithoutItsCurves()
    {
        StoreFixture f;
        fillClients(f.dir + "/ot_klient.DB", 50000);
        const QVariant handle = f.session.database().driver()->handle();
        QCOMPARE(handle.typeName(), "sqlite3*");
        auto setAuthorizer = reinterpret_cast<SetAuthorizer>(
            QLibrary::resolve(QStringLiteral("sqlite3"), 0, "sqlite3_set_authorizer"));
        if (!setAuthorizer)
            QSKIP("the SQLite library of the Qt driver cannot be reached from here");
        setAuthorizer(*static_cast<void* const*>(handle.constData()), recordRead, nullptr);
        g_columnsRead.clear();

        auto t = f.open("ot_klient.DB");
        TableModel model(*t, {"NrAvto", "Injector", "Car", "Odometr", "Date"});
        QCOMPARE(model.rowCount(), 50000);
        QCOMPARE(model.columnCount(), 5);
        for (int row : {0, 1, 127, 128, 4999, 25000, 49999}) {
            QCOMPARE(model.data(model.index(row, 0)).toString(), QStringLiteral("A%1").arg(row));
            QCOMPARE(model.data(model.index(row, 2)).toString(), QStringLiteral("Lada"));
            QCOMPARE(
                model.data(model.index(row, 4)).toString(), QStringLiteral("05.03.2024 07:08:09"));
        }
        t->setRecNo(30000);
        QCOMPARE(t->FieldByName("PhA_1").AsInteger(), 29999);
        QVERIFY(g_columnsRead.contains(QStringLiteral("NrAvto"))); // the hook is live
        for (const QString& column : std::as_const(g_columnsRead))
            QVERIFY2(!column.startsWith(QStringLiteral("Data")), qPrintable(column + " was read"));
        setAuthorizer(*static_cast<void* const*>(handle.constData()), nullptr, nullptr);
    }

    void gridShowsEditsAndTheNewRow()
    {
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        TableModel model(*t, {"NrAvto", "PhA_1"});
        QCOMPARE(model.currentRow(), -1);
        t->Insert();
        t->FieldByName("NrAvto").setAsString("A1");
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.currentRow(), 0);
        QCOMPARE(model.data(model.index(0, 0)).toString(), "A1");
        t->Post();
        t->Insert();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.currentRow(), 1);
        t->Cancel();
        QCOMPARE(model.rowCount(), 1);

        // An untouched new row left by moving away is dropped, and the view is told.
        t->Insert();
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        t->setRecNo(1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(resets.count(), 1);

        // Typing into a cell edits the table's row; leaving it posts.
        QVERIFY(model.setData(model.index(0, 1), "108"));
        QCOMPARE(t->state(), orvex::Table::State::Edit);
        QCOMPARE(model.data(model.index(0, 1)).toString(), "108");
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        t->Post();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), "108");
        QVERIFY_THROWS_EXCEPTION(orvex::TableError, model.setData(model.index(0, 1), "abc"));
    }

    void curveColumnsCannotBeListed()
    {
        StoreFixture f;
        auto t = f.open("ot_klient.DB");
        QVERIFY_THROWS_EXCEPTION(orvex::TableError, TableModel(*t, {"NrAvto", "DataTx1_X"}));
        QVERIFY_THROWS_EXCEPTION(orvex::TableError, TableModel(*t, {"Engine"}));
    }
};

QTEST_GUILESS_MAIN(TstTableModel)
#include "tst_table_model.moc"
