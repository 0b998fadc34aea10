#include "BaseCopy.h"
#include "BlobStream.h"
#include "CreateBase.h"
#include "Field.h"
#include "StoreFixture.h"
#include "TableError.h"

#include <QDir>
#include <QProcess>
#include <QSqlRecord>
#include <QTest>

using orvex::Table;

// A whole base copied between a folder and a server and back comes out as it went in, value
// for value, row for row; a destination with records is refused; a failure part-way leaves the
// destination as it was.
class TstBaseCopy : public QObject
{
    Q_OBJECT

    // Every row of every table of a folder base, with its row id, as text: two equal dumps are
    // two equal bases.
    static QStringList dump(const QString& folder)
    {
        QStringList lines;
        for (const orvex::TableDef& def : orvex::Schema::tables()) {
            const QString name = QStringLiteral("dump-") + def.sqlName;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(QDir(folder).filePath(def.fileName));
                if (!db.open()) {
                    lines << "cannot open " + def.fileName;
                    continue;
                }
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(def.sqlName));
                while (q.next()) {
                    QString line = def.sqlName;
                    for (int i = 0; i < q.record().count(); ++i) {
                        const QVariant v = q.value(i);
                        line += QLatin1Char('|')
                            + (v.isNull() ? QStringLiteral("NULL")
                                    : v.typeId() == QMetaType::QByteArray
                                    ? QString::fromLatin1(v.toByteArray().toHex())
                                    : v.typeId() == QMetaType::Double
                                    ? QString::number(v.toDouble(), 'g', 17)
                                    : v.toString());
                    }
                    lines << line;
                }
            }
            QSqlDatabase::removeDatabase(name);
        }
        return lines;
    }

    static void fill(StoreFixture& f)
    {
        auto clients = f.open("ot_klient.DB");
        for (int i = 0; i < 3; ++i) {
            clients->Insert();
            clients->FieldByName("NrAvto").setAsString(QStringLiteral("А%1ВС").arg(i));
            clients->FieldByName("Comment").setAsString("ёлка, «кавычки» и 'апостроф'\nстрока");
            clients->FieldByName("Date").setAsDateTime(
                QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
            clients->FieldByName("Rx1").setAsFloat(0.1 + 0.2 * i);
            clients->FieldByName("PhA_1").setAsInteger(-7 + i);
            QByteArray curve;
            for (int b = 0; b < 800; ++b)
                curve.append(char((b * 37 + i) & 0xff));
            clients->FieldByName("DataTx1_X").setAsBytes(curve);
            clients->FieldByName("DataCl6_Y").setAsBytes(QByteArray(""));
            clients->Post();
        }
        clients->First();
        clients->Delete(); // a gap in the ids, which the copy keeps
        auto etalons = f.open("ot_etalon.db");
        etalons->Insert();
        etalons->FieldByName("Injector").setAsString("Bosch 0280");
        etalons->FieldByName("Photo").setAsBytes(QByteArray("\xff\xd8\x00\x01jpeg", 8));
        etalons->FieldByName("TmGB").setAsFloat(std::numeric_limits<double>::denorm_min());
        etalons->Post();
        for (const char* car : {"Лада", "Audi", "ёж"})
            f.open("ot_car.DB")->InsertKey(QString::fromUtf8(car));
        auto settings = f.open("ot_orvex.DB");
        settings->Edit();
        settings->FieldByName("Privat").setAsString("СТО «Форсунка», тел. 123");
        settings->FieldByName("PosKl").setAsInteger(2);
        settings->Post();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testEngine() == TestEngine::Server, "runs with ORVEX_TEST_ENGINE=server");
        REQUIRE_TEST_ENGINE();
    }

    void folderToServerAndBackIsTheSameBase()
    {
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        ServerScratch server;
        QStringList done;
        orvex::BaseCopyProgress progress;
        progress.tableDone = [&](const QString& table, int rows) {
            done << QStringLiteral("%1 %2").arg(table).arg(rows);
        };
        orvex::copyBase(source.dir, server.uri, progress);
        QCOMPARE(done,
            (QStringList {"ot_klient.DB 2", "ot_car.DB 3", "ot_inj.DB 0", "ot_comment.DB 0",
                "ot_etalon.db 1", "ot_orvex.DB 1"}));
        {
            // The server base is a base like any other: same order, same values.
            orvex::Session s(QStringLiteral("look"));
            s.open();
            Table clients(s);
            clients.setDatabaseName(server.uri);
            clients.setTableName("ot_klient.DB");
            clients.Open();
            QCOMPARE(clients.recordCount(), 2);
            QCOMPARE(clients.FieldByName("NrAvto").AsString(), "А1ВС");
            clients.Next();
            QCOMPARE(clients.FieldByName("Rx1").AsFloat(), 0.1 + 0.2 * 2);
            // New records number on after the copied ones.
            clients.Insert();
            clients.FieldByName("NrAvto").setAsString("new");
            clients.Post();
            QCOMPARE(clients.recNo(), 3);
            clients.Delete();
        }
        const QString back = source.tmp.filePath("back");
        orvex::copyBase(server.uri, back);
        const QStringList before = dump(source.dir), after = dump(back);
        for (int i = 0; i < std::min(before.size(), after.size()); ++i)
            QCOMPARE(after[i].split(u'|'), before[i].split(u'|'));
        QCOMPARE(after, before);
        QVERIFY(dump(back).size() > 6);
    }

    void aDestinationWithRecordsIsRefused_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::newRow("server") << true;
        QTest::newRow("folder") << false;
    }
    void aDestinationWithRecordsIsRefused()
    {
        QFETCH(bool, toServer);
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        StoreFixture target({}, toServer ? TestEngine::Server : TestEngine::Folder);
        target.open("ot_car.DB")->InsertKey("Волга");
        QVERIFY_THROWS_EXCEPTION(orvex::CopyRefused, orvex::copyBase(source.dir, target.dir));
        QCOMPARE(target.storedRows("ot_car.DB"), 1);
        QCOMPARE(target.storedRows("ot_klient.DB"), 0);
        // Nor into itself.
        QVERIFY_THROWS_EXCEPTION(orvex::CopyRefused, orvex::copyBase(source.dir, source.dir));
    }

    // A value the server will not take (a word in a number field of a foreign file) stops the
    // copy: what it made is removed, an existing empty base keeps no row of it.
    void aFailurePartWayLeavesTheDestinationAsItWas_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new tables") << false;
        QTest::newRow("an empty base") << true;
    }
    void aFailurePartWayLeavesTheDestinationAsItWas()
    {
        QFETCH(bool, existing);
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        QVERIFY(source.withConnection("ot_etalon.db", [](QSqlDatabase& db) {
            QVERIFY(QSqlQuery(db).exec("UPDATE ot_etalon SET Rx = 'ом'"));
        }));
        StoreFixture target({}, TestEngine::Server);
        if (!existing)
            orvex::dropServerBase(target.dir);
        try {
            orvex::copyBase(source.dir, target.dir);
            QFAIL("copied a value the server cannot hold");
        } catch (const orvex::CopyRefused& e) {
            QFAIL(qPrintable("refused: " + e.message()));
        } catch (const orvex::TableError& e) {
            QVERIFY2(e.message().contains("ot_etalon"), qPrintable(e.message()));
        }
        if (existing) {
            QCOMPARE(target.storedRows("ot_klient.DB"), 0);
            QCOMPARE(target.storedRows("ot_car.DB"), 0);
            QCOMPARE(target.storedRows("ot_orvex.DB"), 1);
        } else {
            QCOMPARE(target.storedRows("ot_klient.DB"), -1);
        }
    }

    void theToolSaysWhatItDid_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("help") << "help" << 0 << "Использование: orvex-base-copy";
        QTest::newRow("copied") << "copy" << 0 << "скопирована база";
        QTest::newRow("no arguments") << "none" << 2 << "Использование";
        QTest::newRow("no base there") << "nobase" << 2 << "нет базы";
        QTest::newRow("holds records") << "twice" << 2 << "уже есть записи";
    }
    void theToolSaysWhatItDid()
    {
        QFETCH(QString, run);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        ServerScratch server;
        QStringList args;
        if (run == "help")
            args << "--help";
        else if (run == "copy" || run == "twice")
            args << source.dir << server.uri;
        else if (run == "nobase")
            args << source.tmp.filePath("nothing") << server.uri;
        if (run == "twice")
            orvex::copyBase(source.dir, server.uri);
        QProcess p;
        p.start(QStringLiteral(ORVEX_BASE_COPY_EXE), args);
        QVERIFY(p.waitForFinished(60000));
        const QString output
            = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(output.contains(said), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TstBaseCopy)
#include "tst_base_copy.moc"
