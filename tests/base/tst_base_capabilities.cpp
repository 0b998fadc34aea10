#include "base/BaseCapabilities.h"
#include "base/BaseLock.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;

// What a base can do is asked of the base: a folder of table files is copied, converted into
// and locked by its folder; a server base is shared by stations and has no folder.
class TstBaseCapabilities : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("shown");
        const QString here = QDir::toNativeSeparators(QDir(QStringLiteral("base")).absolutePath());
        QTest::newRow("folder") << "base" << true << here;
        QTest::newRow("absolute folder") << "/var/lib/orvex/base" << true << "/var/lib/orvex/base";
        QTest::newRow("folder named like a scheme")
            << "postgresql" << true
            << QDir::toNativeSeparators(QDir(QStringLiteral("postgresql")).absolutePath());
        QTest::newRow("uri") << "postgresql://orvex@db.local:5432/orvex" << false
                             << "postgresql://orvex@db.local:5432/orvex";
        QTest::newRow("uri with a password") << "postgresql://orvex:secret@db.local/orvex" << false
                                             << "postgresql://orvex@db.local/orvex";
        QTest::newRow("short scheme, upper case")
            << "POSTGRES://db/orvex" << false << "POSTGRES://db/orvex";
    }
    void answers()
    {
        QFETCH(QString, location);
        QFETCH(bool, folder);
        QFETCH(QString, shown);
        const BaseCapabilities base(location);
        QCOMPARE(base.hasTableFolder(), folder);
        QCOMPARE(base.tableFolder(), folder ? location : QString());
        QCOMPARE(base.sharedByStations(), !folder);
        QCOMPARE(base.shown(), shown);
        QVERIFY(!base.shown().contains(QLatin1String("secret")));
    }

    // The lock of one program per base is taken on the folder a base has, and on none for a
    // base the stations share.
    void lockFollowsTheFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const BaseLock folderLock(BaseCapabilities(dir.path()).tableFolder());
        QCOMPARE(folderLock.status(), BaseLock::Status::Locked);
        const BaseLock second(BaseCapabilities(dir.path()).tableFolder());
        QCOMPARE(second.status(), BaseLock::Status::Busy);

        const BaseLock serverLock(
            BaseCapabilities(QStringLiteral("postgresql:///orvex")).tableFolder());
        QCOMPARE(serverLock.status(), BaseLock::Status::NoLock);
        QVERIFY(serverLock.problem().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstBaseCapabilities)
#include "tst_base_capabilities.moc"
