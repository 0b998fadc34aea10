#include "CreateBase.h"
#include "Field.h"
#include "ParadoxWriter.h"
#include "Session.h"
#include "SharedTestData.h"
#include "Table.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using orvex::test::ParadoxColumn;
using orvex::test::ParadoxWriter;

namespace {

// Another base with `count` etalons in `dir`; returns the path of its etalon table.
QString makeSqliteSource(const QString& dir, int count)
{
    createBase(dir);
    Session session(QStringLiteral("source"));
    session.open();
    {
        Table t(session);
        t.setDatabaseName(dir);
        t.setTableName("ot_etalon.db");
        t.Open();
        for (int i = 0; i < count; ++i) {
            t.Insert();
            t.FieldByName("Injector").setAsString(QStringLiteral("Форсунка %1").arg(i));
            t.FieldByName("Car").setAsString(QStringLiteral("Нива"));
            t.FieldByName("DataTx_X").setAsBytes(QByteArray(800, char(i)));
            t.Post();
        }
    }
    session.close();
    return dir + "/ot_etalon.db";
}

QString makeParadoxSource(const QString& dir, int count, bool damaged = false)
{
    ParadoxWriter w({{"Nr", '+', 0}, {"Injector", 'A', 40}, {"Car", 'A', 40}, {"Engine", 'A', 30},
        {"Date", '@', 0}, {"Comment", 'M', 20}, {"Lx", 'A', 20}, {"InjType", 'S', 0},
        {"Rx", 'N', 0}, {"TmGB", 'N', 0}, {"DataTx_X", 'B', 20}, {"DataTx_Y", 'B', 20},
        {"DataGb_X", 'B', 20}, {"DataGb_Y", 'B', 20}, {"Photo", 'B', 20}});
    for (int i = 0; i < count; ++i)
        w.addRecord({i + 1, QStringLiteral("Форсунка %1").arg(i), "Лада", "ВАЗ",
            QDateTime(QDate(2022, 1, 2), QTime(3, 4)), "Комментарий", "1", 1, 12.0, 0.5,
            QByteArray(5000, char(i)), QByteArray(5000, char(i + 1)), {}, {},
            QByteArray(9000, 'p')});
    QDir().mkpath(dir);
    QByteArray mb = w.mb();
    if (damaged)
        mb.chop(4096); // the last photo's block
    ParadoxWriter::save(dir + "/ot_etalon.db", w.db());
    ParadoxWriter::save(dir + "/ot_etalon.MB", mb);
    return dir + "/ot_etalon.db";
}

int recordCount(const QString& baseDir, const QString& file)
{
    Session session(QStringLiteral("check"));
    session.open();
    Table t(session);
    t.setDatabaseName(baseDir);
    t.setTableName(file);
    t.Open();
    const int count = t.recordCount();
    t.Close();
    return count;
}

} // namespace

// orvex-import-etalons as a workshop runs it once: exit codes, the count it prints, and that a
// refused file appends nothing.
class ImportToolTest : public QObject
{
    Q_OBJECT

private slots:
    void run_data()
    {
        QTest::addColumn<QString>("source"); // what the FILE argument is
        QTest::addColumn<QString>("arguments"); // B: --base DIR, F: FILE, other words as they are
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("appended");
        QTest::addColumn<QString>("said");

        QTest::newRow("another base's SQLite table") << "sqlite"
                                                     << "B F" << 0 << 3 << "";
        QTest::newRow("a Paradox etalon table") << "paradox"
                                                << "B F" << 0 << 2 << "";
        QTest::newRow("an empty table") << "empty"
                                        << "B F" << 0 << 0 << "";
        QTest::newRow("default base folder ./base") << "sqlite"
                                                    << "F" << 0 << 3 << "";
        QTest::newRow("a Paradox table of another structure")
            << "foreign"
            << "B F" << 2 << 0 << "Field 'Injector' not found";
        QTest::newRow("a damaged Paradox table") << "damaged"
                                                 << "B F" << 2 << 0 << "blob";
        QTest::newRow("no such file") << "missing"
                                      << "B F" << 2 << 0 << "does not exist";
        QTest::newRow("no FILE") << "sqlite"
                                 << "B" << 2 << 0 << "usage";
        QTest::newRow("two files") << "sqlite"
                                   << "B F F" << 2 << 0 << "usage";
        QTest::newRow("misspelt option") << "sqlite"
                                         << "--bas base F" << 2 << 0 << "usage";
    }
    void run()
    {
        QFETCH(QString, source);
        QFETCH(QString, arguments);
        QFETCH(int, exitCode);
        QFETCH(int, appended);
        QFETCH(QString, said);

        QTemporaryDir tmp;
        const QString base = tmp.path() + "/base";
        createBase(base);
        const QString from = tmp.path() + "/from";
        QString file;
        if (source == "sqlite")
            file = makeSqliteSource(from, 3);
        else if (source == "paradox")
            file = makeParadoxSource(from, 2);
        else if (source == "empty")
            file = makeParadoxSource(from, 0);
        else if (source == "damaged")
            file = makeParadoxSource(from, 2, true);
        else if (source == "foreign")
            file = orvex::test::sharedTestData(QStringLiteral("paradox/rparadox/biolife.db"));
        if (source == "foreign")
            ORVEX_REQUIRE_SHARED(file);
        else
            file = from + "/ot_etalon.db";

        QStringList args;
        for (const QString& word : arguments.split(' ')) {
            if (word == "B")
                args << "--base" << base;
            else if (word == "F")
                args << file;
            else
                args << word;
        }
        QProcess tool;
        tool.setWorkingDirectory(tmp.path());
        tool.start(QStringLiteral(ORVEX_IMPORT_TOOL_EXE), args);
        QVERIFY(tool.waitForFinished(60000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), exitCode);
        if (exitCode == 0)
            QCOMPARE(out, QStringLiteral("appended %1\n").arg(appended));
        else
            QVERIFY2(err.contains(said), qPrintable(err));
        QCOMPARE(recordCount(base, "ot_etalon.db"), appended);
        // Each new car joins its list once, as after a post in the program.
        QCOMPARE(recordCount(base, "ot_car.DB"), appended > 0 ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(ImportToolTest)

#include "tst_import_tool.moc"
