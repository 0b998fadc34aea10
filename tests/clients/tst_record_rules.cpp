/*
 * Checks the rules for client records: when one may be edited, what a new one starts with, what a
 * copy carries over and how the delete question names it. The tests that store records open the
 * client table from a StoreFixture of their own; openClients() adds the handler that fills in a
 * new record, so tests of inserting and copying go through it. The edit rule gets its present
 * moment as an argument, while dates set by the program are held between two clock readings.
 */
#include "StoreFixture.h"
#include "clients/FlowGrid.h"
#include "clients/RecordRules.h"
#include "store/DateTimeText.h"
#include "store/Field.h"

#include <QTest>

using orvex::Table;
namespace RecordRules = orvex::RecordRules;

class TstRecordRules : public QObject
{
    Q_OBJECT

private:
    // The name is taken as Latin-1, which is enough for the field names used here.
    static QString text(Table& t, const char* name)
    {
        return t.FieldByName(QLatin1String(name)).AsString();
    }
    static std::unique_ptr<Table> openClients(StoreFixture& f)
    {
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        // The table is also the context object, so the connection ends with it. The lambda keeps
        // the plain pointer because the owner is moved out to the caller while the table stays at
        // its address.
        QObject::connect(t.get(), &Table::afterInsert, t.get(),
            [p = t.get()] { RecordRules::TableKlAfterInsert(*p); });
        return t;
    }
    // Fills both the fields that a copy keeps and those it must leave empty. The new record stays
    // current afterwards, which copyRecord() relies on.
    static void addRecord(Table& t, const QString& nr, const QDateTime& date)
    {
        t.Insert();
        t.FieldByName(QStringLiteral("NrAvto")).setAsString(nr);
        t.FieldByName(QStringLiteral("Injector")).setAsString(QStringLiteral("Bosch 0280158"));
        t.FieldByName(QStringLiteral("Car")).setAsString(QStringLiteral("Лада Веста"));
        t.FieldByName(QStringLiteral("Odometr")).setAsString(QStringLiteral("123456"));
        t.FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("стучит"));
        t.FieldByName(QStringLiteral("PhA_1")).setAsInteger(100);
        t.FieldByName(QStringLiteral("PhB_6")).setAsInteger(90);
        // Has to follow Insert(): the handler connected in openClients() sets the date to the
        // present during the insert, and this replaces it.
        t.FieldByName(QStringLiteral("Date")).setAsDateTime(date);
        t.Post();
    }

private slots:
    void editable_data()
    {
        QTest::addColumn<QDateTime>("recordDate");
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("expected");

        const QDate today(2026, 12, 16);
        // A fixed present keeps the rows independent of the real clock.
        const QDateTime afternoon(today, QTime(14, 30, 15, 700));
        const QDateTime justAfterMidnight(today, QTime(0, 0, 0, 400));
        // Only the calendar day counts, not the hours in between: 23:59:59 is later than the
        // present of 14:30:15 and still editable, while yesterday's last second, under 15 hours
        // back, is not.
        QTest::newRow("today at midnight")
            << QDateTime(today, QTime(0, 0)) << false << afternoon << true;
        QTest::newRow("today late")
            << QDateTime(today, QTime(23, 59, 59)) << false << afternoon << true;
        QTest::newRow("yesterday's last second")
            << QDateTime(today.addDays(-1), QTime(23, 59, 59)) << false << afternoon << false;
        QTest::newRow("tomorrow") << QDateTime(today.addDays(1), QTime(0, 0)) << false << afternoon
                                  << false;
        // Day and month agree but the year differs, so the whole date has to be compared.
        QTest::newRow("same day a year ago")
            << QDateTime(today.addYears(-1), QTime(14, 30)) << false << afternoon << false;
        // A record without a date counts as not from today; the permission alone opens it.
        QTest::newRow("no date") << QDateTime() << false << afternoon << false;
        QTest::newRow("no date, permitted") << QDateTime() << true << afternoon << true;
        QTest::newRow("yesterday, permitted")
            << QDateTime(today.addDays(-1), QTime(10, 0)) << true << afternoon << true;
        // At 00:00:00.400 a record of 9:00 the same day is editable, and one stored less than two
        // seconds earlier, before midnight, is already locked.
        QTest::newRow("now just after midnight, record today")
            << QDateTime(today, QTime(9, 0)) << false << justAfterMidnight << true;
        QTest::newRow("now just after midnight, record yesterday") << QDateTime(today.addDays(-1),
            QTime(23, 59, 59)) << false << justAfterMidnight << false;
    }
    void editable()
    {
        QFETCH(QDateTime, recordDate);
        QFETCH(bool, permitted);
        QFETCH(QDateTime, now);
        QFETCH(bool, expected);
        QCOMPARE(RecordRules::KlEditable(recordDate, permitted, now), expected);
    }

    void afterInsertDefaults()
    {
        StoreFixture f;
        auto t = openClients(f);
        // The stored date has no milliseconds. A lower bound that had them, say 10:00:00.700,
        // would lie after a date of 10:00:00, so both bounds come from DateTimeText::now().
        const QDateTime before = orvex::DateTimeText::now();
        t->Insert();
        const QDateTime after = orvex::DateTimeText::now();
        QCOMPARE(t->state(), Table::State::Insert);
        const QDateTime date = t->FieldByName(QStringLiteral("Date")).AsDateTime();
        QVERIFY(date >= before && date <= after);
        QCOMPARE(date.time().msec(), 0);
        QCOMPARE(text(*t, "NrAvto"), QString());
        // The defaults make it a record to keep.
        QVERIFY(t->modified());
        // Posted with nothing typed in: the record is kept on the strength of its defaults, and
        // its date reads back unchanged.
        t->Post();
        QCOMPARE(t->recordCount(), 1);
        QCOMPARE(t->FieldByName(QStringLiteral("Date")).AsDateTime(), date);
    }

    void copyCaption()
    {
        QCOMPARE(RecordRules::copyCaption(QStringLiteral("A123BC")),
            QStringLiteral("Копировать запись:   A123BC"));
        // Without a number the caption keeps its three trailing blanks.
        QCOMPARE(RecordRules::copyCaption(QString()), QStringLiteral("Копировать запись:   "));
    }

    void copyRecord_data()
    {
        QTest::addColumn<QString>("nrAvto");
        QTest::newRow("number") << QStringLiteral("A123BC 77");
        QTest::newRow("no number") << QString();
    }
    void copyRecord()
    {
        QFETCH(QString, nrAvto);
        StoreFixture f;
        auto t = openClients(f);
        // Yesterday, so that the original is locked without permission and its date can't be
        // mistaken for the copy's.
        const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(11, 15, 30));
        // Makes the record to copy the second one; a copy taken from the first record would carry
        // "OTHER".
        addRecord(*t, QStringLiteral("OTHER"), yesterday);
        addRecord(*t, nrAvto, yesterday);
        QCOMPARE(text(*t, "NrAvto"), nrAvto);

        const QDateTime before = orvex::DateTimeText::now();
        RecordRules::CopyRecord(*t);
        const QDateTime after = orvex::DateTimeText::now();

        // CopyRecord() posts the copy itself and leaves it current, so the checks below read the
        // copy and not the original.
        QCOMPARE(t->state(), Table::State::Browse);
        QCOMPARE(t->recordCount(), 3);
        QCOMPARE(text(*t, "NrAvto"), nrAvto);
        QCOMPARE(text(*t, "Injector"), QStringLiteral("Bosch 0280158"));
        QCOMPARE(text(*t, "Car"), QStringLiteral("Лада Веста"));
        // Odometer and comment belong to the one visit and come out empty, though addRecord()
        // filled them in the original.
        QCOMPARE(text(*t, "Odometr"), QString());
        QCOMPARE(text(*t, "Comment"), QString());
        const QDateTime date = t->FieldByName(QStringLiteral("Date")).AsDateTime();
        QVERIFY(date >= before && date <= after);
        // No present is passed here, so the default applies; the copy dates from today and can be
        // edited at once.
        QVERIFY(RecordRules::KlEditable(date, false));
        orvex::FlowGrid flows;
        flows.fillFrom(*t);
        // Two rows of six cells, all empty in the copy, although the original has values in PhA_1
        // and PhB_6.
        for (int row = 1; row <= 2; ++row)
            for (int c = 1; c <= 6; ++c)
                QCOMPARE(flows.cell(c, row), QString());

        // The original stays as it was, still locked.
        auto fresh = f.open(QStringLiteral("ot_klient.DB"));
        // The original is still record 2 when the table is opened anew.
        fresh->setRecNo(2);
        QCOMPARE(text(*fresh, "NrAvto"), nrAvto);
        QCOMPARE(fresh->FieldByName(QStringLiteral("Date")).AsDateTime(), yesterday);
        QCOMPARE(text(*fresh, "Comment"), QStringLiteral("стучит"));
        QVERIFY(!RecordRules::KlEditable(
            fresh->FieldByName(QStringLiteral("Date")).AsDateTime(), false));
    }

    void deleteQuestionNamesTheRecord_data()
    {
        QTest::addColumn<QString>("nr");
        QTest::addColumn<QString>("car");
        QTest::addColumn<QString>("question");
        QTest::newRow("number and car") << "А123ВС77"
                                        << "Лада Веста"
                                        << "Удалить запись клиента А123ВС77 Лада Веста?";
        // Blanks around either part are dropped, so a single one separates number and car and none
        // is left before the question mark.
        QTest::newRow("blanks around") << "  А123ВС77"
                                       << "Лада  "
                                       << "Удалить запись клиента А123ВС77 Лада?";
        // With number and car both empty, the date and time take their place.
        QTest::newRow("neither: the date") << ""
                                           << ""
                                           << "Удалить запись клиента от 16.12.2026 09:30:15?";
        // 60 characters remain, followed by an ellipsis; the car after the number no longer shows.
        QTest::newRow("a huge number is cut")
            << QString(100000, u'A') << "Lada"
            << "Удалить запись клиента " + QString(60, u'A') + QChar(0x2026) + "?";
        // The break would split the question in two, so it is replaced by a blank.
        QTest::newRow("a line break is a blank") << "A1\nB2"
                                                 << "Lada"
                                                 << "Удалить запись клиента A1 B2 Lada?";
    }
    void deleteQuestionNamesTheRecord()
    {
        QFETCH(QString, nr);
        QFETCH(QString, car);
        QFETCH(QString, question);
        StoreFixture f;
        // Opened without the insert handler; the test sets the date itself, as the row without
        // number and car expects that exact text.
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        t->Insert();
        t->FieldByName(QStringLiteral("NrAvto")).setAsString(nr);
        t->FieldByName(QStringLiteral("Car")).setAsString(car);
        t->FieldByName(QStringLiteral("Date"))
            .setAsDateTime(QDateTime(QDate(2026, 12, 16), QTime(9, 30, 15)));
        t->Post();
        QCOMPARE(RecordRules::deleteQuestion(*t), question);
    }
};

// The rules and the flow grid are used here without a screen, so no GUI application is created.
QTEST_GUILESS_MAIN(TstRecordRules)
#include "tst_record_rules.moc"
