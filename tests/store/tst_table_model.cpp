#include "SqliteFaults.h"
#include "StoreFixture.h"
#include "store/Field.h"
#include "store/TableError.h"
#include "store/TableErrorSink.h"
#include "store/TableModel.h"

#include <QLibrary>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTest>

#include <optional>

using orvex::TableModel;

namespace {

// SQLite tells an authorizer every column a statement reads; that shows which columns the
// grid's queries touch without trusting the code under test.
using Authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);
using SetAuthorizer = int (*)(void*, Authorizer, void*);
// The action code SQLite passes for a column read; with it, the first string argument is the table
// and the second the column.
constexpr int kSqliteRead = 20;

// Global because the hook is a plain function and is installed with a null context.
QStringList g_columnsRead;

int recordRead(void*, int action, const char*, const char* column, const char*, const char*)
{
    // For other actions the same argument means something else or is null, so it is looked at for
    // reads alone.
    if (action == kSqliteRead && column)
        g_columnsRead << QString::fromUtf8(column);
    // Zero lets the statement go on; the hook must watch without changing what the queries return.
    return 0;
}

void fillClients(const StoreFixture& f, int count)
{
    const bool opened = f.withConnection(QStringLiteral("ot_klient.DB"), [&](QSqlDatabase& db) {
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        const QByteArray curve(800, '\x01');
        if (f.onServer()) {
            // One statement: 50,000 round trips would be the test's whole time.
            q.prepare(QStringLiteral(
                "INSERT INTO ot_klient (\"NrAvto\", \"Car\", \"PhA_1\", \"Date\", \"DataTx1_X\", "
                "\"DataCl6_Y\") SELECT 'A' || (i - 1), 'Lada', i - 1, '2024-03-05T07:08:09', ?, ? "
                "FROM generate_series(1, ?) AS i ORDER BY i"));
            q.addBindValue(curve);
            q.addBindValue(curve);
            q.addBindValue(count);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        } else {
            q.prepare(QStringLiteral("INSERT INTO ot_klient (NrAvto, Car, PhA_1, Date, DataTx1_X, "
                                     "DataCl6_Y) VALUES (?, ?, ?, ?, ?, ?)"));
            for (int i = 0; i < count; ++i) {
                q.addBindValue(QStringLiteral("A%1").arg(i));
                q.addBindValue(QStringLiteral("Lada"));
                q.addBindValue(i);
                q.addBindValue(QStringLiteral("2024-03-05T07:08:09"));
                q.addBindValue(curve);
                q.addBindValue(curve);
                QVERIFY(q.exec());
            }
        }
        q.finish();
        QVERIFY(db.commit());
    });
    QVERIFY(opened);
}

// Adds the rows A0 with PhA_1 = 0 and A1 with PhA_1 = 1 through the table itself and hands it back
// open.
std::unique_ptr<orvex::Table> clientsWithTwoRows(StoreFixture& f)
{
    auto t = f.open("ot_klient.DB");
    for (int i = 0; i < 2; ++i) {
        t->Insert();
        t->FieldByName("NrAvto").setAsString(QStringLiteral("A%1").arg(i));
        t->FieldByName("PhA_1").setAsInteger(i);
        t->Post();
    }
    return t;
}

} // namespace

class TstTableModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_TEST_ENGINE(); }

    void largeClientTableScrollsWithoutItsCurves()
    {
        StoreFixture f;
        fillClients(f, 50000);
        // SQLite names every column a statement reads; the server's reads are not watched.
        const QVariant handle = f.session.database().driver()->handle();
        QCOMPARE(handle.typeName(), "sqlite3*");
        auto setAuthorizer = reinterpret_cast<SetAuthorizer>(
            QLibrary::resolve(QStringLiteral("sqlite3"), 0, "sqlite3_set_authorizer"));
        if (!setAuthorizer)
            QSKIP("the SQLite library of the Qt driver cannot be reached from here");
        if (!f.onServer())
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
        if (f.onServer())
            return;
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
        // The new row counts as soon as it is inserted, before it is posted.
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
        // Created after Insert(), so the single reset it counts comes from the move.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        t->setRecNo(1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(resets.count(), 1);

        // Typing into a cell edits the table's row; leaving it posts.
        QVERIFY(model.setData(model.index(0, 1), "108"));
        QCOMPARE(t->state(), orvex::Table::State::Edit);
        QCOMPARE(model.data(model.index(0, 1)).toString(), "108");
        // Created after setData(), so the one change it counts is the post's.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        t->Post();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), "108");
    }

    // Both lists start with a good column: one bad name must empty the whole grid, not just drop
    // its own column.
    void columnsTheGridCannotShowAreReported_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("culprit");
        QTest::newRow("curve field") << QStringList {"NrAvto", "DataTx1_X"} << "DataTx1_X";
        QTest::newRow("missing field") << QStringList {"NrAvto", "Engine"} << "Engine";
    }
    void columnsTheGridCannotShowAreReported()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, culprit);
        StoreFixture f;
        auto t = clientsWithTwoRows(f);
        t->Close();
        SinkCapture sink(f.session);
        // Over a closed table the columns cannot be checked yet; opening it resets the model
        // from within the table's signal.
        TableModel model(*t, names);
        QCOMPARE(sink.messages, QStringList {});
        t->Open();
        QCOMPARE(sink.messages.size(), 1);
        QVERIFY2(sink.messages[0].contains(culprit), qPrintable(sink.messages[0]));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.data(model.index(0, 0)), QVariant());
        // With no rows the index is invalid; the refused write must not put the table into
        // editing.
        QVERIFY(!model.setData(model.index(0, 0), "A9"));
        QCOMPARE(t->state(), orvex::Table::State::Browse);
        QCOMPARE(t->FieldByName("NrAvto").AsString(), "A0");

        // Built over the open table: the same, from the constructor.
        TableModel again(*t, names);
        // The capture still holds the message from opening, so two in total means one from this
        // constructor.
        QCOMPARE(sink.messages.size(), 2);
        QCOMPARE(again.rowCount(), 0);
    }

    void unreadableRowsAreReportedOnce()
    {
        // The fault is SQLite's authorizer refusing reads.
        StoreFixture f({}, TestEngine::Folder);
        auto t = clientsWithTwoRows(f);
        SinkCapture sink(f.session);
        TableModel model(*t, {"NrAvto", "PhA_1"});
        {
            RefuseStatements refuse(f.session, SQLITE_SELECT);
            // A view paints every cell it shows.
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < 2; ++column)
                    QCOMPARE(model.data(model.index(row, column)).toString(), QString());
        }
        QCOMPARE(sink.messages.size(), 1);
        QVERIFY2(sink.messages[0].contains("ot_klient.DB"), qPrintable(sink.messages[0]));
        // The next post reads the rows again.
        QVERIFY(model.setData(model.index(0, 1), "108"));
        t->Post();
        QCOMPARE(model.data(model.index(0, 1)).toString(), "108");
        QCOMPARE(model.data(model.index(1, 0)).toString(), "A1");
        QCOMPARE(sink.messages.size(), 1);
    }

    void refusedEditsAreReported_data()
    {
        QTest::addColumn<bool>("rowZeroEdited");
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("culprit");
        QTest::newRow("not a number") << false << 0 << 0 << "abc"
                                      << "abc";
        QTest::newRow("row left cannot be posted") << true << int(SQLITE_UPDATE) << 1 << "7"
                                                   << "Запись в таблицу ot_klient.DB не сохранена";
    }
    void refusedEditsAreReported()
    {
        QFETCH(bool, rowZeroEdited);
        QFETCH(int, refused);
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(QString, culprit);
        StoreFixture f({}, refused ? TestEngine::Folder : testEngine());
        auto t = clientsWithTwoRows(f);
        t->First();
        SinkCapture sink(f.session);
        TableModel model(*t, {"NrAvto", "PhA_1"});
        if (rowZeroEdited)
            QVERIFY(model.setData(model.index(0, 1), "108"));
        std::optional<RefuseStatements> refuse;
        if (refused)
            refuse.emplace(f.session, refused);
        QVERIFY(!model.setData(model.index(row, 1), text));
        refuse.reset();
        QCOMPARE(sink.messages.size(), 1);
        QVERIFY2(sink.messages[0].contains(culprit), qPrintable(sink.messages[0]));
        // The cursor stays on the first row, still being edited; nothing was stored.
        QCOMPARE(t->recNo(), 1);
        QCOMPARE(t->state(), orvex::Table::State::Edit);
        t->Cancel();
        QCOMPARE(model.data(model.index(0, 1)).toString(), "0");
        QCOMPARE(model.data(model.index(1, 1)).toString(), "1");
    }

    void sinkDefaultsToAWarning()
    {
        // The expected warning has to be announced before the call; the test fails if it does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, "first");
        orvex::reportTableError({}, "first");
        // A sink that fails itself still lets the message through.
        QTest::ignoreMessage(QtWarningMsg, "second");
        orvex::reportTableError([](const QString&) { throw std::runtime_error("box"); }, "second");
        // A session reports through the sink it was given, and warns without one.
        orvex::Session session(QStringLiteral("sinks"));
        QTest::ignoreMessage(QtWarningMsg, "third");
        session.reportError("third");
        QStringList said;
        session.setErrorSink([&](const QString& m) { said << m; });
        session.reportError("fourth");
        QCOMPARE(said, QStringList {"fourth"});
    }
};

QTEST_GUILESS_MAIN(TstTableModel)
#include "tst_table_model.moc"
