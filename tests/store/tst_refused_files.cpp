/*
 * Checks how the program treats table files it cannot use, and how a lookup table copes with a
 * value stored behind its back. For each table and each kind of damage, a base is created and
 * filled, one file is replaced, and the tables are opened. The refused table must be the only
 * failure, give its reason and stay closed, while the folder and the file remain unchanged. The
 * helpers run in a fixed order: fill needs a created base, and damage cuts its pieces from the
 * filled file.
 */
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/TableError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace orvex;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers that need
// the difference must check the path themselves.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The checks in here return only from this helper; the test learns of a failure through
// QTest::currentTestFailed.
void save(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A rollback-journal SQLite file (bytes 18-19 are 01 01) whose table has the right name but a
// field this program does not know: the file of some other program.
void foreignSchema(const QString& path, const QString& sqlName)
{
    QFile::remove(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "foreign");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        q.finish();
        QVERIFY(
            q.exec(QStringLiteral("CREATE TABLE \"%1\" (Fremd TEXT, Other INTEGER)").arg(sqlName)));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO \"%1\" VALUES ('x', 1)").arg(sqlName)));
        db.close();
    }
    // Comes after the block so that db and q are gone when the connection is removed.
    QSqlDatabase::removeDatabase("foreign");
}

// Replaces the table file in `dir` by what `damage` names; returns what a refused file must
// still hold afterwards (empty for a directory or a FIFO).
QByteArray damage(const QString& dir, const TableDef& def, const QString& damage)
{
    const QString path = QDir(dir).filePath(def.fileName);
    // Read before anything is replaced, because the two shortened variants are cut from it.
    const QByteArray good = contents(path);
    QByteArray bytes;
    if (damage == "random bytes") {
        bytes.resize(8192);
        // The fixed seed gives the same 8192 bytes in every run, so a failure can be repeated.
        QRandomGenerator rng(7);
        for (char& c : bytes)
            c = char(rng.bounded(256));
    } else if (damage == "zero length") {
        bytes = QByteArray();
    } else if (damage == "cut mid-page") {
        // Leaves a length that is not a whole number of pages: 12288 bytes become 11288.
        bytes = good.left(good.size() - 1000);
    } else if (damage == "a page short") {
        // Takes off exactly 4096 bytes, so 12288 become 8192. With pages of that size the length
        // still looks regular, and the page count in SQLite's header is what disagrees with it.
        bytes = good.left(good.size() - 4096);
    } else if (damage == "wrong schema") {
        foreignSchema(path, def.sqlName);
        // SQLite wrote this file itself, so its bytes are read back rather than known in advance.
        return contents(path);
    } else if (damage == "another table's file") {
        // The replacement is a sound table file under the wrong name; the car table gets the
        // injector file, since its own would be no damage.
        const QString other = def.fileName == "ot_car.DB" ? "ot_inj.DB" : "ot_car.DB";
        bytes = contents(QDir(dir).filePath(other));
    } else if (damage == "directory") {
        QFile::remove(path);
        QDir().mkpath(path);
        return {};
    } else if (damage == "FIFO") {
        // The path must be free before mkfifo. Nothing is read back, because opening a FIFO for
        // reading waits for a writer.
        QFile::remove(path);
        ::mkfifo(QFile::encodeName(path).constData(), 0644);
        return {};
    }
    // Reached by the kinds that only set bytes; a name matching no branch would also come here and
    // leave an empty file.
    save(path, bytes);
    return bytes;
}

// A table with a few rows spanning several pages, so that a page can be cut off.
void fill(const QString& dir)
{
    Tables tables(dir);
    tables.openAll();
    for (Table* t : {&tables.TableKl, &tables.TableEt}) {
        for (int i = 0; i < 3; ++i) {
            t->Insert();
            // Three comments of 3000 characters make 9000, more than two pages of 4096 bytes.
            t->FieldByName("Comment").setAsString(QString(3000, QChar(u'a' + i)));
            t->Post();
        }
    }
    // The number in the text keeps the 200 keys distinct, so each one adds a row.
    for (Table* t : {&tables.TableCar, &tables.TableInj, &tables.TableComment}) {
        for (int i = 0; i < 200; ++i)
            t->InsertKey(QStringLiteral("Значение %1 ").arg(i) + QString(20, u'x'));
    }
    tables.closeAtFormClose();
    tables.TableComment.Close();
}

} // namespace

// A table file the program refuses stays byte for byte as it was, with nothing created beside
// it, and the operator learns why in Russian; the other tables open all the same.
class RefusedFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedFileIsLeftAsItWas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("said");
        const QList<std::pair<const char*, const char*>> damages = {
            {"random bytes", "файл поврежден или это не таблица"},
            {"zero length", "файл пуст"},
            {"cut mid-page", "файл обрезан"},
            {"a page short", "файл обрезан"},
            {"wrong schema", "чужое поле Fremd"},
            {"another table's file", "в файле нет таблицы"},
            {"directory", "на месте файла папка"},
            {"FIFO", "это не файл"},
        };
        // Crosses each table with all eight kinds of damage; the text in the third column is the
        // part of the reason that tells the kinds apart.
        for (const TableDef& def : Schema::tables())
            for (const auto& [what, said] : damages)
                QTest::addRow("%s, %s", qPrintable(def.fileName), what)
                    << def.fileName << QString::fromLatin1(what) << QString::fromUtf8(said);
    }
    void refusedFileIsLeftAsItWas()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        createBase(dir);
        fill(dir);
        // The dereference relies on file coming from Schema::tables(), where forFile can find it.
        const TableDef& def = *Schema::forFile(file);
        // The leading colons are needed because the local string damage hides the function of that
        // name.
        const QByteArray before = ::damage(dir, def, damage);
        if (QTest::currentTestFailed())
            return;
        const QString path = QDir(dir).filePath(file);
        const QFileInfo was(path);
        // Listed after the damage and before any opening, so a journal or log file left beside the
        // table shows up as a difference.
        const QStringList filesBefore
            = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        {
            // The block closes and destroys the tables before the folder is listed again, so files
            // that exist only while the other tables are open do not count.
            Tables tables(dir);
            const QList<TableFailure> failures = tables.openEach();
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures[0].fileName, file);
            QVERIFY2(failures[0].reason.contains(said), qPrintable(failures[0].reason));
            const QString notice = tables.startupNotice(failures);
            QVERIFY2(notice.contains(QStringLiteral("Таблица %1 не открывается").arg(file)),
                qPrintable(notice));
            QCOMPARE(notice.count(file), 1);
            // The comparison works both ways: the damaged table must be closed and the other six
            // open.
            for (Table* t : {&tables.TableCar, &tables.TableInj, &tables.TableComment,
                     &tables.TableEt, &tables.TableKl, &tables.TableOrvex, &tables.TableNorms})
                QCOMPARE(t->isActive(), t->tableName() != file);
            // Opening the refused table on its own says the same, in Russian.
            Table* refused = nullptr;
            for (Table* t : {&tables.TableCar, &tables.TableInj, &tables.TableComment,
                     &tables.TableEt, &tables.TableKl, &tables.TableOrvex, &tables.TableNorms})
                if (t->tableName() == file)
                    refused = t;
            try {
                refused->Open();
                // QFAIL records the failure and returns from the test; it throws nothing, so the
                // catch below does not swallow it.
                QFAIL("a refused table opened");
            } catch (const TableError& e) {
                QVERIFY2(e.message().contains(said), qPrintable(e.message()));
            }
            // Using it says plainly that it is not open.
            try {
                refused->recordCount();
                QFAIL("a closed table counted its records");
            } catch (const TableError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Таблица %1 не открыта").arg(file)),
                    qPrintable(e.message()));
            }
            tables.closeAtFormClose();
            tables.TableComment.Close();
        }

        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
        const QFileInfo now(path);
        QCOMPARE(now.isDir(), was.isDir());
        QCOMPARE(now.isFile(), was.isFile());
        // Only a regular file has bytes to compare; for a directory or FIFO the kind checks above
        // have to do.
        if (was.isFile()) {
            QCOMPARE(now.lastModified(), was.lastModified());
            const QByteArray after = contents(path);
            QCOMPARE(after.size(), before.size());
            // The size is compared first for a readable message; QVERIFY then keeps whole files
            // out of the test output.
            QVERIFY(after == before);
        }
    }

    // A lookup value another writer stored since the list was read is taken as it is: no
    // "UNIQUE constraint failed", one row, and the cursor knows it.
    void keyStoredByAnotherWriterMeanwhile()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("base");
        createBase(dir);
        Tables tables(dir);
        tables.openAll();
        Table& cars = tables.TableCar;
        QVERIFY(cars.InsertKey(QStringLiteral("Лада Веста")));
        {
            // Writes over a connection of its own, so the open cursor in cars gets no word of the
            // new row.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
            other.setDatabaseName(QDir(dir).filePath("ot_car.DB"));
            QVERIFY(other.open());
            QSqlQuery q(other);
            q.prepare(QStringLiteral("INSERT INTO ot_car (Car) VALUES (?)"));
            q.addBindValue(QStringLiteral("Audi A4"));
            QVERIFY(q.exec());
            other.close();
        }
        QSqlDatabase::removeDatabase("other");
        QCOMPARE(cars.recordCount(), 1);
        QVERIFY(!cars.FindKey(QStringLiteral("Audi A4"))); // not in this cursor yet
        // False means that no row was added by this call, yet the cursor picks up the other
        // writer's row: the count goes from 1 to 2 and the cursor stands on it.
        QVERIFY(!cars.InsertKey(QStringLiteral("Audi A4"))); // stored by the other, no error
        QCOMPARE(cars.recordCount(), 2);
        QCOMPARE(cars.FieldByName("Car").AsString(), QStringLiteral("Audi A4"));
        QVERIFY(cars.FindKey(QStringLiteral("Audi A4")));
        QVERIFY(cars.InsertKey(QStringLiteral("BMW X5")));
        QCOMPARE(cars.recordCount(), 3);
        // Repeating a key that this cursor stored itself also gives false and leaves the count at
        // 3.
        QVERIFY(!cars.InsertKey(QStringLiteral("BMW X5")));
        QCOMPARE(cars.recordCount(), 3);
    }
};

QTEST_GUILESS_MAIN(RefusedFilesTest)
#include "tst_refused_files.moc"
