/*
 * Runs createBase in temporary folders and checks what is on disk afterwards, after success, after
 * a failure and after a refusal. Failures are injected through the two CreateBaseSteps callbacks:
 * afterTable gets a table's index, fill gets the folder being filled, and a TableError thrown from
 * either must come out of createBase. The expected file names come from Schema::tables(), so a
 * table added to the schema is covered without a change here. Folder listings are compared whole,
 * so a leftover file fails a test just as a missing one does.
 */
#include "base/CreateBase.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using orvex::CreateBaseSteps;
using orvex::TableError;

namespace {

// Sorted by name because entries() lists by name too; the two lists are compared element by
// element.
QStringList tableFiles()
{
    QStringList names;
    for (const orvex::TableDef& def : orvex::Schema::tables())
        names << def.fileName;
    names.sort();
    return names;
}

// Hidden entries are included so that a leftover working file or folder shows up whatever its
// name. A folder that does not exist gives an empty list, just as an empty one does.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Every table opens and is empty, but for the settings row with the base colours.
void checkBase(const QString& dir)
{
    QCOMPARE(entries(dir), tableFiles());
    orvex::Session session;
    session.open();
    for (const orvex::TableDef& def : orvex::Schema::tables()) {
        orvex::Table t(session);
        t.setDatabaseName(dir);
        t.setTableName(def.fileName);
        t.Open();
        if (def.fileName != QLatin1String("ot_orvex.DB")) {
            QCOMPARE(t.recordCount(), 0);
            continue;
        }
        QCOMPARE(t.recordCount(), 1);
        for (const char* position : {"PosKl", "PosEt", "PosQr"})
            QVERIFY(t.FieldByName(QLatin1String(position)).isNull());
        QVERIFY(t.FieldByName(QStringLiteral("Privat")).isNull());
        // In field order: Color1 is 255, Color6 is 8421504, and the last value, 0, belongs to
        // ColorEt. Because 0 is an expected value, the null check in the loop is what shows that
        // it was really stored.
        const int expected[] = {255, 32768, 16711680, 65535, 12566272, 8421504, 0};
        for (int i = 0; i < 7; ++i) {
            const QString field
                = i < 6 ? QStringLiteral("Color%1").arg(i + 1) : QStringLiteral("ColorEt");
            QVERIFY(!t.FieldByName(field).isNull());
            QCOMPARE(t.FieldByName(field).AsInteger(), expected[i]);
        }
    }
}

} // namespace

class TstCreateBase : public QObject
{
    Q_OBJECT

private slots:
    void aFailureLeavesNothingAndARetryWorks_data()
    {
        // A table's index, or the number of tables for the fill step.
        QTest::addColumn<int>("failAfter");
        QTest::addColumn<bool>("folderExists");
        // Table indexes run from 0 to fill - 1, so a failAfter equal to fill matches no table and
        // leaves the throw to the fill step.
        const int fill = int(orvex::Schema::tables().size());
        QTest::newRow("first table, new folder") << 0 << false;
        QTest::newRow("fourth table, new folder") << 3 << false;
        QTest::newRow("last table, new folder") << fill - 1 << false;
        QTest::newRow("filling, new folder") << fill << false;
        QTest::newRow("first table, empty folder") << 0 << true;
        QTest::newRow("filling, empty folder") << fill << true;
    }
    void aFailureLeavesNothingAndARetryWorks()
    {
        QFETCH(int, failAfter);
        QFETCH(bool, folderExists);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("base"));
        if (folderExists)
            QVERIFY(QDir().mkdir(dir));
        const QStringList before = entries(tmp.path());

        CreateBaseSteps steps;
        int made = 0;
        steps.afterTable = [&](int table) {
            // Counts the calls and checks their order at once: indexes must come as 0, 1, 2 with
            // none skipped or repeated.
            QCOMPARE(table, made++);
            if (table == failAfter)
                throw TableError(QStringLiteral("disk full"));
        };
        steps.fill = [&](const QString& folder) {
            // Not visible before it is complete.
            QVERIFY(!QFile::exists(QDir(dir).filePath(QStringLiteral("ot_klient.DB"))));
            QCOMPARE(entries(folder), tableFiles());
            if (failAfter == int(orvex::Schema::tables().size()))
                throw TableError(QStringLiteral("disk full"));
        };
        QVERIFY_THROWS_EXCEPTION(TableError, orvex::createBase(dir, steps));
        // A failure after index 3 means four tables were made; for the fill step the sum is one
        // too many, and min brings it back to the number of tables.
        QCOMPARE(made, std::min(failAfter + 1, int(orvex::Schema::tables().size())));
        QCOMPARE(entries(tmp.path()), before);
        // The parent's listing shows only the name "base", so an existing folder needs its own
        // check that it is empty again.
        if (folderExists)
            QCOMPARE(entries(dir), QStringList());

        // Same path and no callbacks: this succeeds only if the failed attempt left nothing that
        // blocks a new one.
        orvex::createBase(dir);
        checkBase(dir);
        QCOMPARE(entries(tmp.path()), QStringList {QStringLiteral("base")});
    }

    void theFillIsPartOfTheBase()
    {
        QTemporaryDir tmp;
        // Neither "deep" nor "base" exists yet, so createBase has to make the parent folder as
        // well.
        const QString dir = tmp.filePath(QStringLiteral("deep/base"));
        CreateBaseSteps steps;
        steps.fill = [](const QString& folder) {
            QFile extra(QDir(folder).filePath(QStringLiteral("filled")));
            QVERIFY(extra.open(QIODevice::WriteOnly));
        };
        orvex::createBase(dir, steps);
        QVERIFY(QFile::exists(QDir(dir).filePath(QStringLiteral("filled"))));
        QCOMPARE(entries(tmp.filePath(QStringLiteral("deep"))), QStringList {"base"});
    }

    // One row per table file: a single one of them, whichever it is, must be enough for a refusal.
    void aFolderWithAnyTableIsRefused_data()
    {
        QTest::addColumn<QString>("present");
        for (const QString& name : tableFiles())
            QTest::newRow(qPrintable(name)) << name;
    }
    void aFolderWithAnyTableIsRefused()
    {
        QFETCH(QString, present);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(present);
        {
            // The inner scope closes the file, so its bytes are on disk before createBase looks at
            // the folder.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        try {
            orvex::createBase(tmp.path());
            QFAIL("created over an existing table");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Table already exists")),
                qPrintable(e.message()));
        }
        // The refusal must come without side effects: no table added beside the present file, and
        // its content unchanged.
        QCOMPARE(entries(tmp.path()), QStringList {present});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep"));
    }
};

QTEST_GUILESS_MAIN(TstCreateBase)
#include "tst_create_base.moc"
