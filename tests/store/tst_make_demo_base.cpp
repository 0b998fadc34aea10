/*
 * Runs the built make-demo-base program as a separate process in temporary folders and checks its
 * exit code, its messages and the base it leaves. Results are read back in two ways: through the
 * program's own Session and Table for counts and fields, and through plain SQLite where whole rows
 * are compared. The exit codes tested are 0 for success, 1 for a base that could not be made and 2
 * for a bad command line.
 */
#include "clients/ClientFind.h"
#include "store/Field.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The tool is built beside the tests: build/tools/make-demo-base next to build/tests/store.
QString toolPath()
{
    // Built from the test's own location, not the current folder, so the tests can be started from
    // anywhere.
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../../tools/make-demo-base/make-demo-base"));
}

// Returns the tool's exit code, or -1 if it did not start, crashed or ran over 120 seconds; the
// tests expect 0, 1 or 2, so -1 fails them all. Relative folder arguments land under cwd. err is
// filled after a normal exit and otherwise left as it was.
int run(const QString& cwd, const QStringList& args, QByteArray* err = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(toolPath(), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitCode();
}

// Opens a session and a table for this one count and lets both go on return, so nothing here stays
// open when the tool is run again.
int records(const QString& dir, const QString& file)
{
    orvex::Session session;
    session.open();
    orvex::Table t(session);
    t.setDatabaseName(dir);
    t.setTableName(file);
    t.Open();
    return t.recordCount();
}

// A new base's one settings row holds the base colours: no curve starts black but the etalon.
void checkSettings(const QString& dir)
{
    orvex::Session session;
    session.open();
    orvex::Table t(session);
    t.setDatabaseName(dir);
    t.setTableName(QStringLiteral("ot_orvex.DB"));
    t.Open();
    QCOMPARE(t.recordCount(), 1);
    QVERIFY(t.FieldByName(QStringLiteral("PosKl")).isNull());
    QList<int> colours;
    for (const char* field :
        {"Color1", "Color2", "Color3", "Color4", "Color5", "Color6", "ColorEt"})
        colours << t.FieldByName(QLatin1String(field)).AsInteger();
    // The order follows the field names above: 255 belongs to Color1 and the closing 0 to ColorEt.
    QCOMPARE(colours, (QList<int> {255, 32768, 16711680, 65535, 12566272, 8421504, 0}));
}

// The last clients (up to three) are dated today, so the flow grid and the graphs are editable
// at once; every client has its twelve flows.
void checkTodaysFlows(const QString& dir, int clients)
{
    orvex::Session session;
    session.open();
    orvex::Table t(session);
    t.setDatabaseName(dir);
    t.setTableName(QStringLiteral("ot_klient.DB"));
    t.Open();
    int today = 0;
    for (int r = 1; r <= t.recordCount(); ++r) {
        t.setRecNo(r);
        const bool isToday
            = t.FieldByName(QStringLiteral("Date")).AsDateTime().date() == QDate::currentDate();
        // Today's are the last ones.
        QCOMPARE(isToday, r > clients - std::min(clients, 3));
        today += isToday;
        for (const char* group : {"PhA_", "PhB_"})
            for (int k = 1; k <= 6; ++k) {
                // The two groups with k from 1 to 6 give PhA_1 to PhB_6, twelve fields a record.
                const orvex::Field& flow
                    = t.FieldByName(QStringLiteral("%1%2").arg(QLatin1String(group)).arg(k));
                QVERIFY(!flow.isNull());
                QVERIFY2(flow.AsInteger() > 50 && flow.AsInteger() < 250,
                    qPrintable(QString::number(flow.AsInteger())));
            }
    }
    // Catches a table with too few records, which the loop alone would pass. With no clients both
    // sides are 0.
    QCOMPARE(today, std::min(clients, 3));
}

// Every column of every client record, in the records' order, as one text per record.
QStringList clientRows(const QString& dir)
{
    QStringList rows;
    {
        // The connection and the query live in this block because Qt wants no object using a
        // connection when removeDatabase is called. The name is then free for the next call.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dump"));
        db.setDatabaseName(QDir(dir).filePath(QStringLiteral("ot_klient.DB")));
        if (!db.open())
            return {};
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT * FROM ot_klient ORDER BY rowid"));
        while (q.next()) {
            QStringList values;
            // Hex lets text and blobs go into one line unchanged, and it contains no bar, so the
            // separator cannot be mistaken for data. A NULL and an empty value look the same in
            // this form.
            for (int c = 0; c < q.record().count(); ++c)
                values << QString::fromLatin1(q.value(c).toByteArray().toHex());
            rows << values.join(u'|');
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dump"));
    return rows;
}

} // namespace

class TstMakeDemoBase : public QObject
{
    Q_OBJECT

private slots:
    // A missing tool stops the run here with the path it was looked for, instead of failing each
    // test with -1.
    void initTestCase() { QVERIFY2(QFile::exists(toolPath()), qPrintable(toolPath())); }

    void makesAFilledBase_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("etalons");
        QTest::newRow("plain") << "OrvexTerminal" << 7 << 3;
        // Two levels deep in an empty temporary folder, so the tool also has to create the parent.
        QTest::newRow("apostrophe") << "it's/terminal" << 5 << 2;
        // QProcess passes the arguments as a list with no shell between, so the quotes and the
        // semicolon reach the tool as part of the folder name. The count of ot_klient afterwards
        // shows that the table is still there.
        QTest::newRow("quotes and SQL") << "a\"b'); DROP TABLE ot_klient; --" << 2 << 1;
        QTest::newRow("none") << "empty" << 0 << 0;
    }
    void makesAFilledBase()
    {
        QFETCH(QString, folder);
        QFETCH(int, clients);
        QFETCH(int, etalons);
        QTemporaryDir tmp;
        QByteArray err;
        QCOMPARE(
            run(tmp.path(), {folder, QString::number(clients), QString::number(etalons)}, &err), 0);
        // Success has to be silent on the error stream too, not just return 0.
        QVERIFY2(err.isEmpty(), err.constData());
        // DIR is the data folder the terminal starts in; the tables are in its base.
        const QString dir = tmp.filePath(folder + QStringLiteral("/base"));
        QCOMPARE(records(dir, QStringLiteral("ot_klient.DB")), clients);
        QCOMPARE(records(dir, QStringLiteral("ot_etalon.db")), etalons);
        // The right-click lists come filled, as a workshop's would be.
        QCOMPARE(records(dir, QStringLiteral("ot_car.DB")), 5);
        // These counts are fixed: the same lists are expected in the base made with 0 clients and
        // 0 etalons.
        QCOMPARE(records(dir, QStringLiteral("ot_inj.DB")), 4);
        QCOMPARE(records(dir, QStringLiteral("ot_comment.DB")), 4);
        checkSettings(dir);
        checkTodaysFlows(dir, clients);
    }

    // Cars come back: the same plate with the same car and injector, later each time and with
    // more kilometres; today's records are such visits, so «Ранее» and the report's comparison
    // have something to show at once.
    void carsComeBack_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("carsBack"); // cars with more than one visit, at least
        QTest::addColumn<int>("mostVisits"); // the most visits of one car, at least
        QTest::addColumn<int>("todaysBack"); // today's records with earlier visits
        QTest::newRow("seven") << 7 << 1 << 2 << 1;
        QTest::newRow("demo") << 300 << 20 << 4 << 3;
    }
    void carsComeBack()
    {
        QFETCH(int, clients);
        QFETCH(int, carsBack);
        QFETCH(int, mostVisits);
        QFETCH(int, todaysBack);
        QTemporaryDir tmp;
        QCOMPARE(run(tmp.path(), {QStringLiteral("demo"), QString::number(clients), "0"}), 0);
        const QString dir = tmp.filePath(QStringLiteral("demo/base"));

        orvex::Session session;
        session.open();
        orvex::Table t(session);
        t.setDatabaseName(dir);
        t.setTableName(QStringLiteral("ot_klient.DB"));
        t.Open();
        QCOMPARE(t.recordCount(), clients);
        // The latest visit seen so far for a plate. Each visit is compared with the one just
        // before it, and since date and kilometres must strictly grow at each step, they grow over
        // the whole series.
        struct Seen
        {
            QString car, injector;
            QDateTime date;
            int odometer = 0;
            int visits = 0;
        };
        QMap<QString, Seen> cars;
        for (int r = 1; r <= clients; ++r) {
            t.setRecNo(r);
            const QString plate = t.FieldByName(QStringLiteral("NrAvto")).AsString();
            const QString car = t.FieldByName(QStringLiteral("Car")).AsString();
            const QString injector = t.FieldByName(QStringLiteral("Injector")).AsString();
            const QDateTime date = t.FieldByName(QStringLiteral("Date")).AsDateTime();
            // The kilometres are kept as text, so they must first prove to be a plain whole
            // number; an empty field would fail here.
            bool ok = false;
            const int odometer = t.FieldByName(QStringLiteral("Odometr")).AsString().toInt(&ok);
            QVERIFY(ok);
            QVERIFY(date.isValid());
            QVERIFY2(date.date() <= QDate::currentDate(), qPrintable(date.toString()));
            const auto earlier = cars.find(plate);
            if (earlier != cars.end()) {
                const QString where = plate + u' ' + QString::number(r);
                QVERIFY2(earlier->car == car, qPrintable(where));
                QVERIFY2(earlier->injector == injector, qPrintable(where));
                QVERIFY2(earlier->date < date, qPrintable(where));
                QVERIFY2(earlier->odometer < odometer, qPrintable(where));
            }
            // For a new plate this inserts an entry with visits at 0, which the next line turns
            // into 1. The old count is read while the new value is being built, before it is
            // assigned.
            Seen& seen = cars[plate];
            seen = {car, injector, date, odometer, seen.visits + 1};
        }
        int back = 0, most = 0;
        for (const Seen& s : cars) {
            // The comparison adds 1 or 0, so back counts the cars with at least two visits.
            back += s.visits > 1;
            most = std::max(most, s.visits);
        }
        QVERIFY2(back >= carsBack, qPrintable(QString::number(back)));
        QVERIFY2(most >= mostVisits, qPrintable(QString::number(most)));

        // The client tab's own question: which earlier visits the record has.
        orvex::ClientFind find(t);
        int todays = 0;
        // The same last records that checkTodaysFlows takes as today's: 298 to 300 of 300, 5 to 7
        // of 7.
        for (int r = clients - std::min(clients, 3) + 1; r <= clients; ++r) {
            t.setRecNo(r);
            const auto visits = find.earlierVisits();
            todays += !visits.empty();
            for (const orvex::ClientFind::Visit& v : visits)
                QVERIFY(v.date < t.FieldByName(QStringLiteral("Date")).AsDateTime());
        }
        // An exact count, unlike the two lower bounds above: with 7 clients just one of today's
        // three records may have earlier visits, with 300 all three must.
        QCOMPARE(todays, todaysBack);
        t.setRecNo(clients);
        // The very last record must be a returning car, and the count has to agree that there is
        // something to show.
        QVERIFY(find.earlierVisitCount() >= 1);
    }

    // The same arguments make the same base (today's dates aside, which are the same today).
    void sameBaseEachTime()
    {
        QTemporaryDir tmp;
        QCOMPARE(run(tmp.path(), {QStringLiteral("one"), "60", "2"}), 0);
        QCOMPARE(run(tmp.path(), {QStringLiteral("two"), "60", "2"}), 0);
        const QStringList one = clientRows(tmp.filePath(QStringLiteral("one/base")));
        // Checked before the comparison, because two bases that could not be read would give equal
        // empty lists.
        QCOMPARE(one.size(), 60);
        QCOMPARE(clientRows(tmp.filePath(QStringLiteral("two/base"))), one);
    }

    void helpIsNoError()
    {
        QTemporaryDir tmp;
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        // Started directly and not through run, which does not collect standard output, where the
        // help must appear.
        p.start(toolPath(), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.startsWith(QStringLiteral("Использование: make-demo-base")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("usage: make-demo-base DIR")));
        // Hidden entries are listed too, so a leftover with a dot name also counts: asking for
        // help must create nothing.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    void refusesABadCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList {};
        QTest::newRow("no etalons") << QStringList {"base", "3"};
        QTest::newRow("one too many") << QStringList {"base", "3", "1", "9"};
        QTest::newRow("negative clients") << QStringList {"base", "-1", "2"};
        QTest::newRow("negative etalons") << QStringList {"base", "2", "-3"};
        QTest::newRow("not a number") << QStringList {"base", "many", "2"};
        QTest::newRow("fraction") << QStringList {"base", "1.5", "2"};
        // QString::toInt would accept a leading plus, so refusing it takes a stricter check than a
        // plain conversion.
        QTest::newRow("sign") << QStringList {"base", "+2", "2"};
        // Beyond the range of a 32-bit int, whose largest value is 2147483647; it has to be
        // refused, not cut to fit.
        QTest::newRow("too large") << QStringList {"base", "2", "99999999999"};
        QTest::newRow("empty folder name") << QStringList {"", "2", "2"};
    }
    void refusesABadCommandLine()
    {
        QFETCH(QStringList, args);
        QTemporaryDir tmp;
        QByteArray err;
        // The code is 2 here, apart from the 1 of a base that fails while being made, so a caller
        // can tell a wrong command from a failed run. The usage text goes to the error stream, in
        // both languages.
        QCOMPARE(run(tmp.path(), args, &err), 2);
        QVERIFY2(QString::fromUtf8(err).startsWith(QStringLiteral("Использование: make-demo-base")),
            err.constData());
        QVERIFY2(err.contains("usage: make-demo-base"), err.constData());
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    void aFailureLeavesNoBase()
    {
        QTemporaryDir tmp;
        // A plain file takes the name asked for the folder, so the folder cannot be created and
        // the run must end with 1.
        QFile blocker(tmp.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(run(tmp.path(), {QStringLiteral("file"), "2", "2"}), 1);
        // An existing table is refused and left as it was.
        QCOMPARE(run(tmp.path(), {QStringLiteral("station"), "3", "1"}), 0);
        // Other counts than the first run, so that any change shows: a replaced table would hold 9
        // clients and an extended one 12, while 3 must remain.
        QCOMPARE(run(tmp.path(), {QStringLiteral("station"), "9", "9"}), 1);
        QCOMPARE(
            records(tmp.filePath(QStringLiteral("station/base")), QStringLiteral("ot_klient.DB")),
            3);
        // entryList sorts by name, which fixes the order of the expected list. Neither failed run
        // may leave anything beside these two.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList {QStringLiteral("file"), QStringLiteral("station")}));
        // Inside the refused folder the base of the first run must be alone, with no half-made
        // copy next to it.
        QCOMPARE(QDir(tmp.filePath(QStringLiteral("station")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList {QStringLiteral("base")});
    }
};

QTEST_GUILESS_MAIN(TstMakeDemoBase)
#include "tst_make_demo_base.moc"
