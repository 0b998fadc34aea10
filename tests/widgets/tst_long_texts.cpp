/*
 * Binds DBEdit and DBMemo to fields of ot_etalon.db and checks what a length limit does to the
 * widget, the record and the operator's messages. Each test adds its records, sets the limit,
 * calls reload() so that the widget takes the text under that limit, and then compares the widget
 * with the field read back from the table. The fixture's error sink appends to m_said, which
 * init() empties before each test, so a count of messages covers one test and one data row.
 */
#include "StoreFixture.h"
#include "store/Field.h"
#include "store/TableErrorSink.h"
#include "widgets/DBEdit.h"
#include "widgets/DBMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace orvex;

// Texts longer than a field takes: a damaged base's record is shown cut, marked and never
// written back; typing and pasting stop at the limit with a word to the operator.
class LongTextsTest : public QObject
{
    Q_OBJECT

    QStringList m_said;

    static void addEtalon(Table& t, const QString& comment, const QString& lx)
    {
        t.Insert();
        t.FieldByName(QStringLiteral("Comment")).setAsString(comment);
        t.FieldByName(QStringLiteral("Lx")).setAsString(lx);
        t.Post();
    }

private slots:
    void init() { m_said.clear(); }
    // Fixtures whose session reports to m_said.
    TableErrorSink said()
    {
        return [this](const QString& m) { m_said << m; };
    }

    void aHugeStoredTextIsShownCutAndNotWrittenBack_data()
    {
        QTest::addColumn<int>("stored"); // characters in the record
        QTest::addColumn<bool>("cut");
        QTest::newRow("within the limit") << 200 << false;
        QTest::newRow("2 million characters") << 2'000'000 << true;
    }
    void aHugeStoredTextIsShownCutAndNotWrittenBack()
    {
        QFETCH(int, stored);
        QFETCH(bool, cut);
        StoreFixture f(said());
        auto t = f.open(QStringLiteral("ot_etalon.db"));
        // Both fill characters are one QChar each, so size() equals the stored count whatever the
        // text takes in bytes.
        addEtalon(*t, QString(stored, u'я'), QString(stored, u'7'));
        addEtalon(*t, QStringLiteral("короткий"), QStringLiteral("2.5"));
        t->First();
        DBMemo memo(*t, QStringLiteral("Comment"));
        memo.setMaxLength(4096);
        memo.reload();
        DBEdit edit(*t, QStringLiteral("Lx"));
        edit.setMaxLength(255);
        edit.reload();
        // One flag serves both widgets because the rows avoid the gap between the limits: 200 is
        // under both 255 and 4096, 2,000,000 is over both.
        QCOMPARE(memo.isReadOnly(), cut);
        QCOMPARE(edit.isReadOnly(), cut);
        // The slack of 200 leaves room for the mark that the memo adds to a cut text.
        QVERIFY(memo.toPlainText().size() <= 4096 + 200);
        QCOMPARE(memo.toPlainText().contains(QStringLiteral("…текст сокращён")), cut);
        QVERIFY(edit.text().size() <= 255);
        // Typing into a cut text is refused: the record keeps all of it.
        if (cut)
            QTest::keyClicks(&memo, "x");
        t->Next();
        QVERIFY(!memo.isReadOnly());
        QCOMPARE(memo.toPlainText(), QStringLiteral("короткий"));
        t->First();
        // The length comes from the field, not from a widget, so a cut text written back by the
        // key press or by the moves between records would show here.
        QCOMPARE(t->FieldByName(QStringLiteral("Comment")).AsString().size(), qsizetype(stored));
        QCOMPARE(t->FieldByName(QStringLiteral("Lx")).AsString().size(), qsizetype(stored));
    }

    void aOneLineFieldSaysItIsFull()
    {
        StoreFixture f(said());
        auto t = f.open(QStringLiteral("ot_etalon.db"));
        addEtalon(*t, QString(), QStringLiteral("2.5"));
        DBEdit edit(*t, QStringLiteral("Lx"));
        edit.setMaxLength(6);
        edit.reload();
        // Puts the cursor after "2.5" with nothing selected, so the digits are appended instead of
        // replacing the text.
        edit.end(false);
        QTest::keyClicks(&edit, "1234"); // three fit, the rest is refused
        QCOMPARE(edit.text(), QStringLiteral("2.5123"));
        QCOMPARE(t->FieldByName(QStringLiteral("Lx")).AsString(), QStringLiteral("2.5123"));
        QCOMPARE(m_said.size(), 1);
        QVERIFY2(
            m_said[0].startsWith(QStringLiteral("Текст длиннее 6 знаков")), qPrintable(m_said[0]));
    }

    void typingAndPastingStopAtTheLimit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("typed") << "type";
        QTest::newRow("pasted") << "paste";
    }
    void typingAndPastingStopAtTheLimit()
    {
        QFETCH(QString, how);
        StoreFixture f(said());
        auto t = f.open(QStringLiteral("ot_etalon.db"));
        addEtalon(*t, QStringLiteral("abc"), QString());
        DBMemo memo(*t, QStringLiteral("Comment"));
        memo.setMaxLength(8);
        memo.reload();
        memo.moveCursor(QTextCursor::End);
        if (how == QLatin1String("type")) {
            QTest::keyClicks(&memo, "defghijk"); // the ninth character is one too many
        } else {
            QApplication::clipboard()->setText(QString(1'000'000, u'z'));
            memo.paste();
        }
        QVERIFY(memo.toPlainText().size() <= 8);
        QVERIFY(t->FieldByName(QStringLiteral("Comment")).AsString().size() <= 8);
        // Typing "defgh" fills "abc" up to 8, then i, j and k are refused one by one, yet a single
        // message is expected for all three.
        QCOMPARE(m_said.size(), 1);
        QVERIFY2(
            m_said[0].startsWith(QStringLiteral("Текст длиннее 8 знаков")), qPrintable(m_said[0]));
    }
};

QTEST_MAIN(LongTextsTest)
#include "tst_long_texts.moc"
