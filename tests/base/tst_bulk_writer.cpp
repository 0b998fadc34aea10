#include "base/BulkWriter.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <stdexcept>
#include <vector>

using namespace orvex;

namespace {

struct Failed : std::runtime_error
{
    explicit Failed(const QSqlError& e)
        : std::runtime_error(e.text().toStdString())
        , code(e.nativeErrorCode())
    {
    }
    QString code;
};

// A table file of one unique key: a repeated key fails its row.
struct File
{
    QTemporaryDir dir;
    QString name = QUuid::createUuid().toString();
    QSqlDatabase db;
    File()
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir.filePath(QStringLiteral("t.db")));
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t (k INTEGER UNIQUE, v BLOB)")));
    }
    ~File()
    {
        db.close();
        db = {};
        QSqlDatabase::removeDatabase(name);
    }
    BulkWriter::Link link(int* statements = nullptr)
    {
        BulkWriter::Link l {db, {}, [](const QSqlError& e) { throw Failed(e); }};
        if (statements)
            l.watched = [statements](const std::function<bool()>& step) {
                ++*statements;
                return step();
            };
        return l;
    }
    // Rows as another connection sees them: only what was committed.
    int committed() const
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name + "-r");
        other.setDatabaseName(db.databaseName());
        int n = -1;
        if (other.open()) {
            QSqlQuery q(other);
            if (q.exec(QStringLiteral("SELECT count(*) FROM t")) && q.next())
                n = q.value(0).toInt();
        }
        other.close();
        other = {};
        QSqlDatabase::removeDatabase(name + "-r");
        return n;
    }
};

void insertKeys(BulkWriter& w, const std::vector<int>& keys)
{
    for (int k : keys) {
        const QVariant row[] = {k, QByteArray("curve", 5)};
        w.insert(row);
    }
}

} // namespace

// The conversion and the whole-base copy write their rows through one writer.
class TstBulkWriter : public QObject
{
    Q_OBJECT

private slots:
    // Committed every so many rows: a failure loses only the transaction it is in, and the
    // writer rolls that back.
    void commitsEverySoManyRows_data()
    {
        QTest::addColumn<int>("perTransaction");
        QTest::addColumn<int>("kept");
        QTest::newRow("2 a transaction") << 2 << 4;
        QTest::newRow("3 a transaction") << 3 << 3;
        QTest::newRow("one transaction of all") << 100 << 0;
    }
    void commitsEverySoManyRows()
    {
        QFETCH(int, perTransaction);
        QFETCH(int, kept);
        File f;
        {
            BulkWriter w(f.link(), QStringLiteral("t"), {QStringLiteral("k"), QStringLiteral("v")},
                perTransaction);
            // The fifth row repeats a key.
            QVERIFY_THROWS_EXCEPTION(Failed, insertKeys(w, {1, 2, 3, 4, 1}));
            QCOMPARE(w.rows(), 4);
        }
        QCOMPARE(f.committed(), kept);
        // Nothing of the writer's is left open on the connection.
        QVERIFY(QSqlQuery(f.db).exec(QStringLiteral("BEGIN")));
        QVERIFY(QSqlQuery(f.db).exec(QStringLiteral("ROLLBACK")));
    }

    void finishCommitsTheRest()
    {
        File f;
        BulkWriter w(f.link(), QStringLiteral("t"), {QStringLiteral("k"), QStringLiteral("v")}, 3);
        insertKeys(w, {1, 2, 3, 4, 5});
        QCOMPARE(f.committed(), 3);
        w.finish();
        QCOMPARE(f.committed(), 5);
        QCOMPARE(w.rows(), 5);
    }

    // Without its own transactions the rows are the caller's to commit or drop, and every
    // statement runs through the caller's watch.
    void writesIntoTheCallersTransaction()
    {
        File f;
        int statements = 0;
        QVERIFY(f.db.transaction());
        {
            BulkWriter w(f.link(&statements), QStringLiteral("t"),
                {QStringLiteral("k"), QStringLiteral("v")});
            insertKeys(w, {1, 2, 3});
            w.finish();
            QCOMPARE(f.committed(), 0);
        }
        // The prepare, each row, and the letting go of the statement (a DEALLOCATE on a server).
        QCOMPARE(statements, 1 + 3 + 1);
        QVERIFY(f.db.rollback());
        QCOMPARE(f.committed(), 0);
    }

    // A value is written as given: an empty BLOB stays empty, not none.
    void valuesAsGiven()
    {
        File f;
        {
            BulkWriter w(
                f.link(), QStringLiteral("t"), {QStringLiteral("k"), QStringLiteral("v")}, 1);
            const QVariant empty[] = {1, QByteArray("", 0)};
            const QVariant none[] = {2, QVariant(QMetaType::fromType<QByteArray>())};
            w.insert(empty);
            w.insert(none);
        }
        QSqlQuery q(f.db);
        QVERIFY(q.exec(QStringLiteral("SELECT k, v IS NULL, length(v) FROM t ORDER BY k")));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toBool(), false);
        QCOMPARE(q.value(2).toInt(), 0);
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toBool(), true);
    }

    // A failed statement keeps SQLite's own code, which the callers turn into the operator's
    // words (a full disk at COMMIT as well: tests/migrate/tst_full_disk).
    void failureKeepsItsCode()
    {
        File f;
        BulkWriter w(f.link(), QStringLiteral("t"), {QStringLiteral("k"), QStringLiteral("v")}, 2);
        insertKeys(w, {1});
        try {
            insertKeys(w, {1});
            QFAIL("a repeated key was stored");
        } catch (const Failed& e) {
            QCOMPARE(e.code, QStringLiteral("2067")); // SQLITE_CONSTRAINT_UNIQUE
        }
    }
};

QTEST_GUILESS_MAIN(TstBulkWriter)
#include "tst_bulk_writer.moc"
