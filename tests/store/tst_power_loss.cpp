#include "Field.h"
#include "GraphBlob.h"
#include "StoreFixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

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
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            // The last piece has no newline yet, or is empty.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                reported.insert(QStringLiteral("r%1-%2").arg(round).arg(lines[i].trimmed()));
            qInfo("round %d: killed after %d ms, %d records reported so far", round, delayMs,
                int(reported.size()));
        }
        QVERIFY(!reported.isEmpty());

        QCOMPARE(integrity(f.dir + "/ot_klient.DB"), QStringLiteral("ok"));
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        QSet<QString> stored;
        for (t->First(); !t->eof(); t->Next()) {
            const QString tag = t->FieldByName(QStringLiteral("NrAvto")).AsString();
            stored.insert(tag);
            // Each stored record holds its whole curve.
            const orvex::GraphCurve c = orvex::GraphBlob::read(*t, QStringLiteral("DataTx1"));
            QCOMPARE(c.x.size(), 1000);
            QCOMPARE(c.y[2], tag.section('-', 1).toInt() + 1.0);
        }
        for (const QString& tag : reported)
            QVERIFY2(stored.contains(tag), qPrintable(tag + " was reported but is missing"));
    }
};

QTEST_GUILESS_MAIN(TstPowerLoss)
#include "tst_power_loss.moc"
