// Records whose values run to megabytes: a server takes them as parameters of their own, past
// the driver (which would copy each into the statement's text); they must come back byte for
// byte and fail in the same words as small ones.
#include "StoreFixture.h"
#include "store/Field.h"
#include "store/TableError.h"

#include <QtTest>

using orvex::Table;
using orvex::TableConflict;
using orvex::TableError;

namespace {

constexpr qsizetype HugeChars = 3 * 1024 * 1024;

// Cyrillic, quotes, backslashes and what a placeholder or an escape looks like, to `chars`.
QString hugeText(qsizetype chars, QChar salt)
{
    const QString piece = QStringLiteral("Форсунка '№3' \"Bosch\" \\x00 \\\\ ? $1 E'\\'' ") + salt
        + QStringLiteral(" ёЁ\n\t");
    QString s;
    s.reserve(chars + piece.size());
    while (s.size() < chars)
        s += piece;
    s.truncate(chars);
    return s;
}

// Every byte value, NUL, quote and backslash among them, with `salt` between the rounds.
QByteArray hugeBytes(qsizetype bytes, char salt)
{
    QByteArray b;
    b.reserve(bytes);
    for (int i = 0; b.size() < bytes; ++i)
        b.append(i % 257 == 256 ? salt : char(i % 257));
    return b;
}

} // namespace

class TestHugeValues : public QObject
{
    Q_OBJECT

    static constexpr const char* Etalons = "ot_etalon.db";

    // The etalon `row` as another session reads it.
    static void checkStored(StoreFixture& f, qint64 row, const QString& comment,
        const QByteArray& photo, const QString& injector)
    {
        orvex::Session other(QStringLiteral("reader-%1").arg(nextFixture()));
        other.open();
        auto t = f.openIn(other, QString::fromLatin1(Etalons));
        QVERIFY(t->locate(row));
        const QString storedComment = t->FieldByName(QStringLiteral("Comment")).AsString();
        QCOMPARE(storedComment.size(), comment.size());
        QVERIFY(storedComment == comment); // not printed: megabytes
        const QByteArray storedPhoto = t->FieldByName(QStringLiteral("Photo")).asBytes();
        QCOMPARE(storedPhoto.size(), photo.size());
        QVERIFY(storedPhoto == photo);
        QCOMPARE(t->FieldByName(QStringLiteral("Injector")).AsString(), injector);
    }

private slots:
    void initTestCase() { REQUIRE_TEST_ENGINE(); }

    void hugeValuesComeBackByteForByte_data()
    {
        QTest::addColumn<bool>("inserted");
        QTest::newRow("insert") << true;
        QTest::newRow("update, twice") << false;
    }
    void hugeValuesComeBackByteForByte()
    {
        QFETCH(bool, inserted);
        StoreFixture f;
        auto t = f.open(QString::fromLatin1(Etalons));
        const QString injector = QStringLiteral("O'Brien \"0 280\" \\ ?");
        t->Insert();
        t->FieldByName(QStringLiteral("Injector")).setAsString(injector);
        if (inserted) {
            t->FieldByName(QStringLiteral("Comment")).setAsString(hugeText(HugeChars, u'а'));
            t->FieldByName(QStringLiteral("Photo")).setAsBytes(hugeBytes(HugeChars, 'a'));
        }
        t->Post();
        const qint64 row = t->rowId();
        QVERIFY(row > 0);
        if (inserted) {
            checkStored(f, row, hugeText(HugeChars, u'а'), hugeBytes(HugeChars, 'a'), injector);
            return;
        }
        // The second update goes against the version the first one gave the row.
        for (const char salt : {'b', 'c'}) {
            t->Edit();
            t->FieldByName(QStringLiteral("Comment"))
                .setAsString(hugeText(HugeChars, QChar::fromLatin1(salt)));
            t->FieldByName(QStringLiteral("Photo")).setAsBytes(hugeBytes(HugeChars + 1, salt));
            t->Post();
            QCOMPARE(t->state(), Table::State::Browse);
        }
        QCOMPARE(t->rowId(), row);
        QCOMPARE(t->recordCount(), 1);
        checkStored(f, row, hugeText(HugeChars, u'c'), hugeBytes(HugeChars + 1, 'c'), injector);
    }

    // A unique index refuses the row: the same words whatever the size of its other values.
    void aRefusedHugeRowSaysWhatASmallOneSays()
    {
        StoreFixture f;
        QVERIFY(f.withConnection(QString::fromLatin1(Etalons), [](QSqlDatabase& db) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral(
                         "CREATE UNIQUE INDEX ot_etalon_one_injector ON ot_etalon (\"Injector\")")),
                qPrintable(q.lastError().text()));
        }));
        auto t = f.open(QString::fromLatin1(Etalons));
        t->Insert();
        t->FieldByName(QStringLiteral("Injector")).setAsString(QStringLiteral("Bosch 'один'"));
        t->Post();
        const auto refusal = [&](qsizetype chars) {
            t->FieldByName(QStringLiteral("Comment")).setAsString(hugeText(chars, u'д'));
            t->FieldByName(QStringLiteral("Photo")).setAsBytes(hugeBytes(chars, 'd'));
            try {
                t->Post();
            } catch (const TableError& e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        t->Insert();
        t->FieldByName(QStringLiteral("Injector")).setAsString(QStringLiteral("Bosch 'один'"));
        const QString small = refusal(10);
        QVERIFY(!small.isEmpty());
        if (f.onServer())
            QVERIFY2(small.contains(QStringLiteral("такая запись уже есть")), qPrintable(small));
        QCOMPARE(refusal(HugeChars), small);
        QCOMPARE(t->state(), Table::State::Insert); // kept to be posted again
        t->Cancel();
        QCOMPARE(t->recordCount(), 1);
    }

    // Another connection holds the row: the server's lock time-out ends the post as it ends a
    // small one, and the row stays to be posted again.
    void aHeldRowTimesOutAsASmallOneDoes()
    {
        if (testEngine() != TestEngine::Server)
            QSKIP("a file's lock is another matter: the server's lock time-out");
        StoreFixture f;
        auto t = f.open(QString::fromLatin1(Etalons));
        t->Insert();
        t->FieldByName(QStringLiteral("Injector")).setAsString(QStringLiteral("Bosch"));
        t->Post();
        const QString locked = QStringLiteral("lock-") + QUuid::createUuid().toString();
        QVERIFY(orvex::openServerConnection(locked, f.dir).isEmpty());
        QStringList said;
        {
            QSqlDatabase db = QSqlDatabase::database(locked, false);
            QVERIFY(db.transaction());
            QSqlQuery hold(db);
            QVERIFY(hold.exec(QStringLiteral("SELECT 1 FROM ot_etalon FOR UPDATE")));
            for (const qsizetype chars : {qsizetype(10), HugeChars}) {
                t->Edit();
                t->FieldByName(QStringLiteral("Comment")).setAsString(hugeText(chars, u'з'));
                try {
                    t->Post();
                } catch (const TableError& e) {
                    said << QString::fromUtf8(e.what());
                }
                QCOMPARE(t->state(), Table::State::Edit);
                t->Cancel();
            }
            db.rollback();
        }
        QSqlDatabase::removeDatabase(locked);
        QCOMPARE(said.size(), 2);
        QVERIFY2(said[0].contains(QStringLiteral("lock timeout")), qPrintable(said[0]));
        QCOMPARE(said[1], said[0]);
    }

    // Another station stored the same field since this one read the row: its refusal is the
    // same with a huge value as with a small one, and the other station's value stays.
    void aRefusedVersionOfAHugeRowSaysWhatASmallOneSays()
    {
        if (testEngine() != TestEngine::Server)
            QSKIP("a base of files has one writer: no row versions");
        const auto conflict = [](qsizetype chars) {
            StoreFixture f;
            auto here = f.open(QString::fromLatin1(Etalons));
            here->Insert();
            here->FieldByName(QStringLiteral("Injector")).setAsString(QStringLiteral("Bosch"));
            here->Post();
            orvex::Session station(QStringLiteral("station-%1").arg(nextFixture()));
            station.open();
            auto there = f.openIn(station, QString::fromLatin1(Etalons));
            here->Edit();
            there->Edit();
            there->FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("их"));
            there->Post();
            here->FieldByName(QStringLiteral("Comment")).setAsString(hugeText(chars, u'м'));
            QString message;
            try {
                here->Post();
            } catch (const TableConflict& e) {
                message = QString::fromUtf8(e.what());
            }
            const qint64 row = here->rowId();
            orvex::Session reader(QStringLiteral("reader-%1").arg(nextFixture()));
            reader.open();
            auto stored = f.openIn(reader, QString::fromLatin1(Etalons));
            if (!stored->locate(row)
                || stored->FieldByName(QStringLiteral("Comment")).AsString()
                    != QStringLiteral("их"))
                message = QStringLiteral("the other station's value was not kept");
            return message;
        };
        const QString small = conflict(10);
        QVERIFY(!small.isEmpty());
        QCOMPARE(conflict(HugeChars), small);
    }
};

QTEST_GUILESS_MAIN(TestHugeValues)
#include "tst_huge_values.moc"
