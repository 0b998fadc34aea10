/*
 * Checks which field values reach the file when edits are held, abandoned or made by two sessions
 * at once. The held tests share one path: twoRecords makes the base, holdRx assigns 9.25 over the
 * stored 1.5 and holds it, followUp plays the operator's next action, and stored reads the outcome
 * through a table of its own. The table in use and the file are both compared, since one could be
 * right while the other is wrong. The two-session test uses no hold and compares what each post
 * wrote.
 */
#include "StoreFixture.h"
#include "store/Field.h"

#include <QTest>

using orvex::Table;

// A command that assigns fields and then finds nothing to store holds its edit: the values it
// assigned must never be stored by whatever the operator does next, while what the operator
// typed before the command still is.
class TstHeldEdit : public QObject
{
    Q_OBJECT

private:
    static double rx(Table& t) { return t.FieldByName(QStringLiteral("Rx1")).AsFloat(); }
    static QString comment(Table& t) { return t.FieldByName(QStringLiteral("Comment")).AsString(); }
    // Both records get Rx1 = 1.5, and the table is left on the first, which is the one the tests
    // edit and stored reads.
    static std::unique_ptr<Table> twoRecords(StoreFixture& f)
    {
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        for (const char* nr : {"A123BC", "B456CD"}) {
            t->Insert();
            t->FieldByName(QStringLiteral("NrAvto")).setAsString(QLatin1String(nr));
            t->FieldByName(QStringLiteral("Rx1")).setAsFloat(1.5);
            t->Post();
        }
        t->First();
        return t;
    }
    // The order matters: the row is marked before Rx1 is assigned, so 9.25 falls after the mark
    // and is what the hold drops. A comment typed before this call falls before the mark and is
    // kept.
    static void holdRx(Table& t)
    {
        t.markRow();
        t.Edit();
        t.FieldByName(QStringLiteral("Rx1")).setAsFloat(9.25);
        t.holdUnposted();
    }
    // Record 1 as another cursor reads it from the file.
    static std::pair<double, QString> stored(StoreFixture& f)
    {
        // A newly opened table stands on its first record, so no move is needed to reach record 1.
        auto fresh = f.open(QStringLiteral("ot_klient.DB"));
        return {rx(*fresh), comment(*fresh)};
    }
    static void followUp(Table& t, const QString& what)
    {
        if (what == QLatin1String("scroll")) {
            // Record 2 is checked on the way, because a held 9.25 must not land there either.
            t.setRecNo(2);
            QCOMPARE(rx(t), 1.5);
            t.setRecNo(1);
        } else if (what == QLatin1String("post")) {
            t.Post();
        } else if (what == QLatin1String("edit")) {
            t.Edit();
            QCOMPARE(t.state(), Table::State::Edit);
            // Edit has to begin from an unmodified record; otherwise the Post below would store
            // the held value.
            QVERIFY(!t.modified());
            t.Post();
        }
    }

private slots:
    // Another station posts other fields of the record this one edits: the post writes only
    // what was changed here, so both stay, on a folder base as on a server one (where the
    // record was read at an older version).
    void aPostWritesOnlyItsOwnFields_data()
    {
        QTest::addColumn<QString>("here");
        QTest::addColumn<QString>("there");
        QTest::newRow("mileage here, car there") << "Odometr"
                                                 << "Car";
        QTest::newRow("comment here, a flow there") << "Comment"
                                                    << "PhA_1";
        QTest::newRow("a curve here, the comment there") << "DataTx1_X"
                                                         << "Comment";
        QTest::newRow("a date here, a resistance there") << "DateGraf"
                                                         << "Rx1";
    }
    void aPostWritesOnlyItsOwnFields()
    {
        QFETCH(QString, here);
        QFETCH(QString, there);
        StoreFixture f;
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        // Picks a text that suits the field's type by its name: PhA_1 gets 158, Rx1 gets 14.5,
        // DateGraf a date with time. The rest get eight characters, which in the blob field
        // DataTx1_X make eight bytes.
        const auto valueOf = [](const QString& field) {
            return field == QLatin1String("DateGraf")   ? QStringLiteral("04.01.2027 10:00:00")
                : field.startsWith(QLatin1String("Ph")) ? QStringLiteral("158")
                : field.startsWith(QLatin1String("Rx")) ? QStringLiteral("14.5")
                                                        : QStringLiteral("12345678");
        };
        const auto put = [&](Table& t, const QString& field) {
            orvex::Field& fd = t.FieldByName(field);
            if (orvex::isBlobType(fd.dataType()))
                fd.setAsBytes(valueOf(field).toLatin1());
            else
                fd.setAsString(valueOf(field));
        };
        auto a = f.open("ot_klient.DB");
        a->Insert();
        a->FieldByName("NrAvto").setAsString("А299ВС176");
        a->Post();
        // Both fields start empty, so the values found at the end can come from the two posts
        // alone.
        QCOMPARE(a->FieldByName(here).AsString(), QString());
        QCOMPARE(a->FieldByName(there).AsString(), QString());
        // The second session opens the table before either edit, so both start from the same
        // stored record.
        auto b = f.openIn(otherSession, "ot_klient.DB");
        a->Edit();
        put(*a, here);
        b->Edit();
        put(*b, there);
        b->Post();
        // This post comes last, from a record read before the other session's post. Writing the
        // whole row here would put the old empty value back over the other field.
        a->Post();
        QVERIFY(a->keptValues().empty());
        const auto got = [](Table& t, const QString& field) {
            orvex::Field& fd = t.FieldByName(field);
            return orvex::isBlobType(fd.dataType()) ? QString::fromLatin1(fd.asBytes())
                                                    : fd.AsString();
        };
        // Read through a new table, because the one that posted may still show its own earlier
        // copy of the other field.
        auto fresh = f.open("ot_klient.DB");
        QCOMPARE(got(*fresh, here), valueOf(here));
        QCOMPARE(got(*fresh, there), valueOf(there));
    }

    void initTestCase() { REQUIRE_TEST_ENGINE(); }

    void fromBrowse_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("another record and back") << "scroll";
        QTest::newRow("post") << "post";
        QTest::newRow("edit then post") << "edit";
    }
    void fromBrowse()
    {
        QFETCH(QString, what);
        StoreFixture f;
        auto t = twoRecords(f);
        holdRx(*t);
        QVERIFY(t->isHeld());
        QCOMPARE(t->state(), Table::State::Edit);
        // Holding does not take the value away at once: the field still reads 9.25 until the next
        // action.
        QCOMPARE(rx(*t), 9.25);

        followUp(*t, what);
        // Whichever action followed, the table ends browsing on record 1 with the stored 1.5 back
        // in the field.
        QCOMPARE(t->state(), Table::State::Browse);
        QVERIFY(!t->isHeld());
        QCOMPARE(t->recNo(), 1);
        QCOMPARE(rx(*t), 1.5);
        QCOMPARE(stored(f).first, 1.5);
    }

    void editedBefore_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("another record and back") << "scroll";
        QTest::newRow("post") << "post";
    }
    void editedBefore()
    {
        QFETCH(QString, what);
        StoreFixture f;
        auto t = twoRecords(f);
        t->Edit();
        // Typed before holdRx marks the row, so this is the operator's own change and has to
        // survive.
        t->FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("стучит"));
        holdRx(*t);

        followUp(*t, what);
        QCOMPARE(t->state(), Table::State::Browse);
        QCOMPARE(comment(*t), QStringLiteral("стучит"));
        QCOMPARE(rx(*t), 1.5);
        // Leaving the record stores the comment just as Post does, and in both cases without the
        // 9.25.
        QCOMPARE(stored(f), std::make_pair(1.5, QStringLiteral("стучит")));
    }

    void editedBeforeThenEdit()
    {
        StoreFixture f;
        auto t = twoRecords(f);
        t->Edit();
        t->FieldByName(QStringLiteral("Comment")).setAsString(QStringLiteral("стучит"));
        holdRx(*t);
        // The next change starts from the operator's edit, not from the held values.
        t->Edit();
        // This second Edit ends the hold but not the editing: the comment is still there, not yet
        // posted, and Rx1 is back at 1.5.
        QVERIFY(!t->isHeld());
        QCOMPARE(t->state(), Table::State::Edit);
        QCOMPARE(comment(*t), QStringLiteral("стучит"));
        QCOMPARE(rx(*t), 1.5);
        // One more change makes the post a real one, which is where a forgotten 9.25 would slip
        // into the file.
        t->FieldByName(QStringLiteral("Odometr")).setAsString(QStringLiteral("120000"));
        t->Post();
        QCOMPARE(stored(f), std::make_pair(1.5, QStringLiteral("стучит")));
    }
};

QTEST_GUILESS_MAIN(TstHeldEdit)
#include "tst_held_edit.moc"
