/*
 * Checks that client records outlive an abrupt end of the program writing them. One test reads the
 * journal settings of the attached table files, one kills a child process during its post loop,
 * and one runs the writer in this process over a VFS that can cut it off. The last two collect the
 * tags of posts that returned and pass them to checkSurvivors, which tests the file and then reads
 * the records back. They depend on a shared shape: a tag of prefix, dash and n, and a curve
 * computed from n.
 */
#include "PowerCutVfs.h"
#include "SqliteFaults.h"
#include "StoreFixture.h"
#include "store/Field.h"
#include "store/GraphBlob.h"
#include "store/TableError.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <vector>

// A workshop PC loses power: a record whose Post returned must be there afterwards, and
// the file must stay sound, wherever the writer was cut off.
class TstPowerLoss : public QObject
{
    Q_OBJECT

private:
    static QString integrity(const QString& path)
    {
        const QString name = QStringLiteral("integrity");
        QString result;
        {
            // The inner block ends the lives of db and q before removeDatabase, because Qt warns
            // about a connection still in use while such objects exist.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (!db.open())
                return QStringLiteral("cannot open");
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                result = q.value(0).toString();
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }

    // Posts a client record tagged "p-<n>" whose curve holds n.
    static void postClient(orvex::Table& t, int n)
    {
        std::vector<double> x(1000), y(1000);
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = double(i);
            // For n = 3 the curve begins 3.0, 3.5, 4.0, so y[2] is n + 1, the value checkSurvivors
            // looks for.
            y[i] = n + i * 0.5;
        }
        t.Insert();
        t.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("p-%1").arg(n));
        orvex::GraphBlob::write(t, QStringLiteral("DataTx1"), x, y);
        // The record counts as reported only after this returns; a TableError passes on to the
        // caller.
        t.Post();
    }

    // Every reported record is stored whole, and the file is sound.
    static void checkSurvivors(StoreFixture& f, const QSet<QString>& reported)
    {
        // A failed QCOMPARE returns from this function, so the records of an unsound file are not
        // read.
        QCOMPARE(integrity(f.dir + "/ot_klient.DB"), QStringLiteral("ok"));
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        QSet<QString> stored;
        // Walks the stored records, not just the reported ones: a post may be committed without
        // its report getting out, but it must still be whole.
        for (t->First(); !t->eof(); t->Next()) {
            const QString tag = t->FieldByName(QStringLiteral("NrAvto")).AsString();
            stored.insert(tag);
            const orvex::GraphCurve c = orvex::GraphBlob::read(*t, QStringLiteral("DataTx1"));
            QCOMPARE(c.x.size(), 1000);
            // Takes what follows the first dash: both "p-11" and "r2-11" give 11, so y[2] must be
            // 12.0.
            QCOMPARE(c.y[2], tag.section('-', 1).toInt() + 1.0);
        }
        for (const QString& tag : reported)
            QVERIFY2(stored.contains(tag), qPrintable(tag + " was reported but is missing"));
    }

private slots:
    void tablesSyncEveryCommit()
    {
        StoreFixture f;
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        auto s = f.open(QStringLiteral("ot_orvex.DB"));
        QSqlQuery q(f.session.database());
        QStringList attached;
        QVERIFY(q.exec(QStringLiteral("PRAGMA database_list")));
        while (q.next())
            if (q.value(1).toString() != QStringLiteral("main"))
                attached << q.value(1).toString();
        // Two tables open in one session show up as two databases beside main.
        QCOMPARE(attached.size(), 2);
        for (const QString& alias : attached) {
            QVERIFY(q.exec(QStringLiteral("PRAGMA %1.journal_mode").arg(alias)) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
            QVERIFY(q.exec(QStringLiteral("PRAGMA %1.synchronous").arg(alias)) && q.next());
            QCOMPARE(q.value(0).toInt(), 2); // FULL
        }
    }

    void postedRecordsSurviveAKill()
    {
        // One base serves all five rounds, so each later writer starts on the file as the killed
        // one before it left it.
        StoreFixture f;
        QSet<QString> reported;
        for (int round = 0; round < 5; ++round) {
            QProcess writer;
            writer.setProcessChannelMode(QProcess::SeparateChannels);
            writer.start(
                QStringLiteral(STORE_POST_LOOP), {f.dir, QStringLiteral("r%1").arg(round)});
            QVERIFY2(writer.waitForStarted(5000), qPrintable(writer.errorString()));
            // Let it post at least once, then cut it off at an arbitrary moment.
            QVERIFY2(writer.waitForReadyRead(10000), writer.readAllStandardError().constData());
            const int delayMs = QRandomGenerator::global()->bounded(1, 250);
            QThread::msleep(delayMs);
            writer.kill();
            QVERIFY(writer.waitForFinished(5000));
            // A writer that ended by itself would report NormalExit, and the round would have cut
            // nothing off.
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            // Output of "5", "6" and an unfinished "7" splits into three pieces; the 7 could be
            // the start of 71, so only 5 and 6 are taken.
            const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            // The last piece has no newline yet, or is empty.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                reported.insert(QStringLiteral("r%1-%2").arg(round).arg(lines[i].trimmed()));
            qInfo("round %d: killed after %d ms, %d records reported so far", round, delayMs,
                int(reported.size()));
        }
        QVERIFY(!reported.isEmpty());
        // checkSurvivors reads n back from the writer's tag "r<round>-<n>".
        checkSurvivors(f, reported);
    }

    // A killed process leaves its writes in the OS cache; a power cut loses all that was not
    // synced. The writer here runs over a VFS that holds writes until they are synced.
    void postedRecordsSurviveAPowerCut_data()
    {
        QTest::addColumn<bool>("checkpoint");
        QTest::addColumn<QString>("cutAt");
        QTest::newRow("between posts") << false << "none";
        QTest::newRow("first write of a post") << false << "first";
        QTest::newRow("middle of a post") << false << "middle";
        QTest::newRow("commit sync of a post") << false << "last";
        QTest::newRow("after a checkpoint, middle of a post") << true << "middle";
    }
    void postedRecordsSurviveAPowerCut()
    {
        QFETCH(bool, checkpoint);
        QFETCH(QString, cutAt);
        constexpr int kPosts = 12;
        StoreFixture f; // created and checked over the real VFS
        QSet<QString> reported;
        {
            // Declared before the session and the table, so it exists when they open their files
            // and is destroyed after them.
            PowerCutVfs vfs;
            orvex::Session session(QStringLiteral("writer"));
            session.open();
            auto t = std::make_unique<orvex::Table>(session);
            t->setDatabaseName(f.dir);
            t->setTableName(QStringLiteral("ot_klient.DB"));
            t->Open();
            int opsOfAPost = 0;
            for (int n = 0; n < kPosts && !vfs.isCut(); ++n) {
                // With 12 posts this runs before n = 6, so the six posts that follow are written
                // after log content has been moved into the main file.
                if (checkpoint && n == kPosts / 2)
                    QCOMPARE(sqlite3_wal_checkpoint_v2(RefuseStatements::connection(session),
                                 nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr),
                        SQLITE_OK);
                if (n == kPosts - 1 && cutAt != "none") {
                    QVERIFY(opsOfAPost > 2);
                    // The length of the previous post sets the target: with 8 operations measured,
                    // "first" gives 1, "middle" 4 and "last" 8.
                    vfs.cutAtOperation(cutAt == "first" ? 1
                            : cutAt == "middle"         ? opsOfAPost / 2
                                                        : opsOfAPost);
                }
                const int before = vfs.operations();
                try {
                    postClient(*t, n);
                } catch (const orvex::TableError& e) {
                    // What the program meets after the cut does not matter: it never returns.
                    QVERIFY2(vfs.isCut(), e.what());
                    break;
                }
                opsOfAPost = vfs.operations() - before;
                // A post can return although the cut came during it; such a record is not counted
                // as reported.
                if (!vfs.isCut())
                    reported.insert(QStringLiteral("p-%1").arg(n));
            }
            // Without a write seen here the cut would have touched nothing, and the checks below
            // would prove nothing.
            QVERIFY2(vfs.writes(QStringLiteral("ot_klient.DB-wal")) > 0,
                "the Qt driver's SQLite does not go through the VFS registered here");
            // Cutting comes before closing, since an orderly close could sync data that a real
            // power loss would drop.
            vfs.cut();
            t.reset();
            session.close();
        }
        // The exact count shows that the cut hit the last post: 11 reported with a cut, 12
        // without.
        QCOMPARE(reported.size(), cutAt == "none" ? kPosts : kPosts - 1);
        checkSurvivors(f, reported);
    }
};

// The main function creates a QCoreApplication without a GUI; the moc include is needed because
// the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TstPowerLoss)
#include "tst_power_loss.moc"
