#include "StoreFixture.h"
#include "records/NormsBook.h"
#include "store/Field.h"
#include "store/TableError.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using orvex::InjectorType;
using orvex::NormKey;
using orvex::Norms;
using orvex::NormsBook;
using orvex::NormSource;
using orvex::Table;

Q_DECLARE_METATYPE(InjectorType)

namespace {

// A row put into the norms table as another program (or a careless hand) would.
void addRow(Table& t, int type, const QString& norm, const QVariant& value)
{
    t.Insert();
    t.FieldByName("InjType").setAsInteger(type);
    t.FieldByName("Norm").setAsString(norm);
    if (value.isValid())
        t.FieldByName("Value").setAsFloat(value.toDouble());
    t.Post();
}

// The rows of the table as "type Norm value", in record order.
QStringList rowsOf(Table& t)
{
    QStringList rows;
    t.First();
    for (int i = 0; i < t.recordCount(); ++i, t.Next())
        rows << QStringLiteral("%1 %2 %3")
                    .arg(t.FieldByName("InjType").AsInteger())
                    .arg(t.FieldByName("Norm").AsString())
                    .arg(t.FieldByName("Value").AsString());
    return rows;
}

constexpr InjectorType Types[] = {InjectorType::Lpg, InjectorType::Petrol, InjectorType::Gdi,
    InjectorType::Fsa, InjectorType::Other};

} // namespace

// The workshop's norms over the built-in ones, kept in the base's norms table, on both engines.
class TstNormsBook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_TEST_ENGINE(); }

    void anEmptyTableGivesTheDefaults()
    {
        StoreFixture f;
        auto t = f.open("ot_norms.DB");
        NormsBook book(*t);
        for (InjectorType type : Types)
            QCOMPARE(book.forType(type), Norms::defaults(type));
        QCOMPARE(book.forType(InjectorType::Unknown), Norms::defaults(InjectorType::Unknown));
        // A closed table (one that did not open) is the defaults too, not an error.
        Table closed(f.session);
        closed.setDatabaseName(f.dir);
        closed.setTableName("ot_norms.DB");
        QCOMPARE(
            NormsBook(closed).forType(InjectorType::Petrol), Norms::defaults(InjectorType::Petrol));
    }

    // A value set is the workshop's for that type only, stored as one row, read by a book
    // opened later (another start); the default's value removes the row again.
    void aValueSetIsStoredForItsTypeOnly_data()
    {
        QTest::addColumn<InjectorType>("type");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("value");
        QTest::newRow("petrol resistance from")
            << InjectorType::Petrol << int(NormKey::RxMin) << 12.5;
        QTest::newRow("LPG opening, attention")
            << InjectorType::Lpg << int(NormKey::GbEtalonAttention) << 25.0;
        QTest::newRow("other type, flow balance")
            << InjectorType::Other << int(NormKey::FlowSetNormal) << 3.0;
        QTest::newRow("a small fraction") << InjectorType::Gdi << int(NormKey::RxMax) << 0.1 + 0.2;
    }
    void aValueSetIsStoredForItsTypeOnly()
    {
        QFETCH(InjectorType, type);
        QFETCH(int, key);
        QFETCH(double, value);
        const auto k = NormKey(key);
        StoreFixture f;
        auto t = f.open("ot_norms.DB");
        {
            NormsBook book(*t);
            QSignalSpy changed(&book, &NormsBook::changed);
            book.setValue(type, k, value);
            QCOMPARE(changed.count(), 1);
            QCOMPARE(book.forType(type)[k], value);
            QCOMPARE(book.forType(type).source(k), NormSource::Workshop);
            for (InjectorType other : Types)
                if (other != type)
                    QCOMPARE(book.forType(other), Norms::defaults(other));
            // Only that threshold changed.
            Norms expected = Norms::defaults(type);
            expected.set(k, value, NormSource::Workshop);
            QCOMPARE(book.forType(type), expected);
            // Set again: the same row, changed.
            book.setValue(type, k, value * 2);
            QCOMPARE(changed.count(), 2);
            QCOMPARE(t->recordCount(), 1);
        }
        t.reset();
        auto again = f.open("ot_norms.DB");
        NormsBook later(*again);
        QCOMPARE(later.forType(type)[k], value * 2);
        QCOMPARE(rowsOf(*again),
            QStringList {QStringLiteral("%1 %2 %3")
                             .arg(int(type))
                             .arg(orvex::normKeyName(k))
                             .arg(QString::number(value * 2, 'g', 15))});
        QSignalSpy changed(&later, &NormsBook::changed);
        later.setValue(type, k, Norms::defaults(type)[k]);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(again->recordCount(), 0);
        QCOMPARE(later.forType(type), Norms::defaults(type));
        // The default set where no row is: nothing written, nothing to tell.
        later.setValue(type, k, Norms::defaults(type)[k]);
        QCOMPARE(changed.count(), 1);
    }

    // «По умолчанию»: the type's rows go, unknown keys too; the other types keep theirs.
    void resetTypeDeletesThatTypesRows()
    {
        StoreFixture f;
        auto t = f.open("ot_norms.DB");
        NormsBook book(*t);
        book.setValue(InjectorType::Petrol, NormKey::RxMin, 10);
        book.setValue(InjectorType::Petrol, NormKey::FlowSetNormal, 4);
        book.setValue(InjectorType::Lpg, NormKey::RxMax, 4);
        QSignalSpy changed(&book, &NormsBook::changed);
        // A row stored through the table itself is heard once its post is over.
        addRow(*t, int(InjectorType::Petrol), "SomeNewerNorm", 1.5);
        QCOMPARE(changed.count(), 0);
        QVERIFY(changed.wait());
        changed.clear();
        book.resetType(InjectorType::Petrol);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(book.forType(InjectorType::Petrol), Norms::defaults(InjectorType::Petrol));
        QCOMPARE(book.forType(InjectorType::Lpg)[NormKey::RxMax], 4.0);
        QCOMPARE(rowsOf(*t), QStringList {"1 RxMax 4"});
        book.resetType(InjectorType::Petrol); // nothing there: no signal
        QCOMPARE(changed.count(), 1);
    }

    // Rows this program cannot use are passed over, never misread: an unknown key or type, no
    // number. Of two rows for one threshold the later counts, and a change keeps that one only.
    void rowsWrittenElsewhere()
    {
        StoreFixture f;
        auto t = f.open("ot_norms.DB");
        addRow(*t, 2, "RxMin", 9.0);
        addRow(*t, 2, "RxMin", 9.5);
        addRow(*t, 2, "NoSuchNorm", 1.0);
        addRow(*t, 2, "rxmax", 30.0); // keys are exact
        addRow(*t, 2, "RxLowMax", QVariant()); // no value
        addRow(*t, 0, "RxMax", 30.0);
        addRow(*t, 9, "RxMax", 30.0);
        NormsBook book(*t);
        Norms expected = Norms::defaults(InjectorType::Petrol);
        expected.set(NormKey::RxMin, 9.5, NormSource::Workshop);
        QCOMPARE(book.forType(InjectorType::Petrol), expected);
        QCOMPARE(book.forType(InjectorType::Unknown), Norms::defaults(InjectorType::Unknown));
        book.setValue(InjectorType::Petrol, NormKey::RxMin, 8);
        QCOMPARE(rowsOf(*t).filter(QStringLiteral("2 RxMin")), QStringList {"2 RxMin 8"});
        QCOMPARE(t->recordCount(), 6);
    }

    void refusedValues_data()
    {
        QTest::addColumn<InjectorType>("type");
        QTest::addColumn<double>("value");
        QTest::newRow("no type") << InjectorType::Unknown << 12.0;
        QTest::newRow("not a number")
            << InjectorType::Petrol << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << InjectorType::Petrol
                                  << std::numeric_limits<double>::infinity();
    }
    void refusedValues()
    {
        QFETCH(InjectorType, type);
        QFETCH(double, value);
        StoreFixture f;
        auto t = f.open("ot_norms.DB");
        NormsBook book(*t);
        QSignalSpy changed(&book, &NormsBook::changed);
        QVERIFY_THROWS_EXCEPTION(orvex::TableError, book.setValue(type, NormKey::RxMin, value));
        QCOMPARE(t->recordCount(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(t->state(), Table::State::Browse);
    }

    // Another station's «Нормы» edit reaches this one's book: it tells, and judges by it.
    void anotherStationsChangeIsHeard()
    {
        StoreFixture f;
        if (!f.onServer())
            QSKIP("stations share a server base; the server run (records_tst_norms_book_server)");
        auto here = f.open("ot_norms.DB");
        NormsBook book(*here);
        orvex::Session otherSession(QStringLiteral("station2"));
        otherSession.open();
        auto there = f.openIn(otherSession, "ot_norms.DB");
        NormsBook theirs(*there);
        QSignalSpy changed(&book, &NormsBook::changed);
        theirs.setValue(InjectorType::Gdi, NormKey::RxMax, 2.6);
        QTRY_COMPARE(book.forType(InjectorType::Gdi)[NormKey::RxMax], 2.6);
        QVERIFY(changed.count() >= 1);
        theirs.resetType(InjectorType::Gdi);
        QTRY_COMPARE(book.forType(InjectorType::Gdi), Norms::defaults(InjectorType::Gdi));
    }

    // An etalon's own overrides: one Key=value a line, read over any norms with the source
    // Etalon; what cannot be read is passed over.
    void etalonOverrides_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("read"); // Key=value of every override taken
        QTest::newRow("none") << QString() << QStringList();
        QTest::newRow("two") << "RxMin=12.5\nFlowSetNormal=4"
                             << QStringList {"RxMin=12.5", "FlowSetNormal=4"};
        QTest::newRow("spaces, CR LF, blank lines")
            << "  RxMax = 16 \r\n\r\n\tGbMinDifference=0.15\r\n"
            << QStringList {"RxMax=16", "GbMinDifference=0.15"};
        QTest::newRow("a comma typed by hand") << "RxMin=11,5" << QStringList {"RxMin=11.5"};
        QTest::newRow("unknown key, bad numbers, no key")
            << "FutureNorm=3\nRxMin=abc\nRxMax=\n=5\nRxLowMin=inf\nrxmin=2\njust text"
            << QStringList();
        QTest::newRow("the later line wins") << "RxMin=10\nRxMin=11" << QStringList {"RxMin=11"};
    }
    void etalonOverrides()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, read);
        const Norms base = Norms::defaults(InjectorType::Petrol);
        const Norms own = NormsBook::withOverrides(base, text);
        Norms expected = base;
        for (const QString& r : read)
            expected.set(*orvex::normKeyFromName(r.section(u'=', 0, 0)),
                r.section(u'=', 1).toDouble(), NormSource::Etalon);
        QCOMPARE(own, expected);
        // Written back: exactly the overrides, each as read.
        QCOMPARE(NormsBook::withOverrides(base, NormsBook::overridesText(own)), own);
    }

    // The memo written: the etalon's thresholds in key order with a dot, the unknown lines of
    // the memo it replaces kept (a newer program's), the rest dropped.
    void overridesTextKeepsWhatItDoesNotKnow()
    {
        Norms n = Norms::defaults(InjectorType::Lpg);
        n.set(NormKey::FlowSetNormal, 4.5, NormSource::Etalon);
        n.set(NormKey::RxMin, 0.9, NormSource::Etalon);
        n.set(NormKey::RxMax, 3.2, NormSource::Workshop); // not the etalon's: not written
        QCOMPARE(NormsBook::overridesText(n), QStringLiteral("RxMin=0.9\nFlowSetNormal=4.5"));
        QCOMPARE(
            NormsBook::overridesText(n, "RxMax=7\nFutureNorm = 2,5 \nnonsense\nGbDepthShare=40"),
            QStringLiteral("RxMin=0.9\nFlowSetNormal=4.5\nFutureNorm = 2,5"));
        n.set(NormKey::GbMinDifference, 0.1 + 0.2, NormSource::Etalon);
        const QString text = NormsBook::overridesText(n);
        QVERIFY2(text.contains("GbMinDifference=0.30000000000000004"), qPrintable(text));
        QCOMPARE(NormsBook::withOverrides(n, text), n);
    }

    // The norms read through the program's tables: the book follows the table opened and
    // closed (a base replaced).
    void followsTheTableOpenedAndClosed()
    {
        StoreFixture f;
        {
            auto t = f.open("ot_norms.DB");
            NormsBook(*t).setValue(InjectorType::Fsa, NormKey::TxSetNormal, 7);
        }
        Table t(f.session);
        t.setDatabaseName(f.dir);
        t.setTableName("ot_norms.DB");
        NormsBook book(t);
        QSignalSpy changed(&book, &NormsBook::changed);
        t.Open();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(book.forType(InjectorType::Fsa)[NormKey::TxSetNormal], 7.0);
        t.Close();
        QCOMPARE(changed.count(), 2);
        QCOMPARE(book.forType(InjectorType::Fsa), Norms::defaults(InjectorType::Fsa));
    }
};

QTEST_GUILESS_MAIN(TstNormsBook)
#include "tst_norms_book.moc"
