#include "backup/BackupRotation.h"
#include "backup/DailyBackup.h"
#include "base/CreateBase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;

// Which dated copies the rotation keeps, for days given as offsets from a Wednesday.
class BackupRotationTest : public QObject
{
    Q_OBJECT

    // Wednesday 2025-03-19; its week runs Monday 17 to Sunday 23.
    static QDate day(int offset) { return QDate(2025, 3, 19).addDays(offset); }
    static QList<QDate> days(const QList<int>& offsets)
    {
        QList<QDate> d;
        for (int o : offsets)
            d << day(o);
        return d;
    }
    static QList<int> range(int from, int to)
    {
        QList<int> r;
        for (int i = from; i <= to; ++i)
            r << i;
        return r;
    }

private slots:
    void keeps_data()
    {
        QTest::addColumn<QList<int>>("made");
        QTest::addColumn<QList<int>>("removed");
        QTest::newRow("fewer than seven") << QList<int> {0, -1, -2} << QList<int> {};
        QTest::newRow("exactly seven") << range(-6, 0) << QList<int> {};
        // Every day for 60 days: the week Thursday -6 ... today, then Wednesday -7 (the newest
        // left of that week), and the Sundays -10, -17, -24.
        {
            QList<int> removed = range(-59, -25);
            for (int o : range(-23, -18))
                removed << o;
            for (int o : range(-16, -11))
                removed << o;
            for (int o : range(-9, -8))
                removed << o;
            QTest::newRow("every day for sixty days") << range(-59, 0) << removed;
        }
        // Copies only on working days, Monday to Friday.
        {
            QList<int> made;
            for (int o : range(-40, 0))
                if (day(o).dayOfWeek() <= 5)
                    made << o;
            // Kept: the 7 working days back to Tuesday -8, then Monday -9 (the newest left of
            // its week) and Fridays -12, -19, -26.
            QList<int> removed;
            for (int o : made)
                if (o < -8 && o != -9 && o != -12 && o != -19 && o != -26)
                    removed << o;
            QTest::newRow("working days only") << made << removed;
        }
        // A month away: the seven are the last ones made, however old; of the older Tuesday
        // -36 and Monday -37 only the Tuesday is its week's copy.
        QTest::newRow("a gap") << QList<int> {0, -30, -31, -32, -33, -34, -35, -36, -37, -45}
                               << QList<int> {-37};
        QTest::newRow("a gap, more weeks than kept")
            << QList<int> {0, -1, -2, -3, -4, -5, -6, -40, -50, -60, -70, -80} << QList<int> {-80};
        // Two copies of one week among the older ones: only its newest is a weekly copy.
        QTest::newRow("one week, two older copies")
            << QList<int> {0, -1, -2, -3, -4, -5, -6, -13, -14} << QList<int> {-14};
        QTest::newRow("a date twice counts once")
            << QList<int> {0, 0, -1, -2, -3, -4, -5, -6} << QList<int> {};
    }
    void keeps()
    {
        QFETCH(QList<int>, made);
        QFETCH(QList<int>, removed);
        QList<QDate> got = BackupRotation::toRemove(days(made));
        std::sort(got.begin(), got.end());
        QList<QDate> expected = days(removed);
        std::sort(expected.begin(), expected.end());
        QCOMPARE(got, expected);
        // What is kept never exceeds 7 daily and 4 weekly copies.
        QSet<QDate> distinct;
        for (const QDate& d : days(made))
            distinct.insert(d);
        QVERIFY(distinct.size() - got.size()
            <= BackupRotation::DailyCopies + BackupRotation::WeeklyCopies);
    }

    void folderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("date");
        QTest::newRow("a copy") << "2025-03-19" << QDate(2025, 3, 19);
        QTest::newRow("no such day") << "2025-02-30" << QDate();
        QTest::newRow("another folder") << "replaced-20250319-101010" << QDate();
        QTest::newRow("a copy in progress") << ".2025-03-19.copying-abc" << QDate();
        QTest::newRow("a suffix") << "2025-03-19-old" << QDate();
    }
    void folderNames()
    {
        QFETCH(QString, name);
        QFETCH(QDate, date);
        const auto got = BackupRotation::dateOf(name);
        QCOMPARE(got.value_or(QDate()), date);
        if (date.isValid())
            QCOMPARE(BackupRotation::folderName(date), name);
    }

    // The copy at the close is due once a day, and only for a base of this program: the Paradox
    // files of the earlier version, waiting to be converted, are not copied (nor failed on).
    void dueOnlyForOurBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("copiedToday");
        QTest::addColumn<bool>("due");
        QTest::newRow("no tables") << "none" << false << false;
        QTest::newRow("our tables") << "ours" << false << true;
        QTest::newRow("our tables, copied today") << "ours" << true << false;
        QTest::newRow("an earlier version's tables") << "paradox" << false << false;
    }
    void dueOnlyForOurBase()
    {
        QFETCH(QString, base);
        QFETCH(bool, copiedToday);
        QFETCH(bool, due);
        QTemporaryDir work;
        const QString dir = QDir(work.path()).filePath(QStringLiteral("base"));
        if (base == QLatin1String("ours")) {
            createBase(dir);
        } else {
            QVERIFY(QDir().mkpath(dir));
            if (base == QLatin1String("paradox")) {
                // A Paradox header starts with the record size and the header size, no SQLite.
                QFile f(QDir(dir).filePath(QStringLiteral("ot_klient.DB")));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray::fromHex("0008000800") + QByteArray(2043, '\0'));
            }
        }
        const QDate today(2025, 3, 19);
        if (copiedToday)
            QVERIFY(QDir().mkpath(
                QDir(DailyBackup::folderBeside(dir)).filePath(BackupRotation::folderName(today))));
        QCOMPARE(DailyBackup::due(dir, today), due);
    }

    // Daily copies up to 2025-03-19, then the clock set back ten days: the copy of "today"
    // (2025-03-09) is made and kept, and no copy goes while the clock is behind; with the clock
    // right again the rotation goes on, and the copy just made is never the one removed.
    void clockSetBack()
    {
        QTemporaryDir work;
        const QString base = QDir(work.path()).filePath(QStringLiteral("base"));
        createBase(base);
        const QDir backup(DailyBackup::folderBeside(base));
        const QDate newest(2025, 3, 19);
        for (int d = 0; d < 30; ++d)
            QVERIFY(QDir().mkpath(backup.filePath(BackupRotation::folderName(newest.addDays(-d)))));
        const QStringList before = backup.entryList(QDir::Dirs | QDir::NoDotAndDotDot);

        const QDate behind = newest.addDays(-10);
        QVERIFY(QDir(backup.filePath(BackupRotation::folderName(behind))).removeRecursively());
        const DailyBackup::Outcome wrong = DailyBackup::run(base, behind);
        QCOMPARE(wrong.newerCopy.value_or(QDate()), newest);
        QCOMPARE(wrong.removed, QStringList());
        QCOMPARE(backup.entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
        QCOMPARE(BaseCopy::checkCopy(wrong.copy).problem, QString());
        QVERIFY(
            DailyBackup::clockBehindText(behind, newest).contains(QStringLiteral("2025-03-19")));

        const DailyBackup::Outcome right = DailyBackup::run(base, newest.addDays(1));
        QVERIFY(!right.newerCopy);
        QVERIFY(!right.removed.isEmpty());
        QVERIFY(!right.removed.contains(right.copy));
        QVERIFY(QFileInfo(right.copy).isDir());
    }
};

QTEST_GUILESS_MAIN(BackupRotationTest)
#include "tst_backup_rotation.moc"
