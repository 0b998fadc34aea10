/*
 * Checks the 6 by 2 grid of flows apart from any widget, from the text in a cell to the figure
 * stored in the client table. Texts come in by hand, as an open entry or from a record;
 * CheckFlowDeviation then compares each flow with the median of its row and sets the marks, which
 * stay as they were until it is called again. Two parsers are held to different rules:
 * flowCellInteger throws on text it can't take, while readFlowEntry returns a refusal with its
 * reason. Storing goes one field at a time, and second cursors on the same table show what really
 * reached it.
 */
#include "StoreFixture.h"
#include "clients/FlowGrid.h"
#include "store/Field.h"
#include "store/TableError.h"

#include <QSignalSpy>
#include <QTest>

using orvex::FlowGrid;
using orvex::Table;
using orvex::TableError;

// Qt Test runs the private slots as tests and feeds each one the rows of the slot of the same name
// ending in _data. The static helpers are plain private functions, so they are not run as tests.
// Each test that needs a grid builds its own, so no marks or typed text carry over.
class TstFlowGrid : public QObject
{
    Q_OBJECT

private:
    // Row 1 maps to PhA_ and any other row to PhB_, so (6, 2) gives PhB_6. Columns count from 1,
    // as in the grid, where column 0 holds the captions.
    static QString field(int column, int row)
    {
        return (row == 1 ? QStringLiteral("PhA_") : QStringLiteral("PhB_"))
            + QString::number(column);
    }
    static void setRow(FlowGrid& g, int row, const QStringList& texts)
    {
        // QStringList::value gives an empty string past the end, so a short list also blanks the
        // cells it doesn't reach, and {} clears the whole row.
        for (int c = 1; c <= 6; ++c)
            g.setCell(c, row, texts.value(c - 1));
    }
    static QString marks(const FlowGrid& g, int row)
    {
        QString m;
        // One character per column, so a failed comparison shows at once which injector differs:
        // "000100" is column 4 alone.
        for (int c = 1; c <= 6; ++c)
            m += g.deviation(c, row) ? QLatin1Char('1') : QLatin1Char('0');
        return m;
    }
    static QStringList rowTexts(const FlowGrid& g, int row)
    {
        QStringList t;
        for (int c = 1; c <= 6; ++c)
            t << g.cell(c, row);
        return t;
    }
    // One stored record with the given flows (0 = no value written).
    static void addRecord(Table& t, const QList<int>& phA, const QList<int>& phB)
    {
        t.Insert();
        t.FieldByName(QStringLiteral("NrAvto")).setAsString(QStringLiteral("A123BC"));
        for (int c = 1; c <= 6; ++c) {
            // A 0, or a place past the end of the list, leaves the field unwritten rather than
            // storing a zero. Negative figures do get written, which fillFromRecord relies on for
            // its -7.
            if (phA.value(c - 1))
                t.FieldByName(field(c, 1)).setAsInteger(phA.value(c - 1));
            if (phB.value(c - 1))
                t.FieldByName(field(c, 2)).setAsInteger(phB.value(c - 1));
        }
        t.Post();
    }
    // The stored flows of the first record, as another cursor reads them.
    static QList<int> storedFlows(StoreFixture& f)
    {
        // A newly opened cursor is used so that the figures come from the table and not from the
        // record the tested cursor holds. The list runs PhA_1 to PhA_6, then PhB_1 to PhB_6.
        auto fresh = f.open(QStringLiteral("ot_klient.DB"));
        QList<int> v;
        for (int row = 1; row <= 2; ++row)
            for (int c = 1; c <= 6; ++c)
                v << fresh->FieldByName(field(c, row)).AsInteger();
        return v;
    }

private slots:
    void fixedTexts()
    {
        FlowGrid g;
        QCOMPARE(g.cell(0, 0), QString());
        for (int c = 1; c <= 6; ++c)
            QCOMPARE(g.cell(c, 0), QString::number(c));
        QCOMPARE(g.cell(0, 1), QStringLiteral("до"));
        QCOMPARE(g.cell(0, 2), QStringLiteral("после"));
        // Captions are not input.
        g.setCell(0, 1, QStringLiteral("100"));
        // Row 0 and column 0 must ignore setCell; otherwise the 100 would replace the column
        // number 3 or the row caption.
        g.setCell(3, 0, QStringLiteral("100"));
        QCOMPARE(g.cell(0, 1), QStringLiteral("до"));
        QCOMPARE(g.cell(3, 0), QStringLiteral("3"));
    }

    void deviation_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");

        // The median of the row, not its mean: one bad injector marks only itself.
        const QString h = QStringLiteral("100");
        // The mean here would be 93.75, putting each 100 about 6.7 % above it and over the 5 %
        // limit, so all four would be marked. Against the median of 100 only 75 is off, by 25 %.
        QTest::newRow("100 100 100 75 marks only 4")
            << 1 << QStringList {h, h, h, "75"} << "000100";
        // Sorted: 60, 95, 118, 119, 120, 121, so the median is 118.5. 95 is about 20 % below it
        // and 60 about 49 %, while 121 is only 2 % above.
        QTest::newRow("120 118 95 121 60 119 marks only 3 and 5")
            << 2 << QStringList {"120", "118", "95", "121", "60", "119"} << "001010";
        // This row and the three after it pin the default limit on both sides: exactly 5 % off is
        // still within, 6 % is not.
        QTest::newRow("5 % above the median is within")
            << 1 << QStringList {h, h, h, h, h, "105"} << "000000";
        QTest::newRow("6 % above is marked") << 2 << QStringList {h, h, h, h, h, "106"} << "000001";
        QTest::newRow("5 % below is within") << 1 << QStringList {h, h, h, h, h, "95"} << "000000";
        QTest::newRow("6 % below is marked") << 2 << QStringList {h, h, h, h, h, "94"} << "000001";
        // The median is (100 + 110) / 2 = 105, which leaves each flow about 4.8 % away. Taking
        // either middle value instead would put the other pair about 10 % off and mark it.
        QTest::newRow("even count: the median between the middle two")
            << 1 << QStringList {h, h, "110", "110"} << "000000";
        QTest::newRow("three flows are judged") << 1 << QStringList {h, h, "150"} << "001000";
        // Both flows lie 20 % from their median of 125, yet neither is marked: below three flows
        // there is no telling which one is wrong.
        QTest::newRow("two flows: nothing marked") << 2 << QStringList {h, "150"} << "000000";
        QTest::newRow("one cell") << 1 << QStringList {"", "", "77"} << "000000";
        QTest::newRow("empty cells do not count")
            << 1 << QStringList {h, "", h, "", h, "108"} << "000001";
        QTest::newRow("zero cells do not count")
            << 2 << QStringList {h, "0", h, "0", h, "108"} << "000001";
        // The minimum of three applies to the flows left after zeros and blanks are dropped, not
        // to the cells filled in. Here only 100 and 150 remain.
        QTest::newRow("zeros leave two flows: nothing marked")
            << 1 << QStringList {h, "0", "0", "", "", "150"} << "000000";
        QTest::newRow("negative cells are ignored")
            << 1 << QStringList {"-500", h, h, h, h, "108"} << "000001";
        QTest::newRow("all empty") << 2 << QStringList {} << "000000";
        QTest::newRow("only zero and negative") << 1 << QStringList {"0", "-3", "0"} << "000000";
        QTest::newRow("leading blank") << 1 << QStringList {h, h, h, h, h, " 108"} << "000001";
    }
    void deviation()
    {
        QFETCH(int, row);
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);
        FlowGrid g;
        // The other row deviates wildly: each row has a mean of its own.
        setRow(g, 3 - row, {"10", "500", "10", "500", "10", "500"});
        setRow(g, row, texts);
        g.CheckFlowDeviation();
        QCOMPARE(marks(g, row), expected);
        QCOMPARE(marks(g, 3 - row), QStringLiteral("111111"));

        // A second check starts from clear marks.
        setRow(g, 3 - row, {});
        g.CheckFlowDeviation();
        QCOMPARE(marks(g, 3 - row), QStringLiteral("000000"));
        QCOMPARE(marks(g, row), expected);
    }

    void badCellKeepsMarks()
    {
        FlowGrid g;
        setRow(g, 1, {"100", "100", "100", "100", "100", "108"});
        g.CheckFlowDeviation();
        QCOMPARE(marks(g, 1), QStringLiteral("000001"));
        // The row would have no mark any more, and the other row would get one.
        setRow(g, 1, {"100", "100", "100", "100", "100", "100"});
        // The trailing blank in "12 " is what makes flowCellInteger throw. Both rows have to be
        // read before any mark changes: row 1 comes first and is now level, so marking it as soon
        // as it was read would have lost its old mark.
        setRow(g, 2, {"100", "100", "100", "100", "100", "12 "});
        QVERIFY_THROWS_EXCEPTION(TableError, g.CheckFlowDeviation());
        QCOMPARE(marks(g, 1), QStringLiteral("000001"));
        QCOMPARE(marks(g, 2), QStringLiteral("000000"));
    }

    // A cell being typed into counts with what is typed, as each key comes; the cell itself
    // keeps the record's value (what the report reads) until the entry is stored.
    void typedTextCounts_data()
    {
        QTest::addColumn<QString>("typed"); // into «до» 4 of 100 100 100 100 100 100
        QTest::addColumn<QString>("expected");
        QTest::newRow("a first digit: 7 is far below") << "7"
                                                       << "000100";
        QTest::newRow("75 still") << "75"
                                  << "000100";
        QTest::newRow("back to 100") << "100"
                                     << "000000";
        QTest::newRow("blank is no flow") << ""
                                          << "000000";
        QTest::newRow("a sign alone is no flow yet") << "-"
                                                     << "000000";
        QTest::newRow("a text that is no flow counts as none") << "12a"
                                                               << "000000";
        QTest::newRow("blanks around are no matter") << " 130 "
                                                     << "000100";
    }
    void typedTextCounts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        FlowGrid g;
        setRow(g, 1, {"100", "100", "100", "100", "100", "100"});
        // The entry lies over the cell without replacing its text. It is read by the lenient rules
        // of readFlowEntry, so " 130 " counts as 130, and "12a" drops out of the row instead of
        // throwing as a stored cell's text would.
        g.setTyped(4, 1, typed);
        g.CheckFlowDeviation();
        QCOMPARE(marks(g, 1), expected);
        QCOMPARE(g.cell(4, 1), QStringLiteral("100"));
        const auto flows = g.rowFlows(1);
        const orvex::FlowEntry entry = orvex::readFlowEntry(typed);
        // Index 3 is column 4. Being accepted isn't enough to count as a flow: a blank is accepted
        // as 0 but gives no value here, just like the refused "12a".
        QCOMPARE(flows[3],
            entry.accepted() && entry.value > 0 ? std::optional<int>(entry.value)
                                                : std::optional<int>());
        QCOMPARE(flows[0], std::optional<int>(100));
        // The other row and the other cells are their own.
        QCOMPARE(g.rowFlows(2)[3], std::optional<int>());
        // Dropping the entry brings the cell's own 100 back into the count, as when typing is
        // abandoned. The marks follow only after the next check.
        g.clearTyped();
        g.CheckFlowDeviation();
        QCOMPARE(marks(g, 1), QStringLiteral("000000"));
        QCOMPARE(g.rowFlows(1)[3], std::optional<int>(100));
    }

    // The workshop's flow norm (of the record's injector type) draws the line.
    void marksFollowTheNorms()
    {
        FlowGrid g;
        setRow(g, 1, {"100", "100", "100", "100", "100", "108"});
        g.CheckFlowDeviation();
        QCOMPARE(marks(g, 1), QStringLiteral("000001"));
        // A changed copy of the norms takes effect only once setNorms hands it back. With the
        // limit at 10 %, 108 is within and 112 is over.
        orvex::Norms wider = g.norms();
        wider.set(orvex::NormKey::FlowSetNormal, 10, orvex::NormSource::Workshop);
        g.setNorms(wider);
        g.CheckFlowDeviation();
        QCOMPARE(marks(g, 1), QStringLiteral("000000"));
        setRow(g, 1, {"100", "100", "100", "100", "100", "112"});
        g.CheckFlowDeviation();
        QCOMPARE(marks(g, 1), QStringLiteral("000001"));
    }

    void fillFromRecord()
    {
        StoreFixture f;
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        addRecord(*t, {100, 100, 100, 100, 100, 108}, {});
        // The 0 is never written by addRecord, so the cell for PhA_2 must come out empty. The -7
        // is shown as stored, although the deviation check ignores negative flows.
        addRecord(*t, {-7, 0, 55}, {1, 2, 3, 4, 5, 6});

        FlowGrid g;
        t->First();
        g.fillFrom(*t);
        g.CheckFlowDeviation();
        QCOMPARE(rowTexts(g, 1), (QStringList {"100", "100", "100", "100", "100", "108"}));
        QCOMPARE(rowTexts(g, 2), (QStringList {"", "", "", "", "", ""}));
        QCOMPARE(marks(g, 1), QStringLiteral("000001"));
        QCOMPARE(marks(g, 2), QStringLiteral("000000"));

        // The next record replaces every cell, empty ones included.
        t->Next();
        g.fillFrom(*t);
        QCOMPARE(rowTexts(g, 1), (QStringList {"-7", "", "55", "", "", ""}));
        QCOMPARE(rowTexts(g, 2), (QStringList {"1", "2", "3", "4", "5", "6"}));
        QCOMPARE(t->state(), Table::State::Browse);
    }

    void cellInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");

        QTest::newRow("plain") << "120" << true << 120;
        QTest::newRow("leading blanks") << "  12" << true << 12;
        // Blanks are allowed in front but not behind, unlike in readFlowEntry, which takes them on
        // both sides.
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("negative") << "-5" << true << -5;
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("blank after sign") << "- 5" << false << 0;
        QTest::newRow("exponent") << "1e3" << false << 0;
        QTest::newRow("decimal point") << "12.5" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks only") << "   " << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("letters after digits") << "12a" << false << 0;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("one too large") << "2147483648" << false << 0;
        // Written as a subtraction because 2147483648 doesn't fit an int, so the smallest value
        // can't be formed by negating a literal of that type.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("one too small") << "-2147483649" << false << 0;
        QTest::newRow("far too large") << "99999999999999999999999" << false << 0;
        QTest::newRow("leading zeros") << "007" << true << 7;
    }
    void cellInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        if (valid) {
            QCOMPARE(orvex::flowCellInteger(text), value);
            return;
        }
        try {
            orvex::flowCellInteger(text);
            // Reached only if the call returned without throwing; a refused text must never pass
            // as a number.
            QFAIL("no error");
        } catch (const TableError& e) {
            QVERIFY2(
                e.message().startsWith(QStringLiteral("Расход «%1» — не целое число").arg(text)),
                qPrintable(e.message()));
        }
    }

    void flowEntry_data()
    {
        QTest::addColumn<QString>("text");
        // -1 can mark a refusal because an accepted entry is never below 0.
        QTest::addColumn<int>("value"); // -1: refused
        QTest::addColumn<QString>("rule"); // what the refusal says after the quoted text

        const QString notWhole = QStringLiteral("не целое число");
        const QString tooLarge = QStringLiteral("больше 9999");
        const QString negative = QStringLiteral("отрицательное число");
        QTest::newRow("plain") << "150" << 150 << "";
        QTest::newRow("blank is 0") << "" << 0 << "";
        QTest::newRow("blanks only are 0") << "   " << 0 << "";
        QTest::newRow("zero") << "0" << 0 << "";
        QTest::newRow("largest") << "9999" << 9999 << "";
        QTest::newRow("blanks around") << "  12 " << 12 << "";
        QTest::newRow("leading zeros") << "0007" << 7 << "";
        QTest::newRow("plus sign") << "+7" << 7 << "";
        QTest::newRow("one too large") << "10000" << -1 << tooLarge;
        QTest::newRow("whole but far too large") << "15014812015" << -1 << tooLarge;
        // Figures too long for an int must still be refused as too large, not as no whole number,
        // so the reason can't come from a failed int conversion alone.
        QTest::newRow("past int range") << "99999999999999999999999" << -1 << tooLarge;
        // Size is judged by value, not by the count of digits: twelve characters, yet 42 is in
        // range.
        QTest::newRow("zeros before a small one") << "000000000042" << 42 << "";
        QTest::newRow("letter") << "12a" << -1 << notWhole;
        QTest::newRow("decimal point") << "12.5" << -1 << notWhole;
        QTest::newRow("decimal comma") << "12,5" << -1 << notWhole;
        QTest::newRow("blank inside") << "1 2" << -1 << notWhole;
        QTest::newRow("sign only") << "-" << -1 << notWhole;
        QTest::newRow("negative") << "-5" << -1 << negative;
        QTest::newRow("large negative") << "-123456789012" << -1 << negative;
        // The minus sign alone doesn't make an entry negative; the value does, so -0 is accepted
        // while -5 is refused.
        QTest::newRow("minus zero is 0") << "-0" << 0 << "";
    }
    void flowEntry()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(QString, rule);
        const orvex::FlowEntry e = orvex::readFlowEntry(text);
        QCOMPARE(e.accepted(), value >= 0);
        if (value >= 0) {
            QCOMPARE(e.value, value);
            return;
        }
        const QString said = QStringLiteral("Расход «%1» — %2").arg(text.trimmed(), rule);
        QVERIFY2(e.refusal.startsWith(said), qPrintable(e.refusal));
        QVERIFY2(e.refusal.contains(QStringLiteral("от 0 до 9999")), qPrintable(e.refusal));
    }

    // One cell stored writes its field alone: a value another writer stored meanwhile in
    // another field stays. A value the cell already shows posts nothing.
    void storeCellWritesOnlyItsField()
    {
        StoreFixture f;
        auto t = f.open(QStringLiteral("ot_klient.DB"));
        addRecord(*t, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12});
        FlowGrid g;
        g.fillFrom(*t);

        // This change comes after the grid was filled, so the grid still shows 3 for PhA_3.
        // Writing back the whole row from the grid would undo the 55.
        auto other = f.open(QStringLiteral("ot_klient.DB"));
        other->Edit();
        other->FieldByName(QStringLiteral("PhA_3")).setAsInteger(55);
        other->Post();

        // The spy starts after addRecord, whose own Post would otherwise be counted.
        QSignalSpy posts(t.get(), &Table::afterPost);
        QVERIFY(g.storeCell(*t, 1, 1, 150));
        QVERIFY(g.storeCell(*t, 6, 2, 0));
        QCOMPARE(posts.count(), 2);
        QCOMPARE(t->state(), Table::State::Browse);
        QCOMPARE(storedFlows(f), (QList<int> {150, 2, 55, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
        QCOMPARE(g.cell(1, 1), QStringLiteral("150"));
        // A stored 0 is shown as an empty cell, so the text alone can't tell a flow of zero from
        // no figure.
        QCOMPARE(g.cell(6, 2), QString());

        // What the cell shows already, and the labels: nothing posted.
        QVERIFY(!g.storeCell(*t, 2, 1, 2));
        QVERIFY(!g.storeCell(*t, 6, 2, 0));
        QVERIFY(!g.storeCell(*t, 0, 1, 5));
        QVERIFY(!g.storeCell(*t, 1, 0, 5));
        QCOMPARE(posts.count(), 2);
        QCOMPARE(storedFlows(f), (QList<int> {150, 2, 55, 4, 5, 6, 7, 8, 9, 10, 11, 0}));

        // A cell emptied is no figure: stored empty, where a typed 0 is a flow of none. An
        // empty cell emptied again posts nothing; a 0 typed into it does.
        auto isNull = [&f](const char* name) {
            auto fresh = f.open(QStringLiteral("ot_klient.DB"));
            return fresh->FieldByName(QLatin1String(name)).isNull();
        };
        QVERIFY(!isNull("PhB_6"));
        QVERIFY(g.storeCell(*t, 5, 2, std::nullopt));
        QVERIFY(isNull("PhB_5"));
        QCOMPARE(g.cell(5, 2), QString());
        QVERIFY(!g.storeCell(*t, 5, 2, std::nullopt));
        QVERIFY(g.storeCell(*t, 5, 2, 0));
        QVERIFY(!isNull("PhB_5"));
        // PhB_6 holds 0 and its cell already looks empty, yet emptying it must post, since the
        // record goes from 0 to null. The test for "nothing changed" therefore can't go by the
        // shown text.
        QVERIFY(g.storeCell(*t, 6, 2, std::nullopt));
        QVERIFY(isNull("PhB_6"));
        // Two posts from the first part and three here: PhB_5 emptied, PhB_5 set to 0, PhB_6
        // emptied. The repeated emptying of PhB_5 adds none.
        QCOMPARE(posts.count(), 5);
    }
};

// Runs on a QCoreApplication, enough because these tests use no widgets. The moc file is included
// below, after the class, because a class with Q_OBJECT defined in a .cpp needs its generated code
// in the same unit.
QTEST_GUILESS_MAIN(TstFlowGrid)
#include "tst_flow_grid.moc"
