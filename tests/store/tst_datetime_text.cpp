/*
 * Checks how DateTimeText turns moments into text and back. Qt Test calls the slot ending in _data
 * first, then runs the slot of the same name once per row, which fetches its columns by name. One
 * table gives each moment its text, its stamped value and its day text together; the other pairs
 * texts with the moments they parse to. initTestCase runs before them, so the rows are checked
 * under the locale it sets.
 */
#include "store/DateTimeText.h"

#include <QLocale>
#include <QTest>

using namespace orvex;

// The program's date-time text: whatever the desktop's locale, day first and whole seconds,
// the date alone at midnight; the day comparison takes its first ten characters.
class DateTimeTextTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A desktop whose own short format is M/d/yy must not change any text below.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void textAndStamp_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("stamped");
        QTest::addColumn<QString>("day");
        const QDate d(2026, 12, 5);
        // The 700 ms are cut, not rounded to 12:00:01, in the text and in the stamp alike.
        QTest::newRow("noon and 700 ms")
            << QDateTime(d, QTime(12, 0, 0, 700)) << "05.12.2026 12:00:00"
            << QDateTime(d, QTime(12, 0)) << "05.12.2026";
        QTest::newRow("exactly midnight: the date alone")
            << QDateTime(d, QTime(0, 0)) << "05.12.2026" << QDateTime(d, QTime(0, 0))
            << "05.12.2026";
        // The unrounded moment decides whether the time is shown: this text keeps 00:00:00, though
        // the stamp is exact midnight, whose own text is the date alone.
        QTest::newRow("one millisecond after midnight")
            << QDateTime(d, QTime(0, 0, 0, 1)) << "05.12.2026 00:00:00" << QDateTime(d, QTime(0, 0))
            << "05.12.2026";
        // Rounding up would carry 23:59:59.999 into 06.12.2026 and change the day.
        QTest::newRow("a second before midnight")
            << QDateTime(d, QTime(23, 59, 59, 999)) << "05.12.2026 23:59:59"
            << QDateTime(d, QTime(23, 59, 59)) << "05.12.2026";
        // No value: the time alone, which never equals a day.
        QTest::newRow("no value") << QDateTime() << "00:00:00" << QDateTime() << "00:00:00";
    }
    void textAndStamp()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        QFETCH(QDateTime, stamped);
        QFETCH(QString, day);
        QCOMPARE(DateTimeText::text(moment), text);
        QCOMPARE(DateTimeText::stamp(moment), stamped);
        QCOMPARE(DateTimeText::dayText(moment), day);
    }

    void parsesWhatTheTablesHold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("moment");
        QTest::newRow("ISO, as stored")
            << "2026-12-05T08:07:06" << QDateTime({2026, 12, 5}, {8, 7, 6});
        QTest::newRow("shown") << "05.12.2026 08:07:06" << QDateTime({2026, 12, 5}, {8, 7, 6});
        QTest::newRow("hour of one digit")
            << "05.12.2026 8:07:06" << QDateTime({2026, 12, 5}, {8, 7, 6});
        QTest::newRow("date alone") << "05.12.2026" << QDateTime({2026, 12, 5}, {0, 0});
        // A refused text gives an invalid QDateTime, which compares equal to the default one here.
        QTest::newRow("month first: refused") << "12/5/26" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void parsesWhatTheTablesHold()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, moment);
        QCOMPARE(DateTimeText::parse(text), moment);
    }
};

QTEST_MAIN(DateTimeTextTest)
#include "tst_datetime_text.moc"
