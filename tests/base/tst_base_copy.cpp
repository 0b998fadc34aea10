#include "StoreFixture.h"
#include "base/BaseLock.h"
#include "base/BaseTransfer.h"
#include "base/CreateBase.h"
#include "store/BaseLocation.h"
#include "store/Field.h"
#include "store/ServerSchema.h"
#include "store/TableError.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTest>

#include <cstring>
#include <limits>

using orvex::Table;

namespace {

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A stored value as text that two equal values, and only they, share: doubles by their bits,
// BLOBs by their bytes, an empty BLOB apart from none.
QString shown(const QVariant& v, bool null)
{
    if (null)
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("x'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()));
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return QStringLiteral("d%1").arg(bits, 16, 16, QLatin1Char('0'));
    }
    return QStringLiteral("'%1'").arg(v.toString());
}

} // namespace

// A whole base copied between folders and servers comes out as it went in, value for value, row
// for row, in every table; a destination with records, a base a terminal holds, a server that
// will not have us are refused before anything is written; a failure part-way leaves the
// destination as it was.
class TstBaseCopy : public QObject
{
    Q_OBJECT

    // Every row of every table of a base (a folder or a server), in id order, with its id and
    // every field: two equal dumps are two equal bases.
    static QStringList dump(const QString& base)
    {
        const bool server = orvex::BaseLocation::isServer(base);
        QStringList lines;
        for (const orvex::TableDef& def : orvex::Schema::tables()) {
            const QString name = QStringLiteral("dump-") + QUuid::createUuid().toString();
            {
                QSqlDatabase db;
                if (server) {
                    if (!orvex::openServerConnection(name, base).isEmpty())
                        lines << "cannot connect";
                    db = QSqlDatabase::database(name, false);
                } else {
                    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                    db.setDatabaseName(QDir(base).filePath(def.fileName));
                    if (!db.open())
                        lines << "cannot open " + def.fileName;
                }
                const QString id = server
                    ? orvex::Schema::quoted(orvex::ServerSchema::idColumn(def))
                    : QStringLiteral("rowid");
                QStringList columns {id, id + " IS NULL"};
                for (const orvex::FieldDef& f : def.fields) {
                    columns << orvex::Schema::quoted(f.name);
                    columns << orvex::Schema::quoted(f.name) + " IS NULL";
                }
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                .arg(columns.join(u','), def.sqlName, id)))
                    lines << "cannot read " + def.fileName + ": " + q.lastError().text();
                while (q.next()) {
                    QString line = def.sqlName;
                    for (int i = 0; i < columns.size(); i += 2)
                        line += QLatin1Char('|') + shown(q.value(i), q.value(i + 1).toBool());
                    lines << line;
                }
            }
            QSqlDatabase::removeDatabase(name);
        }
        return lines;
    }

    static QByteArray doubles(std::initializer_list<double> values)
    {
        QByteArray bytes;
        for (double v : values)
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        return bytes;
    }

    // A small base with what a workshop's holds: curves, a photo, Cyrillic texts, memo line
    // breaks, fields never set, doubles that print badly, gaps in the ids.
    static void fill(StoreFixture& f)
    {
        auto clients = f.open("ot_klient.DB");
        for (int i = 0; i < 4; ++i) {
            clients->Insert();
            clients->FieldByName("NrAvto").setAsString(QStringLiteral("А%1ВС 77").arg(i));
            clients->FieldByName("Car").setAsString("Лада Веста");
            clients->FieldByName("Comment").setAsString(
                "ёлка, «кавычки» и 'апостроф'\r\nвторая строка\nтретья; -- \\ %");
            clients->FieldByName("Date").setAsDateTime(
                QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5 + i)));
            clients->FieldByName("Rx1").setAsFloat(0.1 + 0.2 * i); // i = 1: 0.30000000000000004
            clients->FieldByName("Rx2").setAsFloat(std::numeric_limits<double>::denorm_min());
            clients->FieldByName("Rx3").setAsFloat(std::numeric_limits<double>::infinity());
            clients->FieldByName("Rx4").setAsFloat(-std::numeric_limits<double>::max());
            clients->FieldByName("TmGB").setAsFloat(1.0 / 3.0);
            clients->FieldByName("PhA_1").setAsInteger(-7 + i);
            clients->FieldByName("PhB_6").setAsInteger(std::numeric_limits<qint32>::max());
            QByteArray x, y;
            for (int p = 0; p < 2000; ++p) {
                x += doubles({p * 0.1});
                y += doubles({std::sin(p * 0.01 + i) * 1e-3});
            }
            clients->FieldByName("DataGb1_X").setAsBytes(x);
            clients->FieldByName("DataGb1_Y").setAsBytes(y);
            QByteArray bytes;
            for (int b = 0; b < 800; ++b)
                bytes.append(char((b * 37 + i) & 0xff)); // every byte value, zero included
            clients->FieldByName("DataTx1_X").setAsBytes(bytes);
            clients->FieldByName("DataCl6_Y").setAsBytes(QByteArray(""));
            clients->FieldByName("InjType").setAsInteger(2);
            clients->FieldByName("EtalonNr").setAsInteger(3);
            clients->FieldByName("Leak_2").setAsInteger(2);
            clients->FieldByName("Spray_6").setAsInteger(1);
            clients->Post();
        }
        clients->First();
        clients->Delete(); // a gap in the ids, which the copy keeps
        auto etalons = f.open("ot_etalon.db");
        for (int i = 0; i < 3; ++i) {
            etalons->Insert();
            etalons->FieldByName("Injector").setAsString(QStringLiteral("Bosch 0280 №%1").arg(i));
            etalons->FieldByName("Photo").setAsBytes(QByteArray("\xff\xd8\x00\x01jpeg\0", 9));
            etalons->FieldByName("TmGB").setAsFloat(0.1 + 0.2);
            etalons->FieldByName("InjType").setAsInteger(i);
            etalons->FieldByName("FlowNom").setAsFloat(120.5 + i);
            etalons->FieldByName("NormsOwn").setAsString("RxLow=11.5\nFlowBalanceWarn=4");
            etalons->Post();
        }
        etalons->setRecNo(2);
        etalons->Delete(); // etalon numbers 1 and 3 remain
        for (const char* car : {"Лада", "Audi", "ёж", "Ёрш"})
            f.open("ot_car.DB")->InsertKey(QString::fromUtf8(car));
        f.open("ot_inj.DB")->InsertKey("Siemens Deka");
        f.open("ot_comment.DB")->InsertKey("промыть");
        auto settings = f.open("ot_orvex.DB");
        settings->Edit();
        settings->FieldByName("Privat").setAsString("СТО «Форсунка»\nтел. 123");
        settings->FieldByName("PosKl").setAsInteger(2);
        settings->FieldByName("PosEt").setAsInteger(2);
        settings->FieldByName("Color3").setAsInteger(4242);
        settings->FieldByName("FlowUnit").setAsString("см³");
        settings->Post();
        // The workshop's norms, one row deleted: a gap in their ids too.
        auto norms = f.open("ot_norms.DB");
        for (int i = 0; i < 3; ++i) {
            norms->Insert();
            norms->FieldByName("InjType").setAsInteger(1 + i);
            norms->FieldByName("Norm").setAsString(QStringLiteral("Norm%1").arg(i));
            norms->FieldByName("Value").setAsFloat(0.1 + 0.2 * i);
            norms->Post();
        }
        norms->setRecNo(2);
        norms->Delete();
    }

    // A new server base, its schema dropped at the end.
    struct Server
    {
        std::unique_ptr<ServerScratch> scratch = std::make_unique<ServerScratch>();
        QString uri() const { return scratch->uri; }
    };

    static QString asRole(QString uri, const QString& role)
    {
        return uri.replace(QStringLiteral("user=orvex"), QStringLiteral("user=") + role);
    }

    static int copyTool(const QStringList& args, QString* output)
    {
        QProcess p;
        p.start(QStringLiteral(ORVEX_BASE_COPY_EXE), args);
        if (!p.waitForFinished(60000))
            return -1;
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testEngine() == TestEngine::Server, "runs with ORVEX_TEST_ENGINE=server");
        REQUIRE_TEST_ENGINE();
    }

    // The copy goes through each place of `via` in turn ("server": a new server base, "folder":
    // a new folder), and every stop holds exactly the source's rows, ids and values.
    void copiesComeOutAsTheyWentIn_data()
    {
        QTest::addColumn<QStringList>("via");
        QTest::newRow("folder, server, folder") << QStringList {"server", "folder"};
        QTest::newRow("folder, server, server, folder")
            << QStringList {"server", "server", "folder"};
        QTest::newRow("folder, folder") << QStringList {"folder"};
    }
    void copiesComeOutAsTheyWentIn()
    {
        QFETCH(QStringList, via);
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        const QStringList original = dump(source.dir);
        QCOMPARE(original.size(), 3 + 2 + 4 + 1 + 1 + 1 + 2);
        std::vector<Server> servers;
        QString from = source.dir;
        for (int stop = 0; stop < via.size(); ++stop) {
            QString to;
            if (via[stop] == "server") {
                servers.emplace_back();
                to = servers.back().uri();
            } else {
                to = source.tmp.filePath(QStringLiteral("copy%1").arg(stop));
            }
            QStringList done;
            orvex::BaseTransferProgress progress;
            progress.tableDone = [&](const QString& table, int rows) {
                done << QStringLiteral("%1 %2").arg(table).arg(rows);
            };
            orvex::transferBase(from, to, progress);
            QCOMPARE(done,
                (QStringList {"ot_klient.DB 3", "ot_car.DB 4", "ot_inj.DB 1", "ot_comment.DB 1",
                    "ot_etalon.db 2", "ot_orvex.DB 1", "ot_norms.DB 2"}));
            const QStringList copy = dump(to);
            for (int i = 0; i < std::min(copy.size(), original.size()); ++i)
                QCOMPARE(copy[i].split(u'|'), original[i].split(u'|'));
            QCOMPARE(copy, original);
            from = to;
        }
        // A new folder is in place whole: no hidden folder of the copy is left beside it.
        for (const QString& name : entries(source.tmp.path()))
            QVERIFY2(!name.startsWith(u'.'), qPrintable(name));
    }

    // Another station (or a terminal on the folder) writes while the copy runs: the copy shows
    // the base as it was when it began, not the clients of one moment and the lists of another.
    void aCopyIsOfOneMoment_data()
    {
        QTest::addColumn<bool>("fromServer");
        QTest::newRow("from a folder") << false;
        QTest::newRow("from a server") << true;
    }
    void aCopyIsOfOneMoment()
    {
        QFETCH(bool, fromServer);
        StoreFixture folder({}, TestEngine::Folder);
        fill(folder);
        Server sourceServer, target;
        QString from = folder.dir;
        if (fromServer) {
            from = sourceServer.uri();
            orvex::transferBase(folder.dir, from);
        }
        const QStringList before = dump(from);
        orvex::Session other(QStringLiteral("other-station"));
        other.open();
        orvex::BaseTransferProgress progress;
        int writes = 0;
        progress.tableDone = [&](const QString& table, int) {
            if (table != "ot_klient.DB")
                return;
            folder.openIn(other, "ot_car.DB", from)->InsertKey("Москвич");
            auto etalons = folder.openIn(other, "ot_etalon.db", from);
            etalons->Delete();
            auto settings = folder.openIn(other, "ot_orvex.DB", from);
            settings->Edit();
            settings->FieldByName("PosKl").setAsInteger(1);
            settings->Post();
            ++writes;
        };
        orvex::transferBase(from, target.uri(), progress);
        QCOMPARE(writes, 1);
        QVERIFY(dump(from) != before);
        QCOMPARE(dump(target.uri()), before);
    }

    // A copy on a server is a base like any other: the cursor sees the same records in the same
    // order, the remembered positions point at the same records, and new records number on.
    void theServerCopyWorksAsABase()
    {
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        Server server;
        orvex::transferBase(source.dir, server.uri());
        orvex::Session s(QStringLiteral("look"));
        s.open();
        auto clients = source.openIn(s, "ot_klient.DB", server.uri());
        QCOMPARE(clients->recordCount(), 3);
        auto settings = source.openIn(s, "ot_orvex.DB", server.uri());
        clients->setRecNo(settings->FieldByName("PosKl").AsInteger());
        QCOMPARE(clients->FieldByName("NrAvto").AsString(), "А2ВС 77");
        QCOMPARE(clients->FieldByName("Rx1").AsFloat(), 0.1 + 0.2 * 2);
        auto etalons = source.openIn(s, "ot_etalon.db", server.uri());
        etalons->setRecNo(settings->FieldByName("PosEt").AsInteger());
        QCOMPARE(etalons->FieldByName("Nr").AsInteger(), 3);
        QCOMPARE(etalons->FieldByName("Injector").AsString(), "Bosch 0280 №2");
        clients->Insert();
        clients->FieldByName("NrAvto").setAsString("new");
        clients->Post();
        QCOMPARE(clients->recNo(), 4);
        etalons->Insert();
        etalons->FieldByName("Injector").setAsString("new");
        etalons->Post();
        QCOMPARE(etalons->FieldByName("Nr").AsInteger(), 4);
        auto cars = source.openIn(s, "ot_car.DB", server.uri());
        QVERIFY(cars->InsertKey("Волга"));
        QVERIFY(!cars->InsertKey("Лада"));
    }

    // An existing base without records is filled: no tables at all (an empty folder, an empty
    // schema) or the six tables of a new base, whose colours and positions are no records and
    // make way for the source's settings row.
    void aBaseWithoutRecordsIsFilled_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<QString>("present"); // "nothing", "new base", "colours changed"
        for (bool server : {false, true})
            for (const char* present : {"nothing", "new base", "colours changed"})
                QTest::addRow("%s, %s", server ? "server" : "folder", present)
                    << server << QString::fromLatin1(present);
    }
    void aBaseWithoutRecordsIsFilled()
    {
        QFETCH(bool, toServer);
        QFETCH(QString, present);
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        StoreFixture target({}, toServer ? TestEngine::Server : TestEngine::Folder);
        if (present == "nothing") {
            if (toServer)
                orvex::dropServerBase(target.dir);
            else
                QVERIFY(QDir(target.dir).removeRecursively() && QDir().mkpath(target.dir));
        } else if (present == "colours changed") {
            auto settings = target.open("ot_orvex.DB");
            settings->Edit();
            settings->FieldByName("Color1").setAsInteger(1);
            settings->FieldByName("PosKl").setAsInteger(1);
            settings->Post();
        }
        orvex::transferBase(source.dir, target.dir);
        QCOMPARE(dump(target.dir), dump(source.dir));
    }

    // Refused, nothing written: a destination holding any record, station details included.
    void aDestinationWithRecordsIsRefused_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<QString>("table");
        for (bool server : {false, true})
            for (const char* table : {"ot_klient.DB", "ot_etalon.db", "ot_car.DB", "ot_inj.DB",
                     "ot_comment.DB", "ot_orvex.DB"})
                QTest::addRow("%s, %s", server ? "server" : "folder", table)
                    << server << QString::fromLatin1(table);
    }
    void aDestinationWithRecordsIsRefused()
    {
        QFETCH(bool, toServer);
        QFETCH(QString, table);
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        StoreFixture target({}, toServer ? TestEngine::Server : TestEngine::Folder);
        {
            auto t = target.open(table);
            if (table == "ot_orvex.DB") {
                t->Edit();
                t->FieldByName("Privat").setAsString("Автосервис у моста");
            } else if (orvex::Schema::forFile(table)->order == orvex::RecordOrder::Key) {
                t->Insert();
                t->fields(0).setAsString("Волга");
            } else {
                t->Insert();
                t->FieldByName("Injector").setAsString("Bosch");
            }
            t->Post();
        }
        const QStringList before = dump(target.dir);
        try {
            orvex::transferBase(source.dir, target.dir);
            QFAIL("copied over records");
        } catch (const orvex::CopyRefused& e) {
            QVERIFY2(e.message().contains("уже есть записи") && e.message().contains(table),
                qPrintable(e.message()));
        }
        QCOMPARE(dump(target.dir), before);
    }

    // Refused before anything is written, the destination as it was: places the copy must not
    // or cannot use.
    void refusedPlaces_data()
    {
        QTest::addColumn<QString>("from"); // S: the source folder, else as to
        QTest::addColumn<QString>("to"); // N: a new server base, F: a new folder, S: the source
        QTest::addColumn<QString>("said");
        QTest::newRow("into itself") << "S"
                                     << "S"
                                     << "сама в себя";
        QTest::newRow("the same folder by another path") << "S"
                                                         << "S/."
                                                         << "сама в себя";
        QTest::newRow("no base at the source") << "F"
                                               << "N"
                                               << "нет базы";
        QTest::newRow("a source with some tables") << "partial"
                                                   << "N"
                                                   << "нет базы";
        QTest::newRow("a destination with some tables") << "S"
                                                        << "partial"
                                                        << "часть таблиц";
        QTest::newRow("a source server that is not there") << "unreachable"
                                                           << "F"
                                                           << "сервер базы недоступен";
        QTest::newRow("a destination server that is not there") << "S"
                                                                << "unreachable"
                                                                << "сервер базы недоступен";
        QTest::newRow("a role without a password") << "S"
                                                   << "password"
                                                   << "не принял пароль";
        QTest::newRow("a role that may not make tables") << "S"
                                                         << "clerk"
                                                         << "не созданы";
        QTest::newRow("a destination folder that cannot be made") << "S"
                                                                  << "under a file"
                                                                  << "не создается";
        QTest::newRow("a source table that cannot be read") << "clerk source"
                                                            << "F"
                                                            << "не дано читать";
    }
    void refusedPlaces()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, said);
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        Server server;
        const QString newFolder = source.tmp.filePath("new");
        const QString unreachable
            = QStringLiteral("postgresql:///orvex_test?host=%1&user=orvex&connect_timeout=1")
                  .arg(source.tmp.filePath("no-server"));
        QString partial = source.tmp.filePath("partial");
        orvex::createBase(partial);
        QVERIFY(QFile::remove(QDir(partial).filePath("ot_inj.DB")));
        const auto place = [&](const QString& code) -> QString {
            if (code == "S")
                return source.dir;
            if (code == "S/.")
                return source.dir + "/.";
            if (code == "N")
                return server.uri();
            if (code == "F")
                return newFolder;
            if (code == "partial")
                return partial;
            if (code == "unreachable")
                return unreachable;
            if (code == "under a file") {
                QFile file(source.tmp.filePath("a file"));
                file.open(QIODevice::WriteOnly);
                return file.fileName() + "/base";
            }
            if (code == "password")
                return asRole(server.uri(), "orvex_pw");
            return asRole(server.uri(), "orvex_clerk");
        };
        if (from == "clerk source") {
            orvex::transferBase(source.dir, server.uri());
            QVERIFY(serverAdminExec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO orvex_clerk")
                                        .arg(server.scratch->schema)));
        }
        const QStringList sourceBefore = dump(source.dir);
        const QStringList serverBefore = dump(server.uri());
        try {
            orvex::transferBase(
                place(from == "clerk source" ? QStringLiteral("clerk") : from), place(to));
            QFAIL("copied");
        } catch (const orvex::CopyRefused& e) {
            QVERIFY2(e.message().contains(said), qPrintable(e.message()));
        }
        QCOMPARE(dump(source.dir), sourceBefore);
        QCOMPARE(dump(server.uri()), serverBefore);
        QVERIFY(!QFileInfo::exists(newFolder));
        QCOMPARE(QDir(partial).entryList({"ot_*"}).size(), 6);
        for (const QString& name : entries(source.tmp.path()))
            QVERIFY2(!name.startsWith(u'.'), qPrintable(name));
    }

    // A source folder with a table file the program refuses (a damaged file, another program's
    // table, an old Paradox file copied in): nothing is copied, and the file stays byte for byte
    // as it was, with nothing made beside it.
    void aRefusedSourceFileStaysAsItWas_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("to"); // "folder" or "server": a new one
        QTest::addColumn<QString>("said");
        for (const char* to : {"folder", "server"}) {
            QTest::addRow("random bytes, to a %s", to) << "random bytes" << to << "поврежден";
            QTest::addRow("another program's table, to a %s", to)
                << "foreign" << to << "чужое поле Fremd";
            QTest::addRow("a Paradox file, to a %s", to) << "paradox" << to << "поврежден";
        }
    }
    void aRefusedSourceFileStaysAsItWas()
    {
        QFETCH(QString, damage);
        QFETCH(QString, to);
        QFETCH(QString, said);
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        source.session.close();
        const QString path = QDir(source.dir).filePath("ot_inj.DB");
        QVERIFY(QFile::remove(path));
        if (damage == "foreign") {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "foreign");
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec("PRAGMA journal_mode=DELETE"));
                q.finish();
                QVERIFY(q.exec("CREATE TABLE ot_inj (Fremd TEXT, Other INTEGER)"));
                QVERIFY(q.exec("INSERT INTO ot_inj VALUES ('x', 1)"));
                db.close();
            }
            QSqlDatabase::removeDatabase("foreign");
        } else {
            QByteArray bytes(4096, '\0');
            if (damage == "paradox") {
                // A Paradox table's header: record size, header size, file type 0, 4 KB blocks.
                const char head[] = {0x20, 0x00, 0x00, 0x08, 0x00, 0x04};
                bytes.replace(0, qsizetype(sizeof head), QByteArray(head, sizeof head));
            } else {
                for (int i = 0; i < bytes.size(); ++i)
                    bytes[i] = char((i * 131 + 17) & 0xff);
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        const QStringList filesBefore = entries(source.dir);
        Server server;
        const QString newFolder = source.tmp.filePath("new");
        const QString destination = to == "server" ? server.uri() : newFolder;
        const QStringList serverBefore = dump(server.uri());
        try {
            orvex::transferBase(source.dir, destination);
            QFAIL("copied");
        } catch (const orvex::CopyRefused& e) {
            QVERIFY2(e.message().contains(said), qPrintable(e.message()));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Only the base's lock, which any terminal or copy on the folder leaves.
        QStringList filesAfter = entries(source.dir);
        filesAfter.removeOne(QFileInfo(orvex::BaseLock::lockPath(source.dir)).fileName());
        QCOMPARE(filesAfter, filesBefore);
        QVERIFY(!QFileInfo::exists(newFolder));
        QCOMPARE(dump(server.uri()), serverBefore);
        for (const QString& name : entries(source.tmp.path()))
            QVERIFY2(!name.startsWith(u'.'), qPrintable(name));
    }

    // A failure part-way: a value the server will not take (a word in a number field of a
    // damaged file), a server table that refuses an insert, a server table that fails to be
    // read. What the copy made is gone, an existing base keeps no row of it.
    void aFailurePartWayLeavesTheDestinationAsItWas_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("target"); // "new" or "empty base"
        QTest::addColumn<bool>("toServer");
        QTest::newRow("a word in a number, new tables") << "word"
                                                        << "new" << true;
        QTest::newRow("a word in a number, an empty base") << "word"
                                                           << "empty base" << true;
        QTest::newRow("an insert refused, an empty base") << "trigger"
                                                          << "empty base" << true;
        QTest::newRow("a read failing, a new folder") << "read"
                                                      << "new" << false;
        QTest::newRow("a read failing, an empty folder base") << "read"
                                                              << "empty base" << false;
        QTest::newRow("a read failing, new tables") << "read"
                                                    << "new" << true;
    }
    void aFailurePartWayLeavesTheDestinationAsItWas()
    {
        QFETCH(QString, fault);
        QFETCH(QString, target);
        QFETCH(bool, toServer);
        StoreFixture folder({}, TestEngine::Folder);
        fill(folder);
        QString from = folder.dir;
        Server sourceServer;
        if (fault == "word") {
            QVERIFY(folder.withConnection("ot_etalon.db", [](QSqlDatabase& db) {
                QVERIFY(QSqlQuery(db).exec("UPDATE ot_etalon SET Rx = 'ом' WHERE Nr = 3"));
            }));
        } else if (fault == "read") {
            // The etalons on the server behind a view that fails at the second row when the rows
            // are read (not when they are counted or their ids' range is looked at, as the copy
            // does first), as a failing disk of the server would.
            orvex::transferBase(folder.dir, sourceServer.uri());
            const QString s = sourceServer.scratch->schema;
            QStringList columns;
            for (const orvex::FieldDef& f : orvex::Schema::forFile("ot_etalon.db")->fields)
                columns << (f.name == "Rx"
                        ? QStringLiteral("CASE WHEN \"Nr\" > 1 AND current_query() "
                                         "NOT LIKE '%count(%' AND current_query() NOT LIKE "
                                         "'%min(%' THEN %1.boom() "
                                         "ELSE \"Rx\" END AS \"Rx\"")
                              .arg(s)
                        : orvex::Schema::quoted(f.name));
            QVERIFY(serverAdminExec(
                QStringLiteral("ALTER TABLE %1.ot_etalon RENAME TO ot_etalon_data").arg(s)));
            QVERIFY(serverAdminExec(
                QStringLiteral("CREATE FUNCTION %1.boom() RETURNS double precision LANGUAGE "
                               "plpgsql AS $$ BEGIN RAISE EXCEPTION 'read error'; END $$")
                    .arg(s)));
            QVERIFY(serverAdminExec(QStringLiteral("CREATE VIEW %1.ot_etalon AS SELECT %2, "
                                                   "\"RowVer\" FROM %1.ot_etalon_data")
                                        .arg(s, columns.join(u','))));
            from = sourceServer.uri();
        }
        StoreFixture destination({}, toServer ? TestEngine::Server : TestEngine::Folder);
        QString to = destination.dir;
        if (target == "new") {
            if (toServer)
                orvex::dropServerBase(to);
            else
                to = destination.tmp.filePath("new");
        }
        if (fault == "trigger") {
            const QString s = destination.scratch->schema;
            QVERIFY(serverAdminExec(
                QStringLiteral("CREATE FUNCTION %1.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'no more etalons'; END $$")
                    .arg(s)));
            QVERIFY(serverAdminExec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON "
                                                   "%1.ot_etalon FOR EACH ROW EXECUTE FUNCTION "
                                                   "%1.refuse()")
                                        .arg(s)));
        }
        const QStringList before = target == "new" ? QStringList() : dump(to);
        QStringList done;
        orvex::BaseTransferProgress progress;
        progress.tableDone = [&](const QString& table, int) { done << table; };
        try {
            orvex::transferBase(from, to, progress);
            QFAIL("copied what cannot be copied");
        } catch (const orvex::CopyRefused& e) {
            QFAIL(qPrintable("refused: " + e.message()));
        } catch (const orvex::TableError& e) {
            QVERIFY2(e.message().contains("ot_etalon"), qPrintable(e.message()));
        }
        // Part-way indeed: the clients and the lookup lists were written first.
        QCOMPARE(done.size(), 4);
        if (target == "empty base") {
            QCOMPARE(dump(to), before);
        } else if (toServer) {
            for (const orvex::TableDef& def : orvex::Schema::tables())
                QCOMPARE(destination.storedRows(def.fileName), -1);
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-admin"), false));
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON "
                                          "n.oid = p.pronamespace WHERE n.nspname = '%1'")
                               .arg(destination.scratch->schema)));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        } else {
            QVERIFY(!QFileInfo::exists(to));
            QCOMPARE(entries(destination.tmp.path()), QStringList {"base"});
        }
    }

    // Ids of any 64-bit value, below -2^31 and above 2^31 as well, cross as they are, by the
    // program, which counts every row; a server's etalon number (32 bits there) out of its range
    // is refused before anything is written.
    void everyIdIsCopied_data()
    {
        QTest::addColumn<QString>("from"); // "folder", or "server": a copy of that folder
        QTest::addColumn<QString>("to");
        QTest::addColumn<qint64>("etalonNr"); // the number of a second etalon
        QTest::addColumn<int>("exitCode");
        const qint64 big = qint64(1) << 31;
        QTest::newRow("folder to folder") << "folder"
                                          << "folder" << -big - 1 << 0;
        QTest::newRow("folder to server") << "folder"
                                          << "server" << -big << 0;
        QTest::newRow("server to folder") << "server"
                                          << "folder" << big - 1 << 0;
        QTest::newRow("an etalon number over 32 bits to a server") << "folder"
                                                                   << "server" << big << 2;
        QTest::newRow("an etalon number under 32 bits to a server") << "folder"
                                                                    << "server" << -big - 1 << 2;
    }
    void everyIdIsCopied()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(qint64, etalonNr);
        QFETCH(int, exitCode);
        const qint64 big = qint64(1) << 31;
        // 203 clients: the lowest id there is, a hundred up to -2^31, a few about 0, and the
        // rest across 2^31; slices of them cross every one of those edges.
        QList<qint64> ids {std::numeric_limits<qint64>::min()};
        for (qint64 id = -big - 100; id <= -big; ++id)
            ids << id;
        for (qint64 id = -5; id <= 5; ++id)
            ids << id;
        for (qint64 id = big - 45; id < big + 45; ++id)
            ids << id;
        QCOMPARE(ids.size(), 203);
        StoreFixture source({}, TestEngine::Folder);
        QVERIFY(source.withConnection("ot_klient.DB", [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            QVERIFY(db.transaction());
            QVERIFY(q.prepare("INSERT INTO ot_klient (rowid, NrAvto, PhA_1) VALUES (?, ?, ?)"));
            for (qint64 id : ids) {
                q.addBindValue(id);
                q.addBindValue(QStringLiteral("А%1").arg(id));
                q.addBindValue(int(id % 1000));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            QVERIFY(db.commit());
        }));
        QVERIFY(source.withConnection("ot_etalon.db", [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            for (qint64 nr : {qint64(7), etalonNr}) {
                QVERIFY(q.prepare("INSERT INTO ot_etalon (Nr, Injector) VALUES (?, ?)"));
                q.addBindValue(nr);
                q.addBindValue(QStringLiteral("Эталон %1").arg(nr));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }));
        std::vector<Server> servers;
        const auto place = [&](const QString& kind, const QString& name) {
            if (kind == "folder")
                return source.tmp.filePath(name);
            servers.emplace_back();
            return servers.back().uri();
        };
        QString origin = source.dir;
        if (from == "server") {
            origin = place(from, {});
            orvex::transferBase(source.dir, origin);
        }
        const QString target = place(to, QStringLiteral("copy"));
        QString output;
        QCOMPARE(copyTool({origin, target}, &output), exitCode);
        if (exitCode != 0) {
            QVERIFY2(output.contains("номера записей"), qPrintable(output));
            // Refused before anything was written: no table on the server.
            QCOMPARE(dump(target).filter("cannot read").size(), 7);
            return;
        }
        QVERIFY2(output.contains("ot_klient.DB: записей 203"), qPrintable(output));
        QVERIFY2(output.contains("ot_etalon.db: записей 2"), qPrintable(output));
        const QStringList copy = dump(target);
        QCOMPARE(copy, dump(source.dir));
        QCOMPARE(
            copy.filter(QRegularExpression("^ot_klient\\|'-9223372036854775808'\\|")).size(), 1);
    }

    // The program: its exit codes and words, Russian first; a password it is given never
    // appears; a folder a running terminal holds is refused.
    void theToolSaysWhatItDid_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("help") << "help" << 0 << "Использование: orvex-base-copy";
        QTest::newRow("copied") << "copy" << 0 << "ot_klient.DB: записей 3";
        QTest::newRow("copied, a password given") << "password" << 0 << "скопирована база";
        QTest::newRow("no arguments") << "none" << 2 << "Использование";
        QTest::newRow("one argument") << "one" << 2 << "Использование";
        QTest::newRow("three arguments") << "three" << 2 << "Использование";
        QTest::newRow("an option") << "option" << 2 << "Использование";
        QTest::newRow("no base there") << "nobase" << 2 << "нет базы";
        QTest::newRow("holds records") << "twice" << 2 << "уже есть записи";
        QTest::newRow("a source in use") << "source held" << 2 << "работающем терминале";
        QTest::newRow("a destination in use") << "target held" << 2 << "работающем терминале";
        QTest::newRow("no server") << "unreachable" << 2 << "сервер базы недоступен";
        QTest::newRow("failed part-way") << "word" << 1 << "осталась как была";
    }
    void theToolSaysWhatItDid()
    {
        QFETCH(QString, run);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        StoreFixture source({}, TestEngine::Folder);
        fill(source);
        Server server;
        const QString secret = QStringLiteral("s3cr3t-pw");
        std::unique_ptr<orvex::BaseLock> lock;
        QStringList args {source.dir, server.uri()};
        if (run == "help")
            args = {"--help"};
        else if (run == "none")
            args = {};
        else if (run == "one")
            args = {source.dir};
        else if (run == "three")
            args << source.tmp.filePath("x");
        else if (run == "option")
            args = {"--base", source.dir};
        else if (run == "nobase")
            args[0] = source.tmp.filePath("nothing");
        else if (run == "twice")
            orvex::transferBase(source.dir, server.uri());
        else if (run == "source held")
            lock = std::make_unique<orvex::BaseLock>(source.dir);
        else if (run == "target held") {
            args = {server.uri(), source.tmp.filePath("empty")};
            orvex::transferBase(source.dir, server.uri());
            QVERIFY(QDir().mkpath(args[1]));
            lock = std::make_unique<orvex::BaseLock>(args[1]);
        } else if (run == "unreachable")
            args[1] = QStringLiteral("postgresql://orvex:%1@/orvex_test?host=%2")
                          .arg(secret, source.tmp.filePath("no-server"));
        else if (run == "password")
            args[1] = QString(server.uri())
                          .replace("postgresql:///", "postgresql://orvex:" + secret + "@/")
                          .replace("&user=orvex", "");
        else if (run == "word")
            QVERIFY(source.withConnection("ot_klient.DB", [](QSqlDatabase& db) {
                QVERIFY(QSqlQuery(db).exec("UPDATE ot_klient SET Rx2 = 'ом'"));
            }));
        if (lock)
            QCOMPARE(lock->status(), orvex::BaseLock::Status::Locked);
        QString output;
        QCOMPARE(copyTool(args, &output), exitCode);
        QVERIFY2(output.contains(said), qPrintable(output));
        QVERIFY2(!output.contains(secret), qPrintable(output));
        if (exitCode == 0 && run != "help")
            QCOMPARE(dump(args[1]), dump(args[0]));
        if (run == "target held")
            QCOMPARE(entries(args[1]), QStringList {".orvex.lock"});
    }
};

QTEST_GUILESS_MAIN(TstBaseCopy)
#include "tst_base_copy.moc"
