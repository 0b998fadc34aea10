#include "Unprivileged.h"
#include "WindowRig.h"
#include "base/CreateBase.h"
#include "store/Field.h"
#include "store/SqliteFileRules.h"
#include "store/TableError.h"
#include "widgets/OrvexApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::test;

// A base this user may not write, through the real main window: said once at start-up, every
// write refused with the same words, the window closes at once, nothing posted earlier is lost,
// and once the files are writable again the next start stores records: nothing SQLite left
// behind blocks it.
class ReadOnlyBaseTest : public QObject
{
    Q_OBJECT

    const QString m_unprivileged;

    static Table& byFile(Tables& tables, const QString& file)
    {
        for (Table* t : {&tables.TableCar, &tables.TableInj, &tables.TableComment, &tables.TableEt,
                 &tables.TableKl, &tables.TableOrvex}) {
            if (t->tableName() == file)
                return *t;
        }
        throw std::logic_error("no such table");
    }

    static void addClient(Table& clients, const QString& plate)
    {
        clients.Insert();
        clients.FieldByName(QStringLiteral("NrAvto")).setAsString(plate);
        clients.Post();
    }

    // A base holding three clients; after a killed run their records are still in the WAL.
    static void prepare(const QString& base, const QString& run)
    {
        QTemporaryDir source;
        const QString live = source.filePath(QStringLiteral("base"));
        createBase(live);
        const auto copy = [&] {
            QDir().mkpath(base);
            for (const QString& f : QDir(live).entryList(QDir::Files)) {
                if (run == QLatin1String("killed, index lost") && f.endsWith(QLatin1String("-shm")))
                    continue;
                QVERIFY(QFile::copy(live + u'/' + f, base + u'/' + f));
            }
        };
        WindowRig rig(live);
        rig.base.FormCreate();
        for (int i = 1; i <= 3; ++i)
            addClient(rig.tables.TableKl, QStringLiteral("K%1").arg(i));
        if (run != QLatin1String("closed")) {
            copy(); // what a kill leaves: the tables still open
            QVERIFY(QFileInfo(base + QStringLiteral("/ot_klient.DB-wal")).size() > 0);
        }
        rig.base.FormClose();
        if (run == QLatin1String("closed"))
            copy();
    }

    static void setWritable(const QString& path, bool writable)
    {
        const bool folder = QFileInfo(path).isDir();
        QFile::Permissions p = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        if (folder)
            p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if (writable)
            p |= QFile::WriteOwner;
        QVERIFY(QFile::setPermissions(path, p));
    }

public:
    explicit ReadOnlyBaseTest(QString unprivileged)
        : m_unprivileged(std::move(unprivileged))
    {
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TEMPORARY_FOLDER();
        if (!m_unprivileged.isEmpty())
            QSKIP(qPrintable(m_unprivileged));
    }

    void saidOnceAndRecoverable_data()
    {
        QTest::addColumn<QString>("run"); // how the run before ended
        QTest::addColumn<QStringList>("protect"); // made read-only in the base folder
        QTest::addColumn<QString>("said"); // in the start-up box; empty: no box at all
        QTest::addColumn<QString>("refused"); // a table whose writes must fail
        QTest::newRow("client table")
            << "closed" << QStringList {"ot_klient.DB"} << "ot_klient.DB: файл защищен от записи"
            << "ot_klient.DB";
        // SQLite creates the missing index with the table's mode: the next start must mend it.
        QTest::newRow("client table after a killed run")
            << "killed, index lost" << QStringList {"ot_klient.DB"}
            << "ot_klient.DB: файл защищен от записи"
            << "ot_klient.DB";
        QTest::newRow("settings table: closing needs no second try")
            << "closed" << QStringList {"ot_orvex.DB"} << "ot_orvex.DB: файл защищен от записи"
            << "ot_orvex.DB";
        QTest::newRow("base folder")
            << "closed" << QStringList {"."}
            << "ot_klient.DB, ot_orvex.DB, ot_norms.DB: папка защищена от записи"
            << "ot_etalon.db";
        QTest::newRow("WAL and index left read-only by an earlier start")
            << "killed" << QStringList {"ot_klient.DB-wal", "ot_klient.DB-shm"} << ""
            << "";
    }
    void saidOnceAndRecoverable()
    {
        QFETCH(QString, run);
        QFETCH(QStringList, protect);
        QFETCH(QString, said);
        QFETCH(QString, refused);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base"));
        prepare(base, run);
        if (QTest::currentTestFailed())
            return;
        for (const QString& f : protect)
            setWritable(QDir(base).filePath(f), false);

        const int boxes = said.isEmpty() ? 0 : 1;
        {
            WindowRig rig(base);
            rig.base.FormCreate();
            rig.window.show();
            QCOMPARE(rig.tables.TableKl.recordCount(), 3);
            QCOMPARE(rig.dialogs.messagesShown(), boxes);
            if (boxes) {
                const QString text = rig.dialogs.lastMessage();
                QVERIFY2(text.startsWith(SqliteFileRules::readOnlyHeading()), qPrintable(text));
                QVERIFY2(text.contains(said), qPrintable(text));
                Table& table = byFile(rig.tables, refused);
                try {
                    table.Edit();
                    QFAIL("a read-only table went into edit state");
                } catch (const TableError& e) {
                    QVERIFY2(e.message().startsWith(SqliteFileRules::readOnlyHeading()),
                        qPrintable(e.message()));
                    QVERIFY(e.message().contains(refused));
                }
                QCOMPARE(table.state(), Table::State::Browse);
            }
            QVERIFY(rig.window.close()); // at the first attempt, without another box
            QCOMPARE(rig.dialogs.messagesShown(), boxes);
        }

        // Writable again (the table files and the folder; whatever SQLite left stays as it is).
        setWritable(base, true);
        for (const QString& f : QDir(base).entryList({"*.DB", "*.db"}, QDir::Files))
            setWritable(QDir(base).filePath(f), true);
        {
            WindowRig rig(base);
            rig.base.FormCreate();
            // Writable again: nothing more to say.
            QCOMPARE(rig.dialogs.messagesShown(), 0);
            addClient(rig.tables.TableKl, QStringLiteral("K4"));
            QVERIFY(rig.window.close());
        }
        WindowRig rig(base);
        rig.base.FormCreate();
        QCOMPARE(rig.tables.TableKl.recordCount(), 4);
        QCOMPARE(rig.tables.TableOrvex.FieldByName(QStringLiteral("PosKl")).AsInteger(), 4);
        QCOMPARE(rig.dialogs.messagesShown(), 0);
    }
};

int main(int argc, char** argv)
{
    // Before Qt starts: nothing of root's stays in use.
    QString unprivileged = becomeUnprivileged();
    QApplication app(argc, argv);
    ReadOnlyBaseTest test(std::move(unprivileged));
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readonly_base.moc"
