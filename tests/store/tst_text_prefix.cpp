#include "StoreFixture.h"
#include "store/Field.h"
#include "store/Table.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace orvex;

// What a view reads of a text field: at most a screenful, whatever the record holds, cut on a
// character, and the whole of it where it is short.
class TextPrefixTest : public QObject
{
    Q_OBJECT

    // Writes `text` into the Comment of a new client record past the program's own cursor, as a
    // damaged or foreign base would hold it.
    static void storeComment(StoreFixture& f, const QVariant& text)
    {
        const bool opened = f.withConnection(QStringLiteral("ot_klient.DB"), [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            QVERIFY(q.prepare(
                QStringLiteral("INSERT INTO ot_klient (\"NrAvto\", \"Comment\") VALUES (?, ?)")));
            q.addBindValue(QStringLiteral("A1"));
            q.addBindValue(text);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        });
        QVERIFY(opened);
    }

private slots:
    void initTestCase() { REQUIRE_TEST_ENGINE(); }

    void prefixOfAStoredText_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short: whole")
            << QVariant(QStringLiteral("стучит")) << 100 << QStringLiteral("стучит") << false;
        QTest::newRow("exactly the limit")
            << QVariant(QStringLiteral("abcd")) << 4 << QStringLiteral("abcd") << false;
        QTest::newRow("one more") << QVariant(QStringLiteral("abcde")) << 4
                                  << QStringLiteral("abcd") << true;
        // Two bytes a letter: the limit in characters, never half a character.
        QTest::newRow("Cyrillic cut on a letter")
            << QVariant(QString(300, u'ж')) << 101 << QString(101, u'ж') << true;
        QTest::newRow("10 MB of text")
            << QVariant(QString(10'000'000, u'x')) << 64 << QString(64, u'x') << true;
        QTest::newRow("no value") << QVariant(QMetaType::fromType<QString>()) << 10 << QString()
                                  << false;
        QTest::newRow("a number in the text field")
            << QVariant(12345) << 3 << QStringLiteral("123") << true;
    }
    void prefixOfAStoredText()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, maxChars);
        QFETCH(QString, shown);
        QFETCH(bool, cut);
        StoreFixture f;
        storeComment(f, stored);
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        bool wasCut = !cut;
        QCOMPARE(t->FieldByName(QStringLiteral("Comment")).shownText(maxChars, &wasCut), shown);
        QCOMPARE(wasCut, cut);
        // Reading the beginning loads nothing into the row: the next read of the whole still
        // gives the whole.
        if (stored.userType() == QMetaType::QString && !stored.isNull())
            QCOMPARE(t->FieldByName(QStringLiteral("Comment")).AsString().size(),
                stored.toString().size());
    }

    void anEditedTextIsShownAsTyped()
    {
        StoreFixture f;
        storeComment(f, QStringLiteral("old"));
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        t->Edit();
        t->FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("new text"));
        bool cut = true;
        QCOMPARE(
            t->FieldByName(QStringLiteral("Comment")).shownText(3, &cut), QStringLiteral("new"));
        QVERIFY(cut);
        QCOMPARE(t->FieldByName(QStringLiteral("Comment")).shownText(50, &cut),
            QStringLiteral("new text"));
        QVERIFY(!cut);
    }
};

QTEST_GUILESS_MAIN(TextPrefixTest)
#include "tst_text_prefix.moc"
