/*
 * Checks the text FormatFloat returns for a number format, a value and a locale. One data table
 * holds the cases and one test body runs once per row, so a new case needs just a new row. The
 * first rows use the bar and axis formats, and the later ones use short formats that each pin down
 * one rule: sections, quoted text, padding or digit placement.
 */
#include "measure/FormatFloat.h"

#include <QLocale>
#include <QTest>

using namespace orvex;

class TestFormatFloat : public QObject
{
    Q_OBJECT

private slots:
    void format_data();
    void format();
};

void TestFormatFloat::format_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QLocale>("locale");
    // '_' stands for the locale's group separator (a no-break space in Russian).
    QTest::addColumn<QString>("expected");

    const QLocale c = QLocale::c();
    const QLocale ru(QLocale::Russian);
    const QString bar = QStringLiteral("#.##");
    const QString axis = QStringLiteral("#,##0.00;(#,##0.00)");

    QTest::newRow("bar: fraction only") << bar << 0.5 << c << ".5";
    QTest::newRow("bar: no point without fraction digits") << bar << 12.0 << c << "12";
    QTest::newRow("bar: two decimals") << bar << 1.234 << c << "1.23";
    // With # on both sides of the point no digit is required, so a zero gives an empty text and
    // not "0".
    QTest::newRow("bar: zero is empty") << bar << 0.0 << c << "";
    QTest::newRow("bar: rounds to zero, no sign") << bar << -0.004 << c << "";
    // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
    // "1". The expected 1.01 holds when the shortest decimal form is what gets rounded.
    QTest::newRow("bar: half rounds up on the decimal form") << bar << 1.005 << c << "1.01";
    QTest::newRow("bar: half away from zero") << bar << -2.675 << c << "-2.68";
    // 0.995 rounds to 1.00. The carry has to bring up an integer digit that was not there before,
    // and the two zeros then drop out together with the point.
    QTest::newRow("bar: carry into the integer part") << bar << 0.995 << c << "1";
    QTest::newRow("bar: extra integer digits") << bar << 1234.5 << c << "1234.5";
    QTest::newRow("bar: Russian point") << bar << 1.25 << ru << "1,25";

    QTest::newRow("axis ru: negative section") << axis << -1234.5 << ru << "(1_234,50)";
    QTest::newRow("axis ru: positive") << axis << 1234.5 << ru << "1_234,50";
    QTest::newRow("axis ru: millions") << axis << 1234567.891 << ru << "1_234_567,89";
    QTest::newRow("axis ru: no zero section") << axis << 0.0 << ru << "0,00";
    // The section is chosen after rounding: -0.001 becomes 0.00, so it takes the first section and
    // gets no parentheses.
    QTest::newRow("axis ru: tiny negative is zero") << axis << -0.001 << ru << "0,00";
    QTest::newRow("axis C") << axis << -1234.5 << c << "(1_234.50)";
    // Grouping has to follow rounding: 999.999 has three integer digits, but its rounded form
    // 1000.00 needs a separator.
    QTest::newRow("axis: rounding opens a group") << axis << 999.999 << c << "1_000.00";
    QTest::newRow("axis: below a thousand") << axis << 0.25 << c << "0.25";

    // The value is not multiplied by 100: 12.34 stays 12.3 and the sign is copied as text.
    QTest::newRow("percent is literal") << "##0.# %" << 12.34 << c << "12.3 %";
    QTest::newRow("percent is literal, ru") << "##0.# %" << 12.34 << ru << "12,3 %";
    QTest::newRow("percent, small") << "##0.# %" << 0.04 << c << "0 %";

    QTest::newRow("no negative section: leading minus") << "0.00" << -2.5 << c << "-2.50";
    QTest::newRow("empty negative section: leading minus") << "0;;'nil'" << -3.0 << c << "-3";
    QTest::newRow("zero section") << "0;;'nil'" << 0.0 << c << "nil";
    // 0.04 has no digit left at the one decimal of the first section, so the third section is
    // used, and its unquoted letters come out as they are.
    QTest::newRow("zero section for a value rounding to zero")
        << "0.0;-0.0;zero" << 0.04 << c << "zero";
    QTest::newRow("empty zero section: positive") << "0.0;(0.0);" << 0.0 << c << "0.0";
    QTest::newRow("quoted ; is not a section") << "\"a;b\"0" << 7.0 << c << "a;b7";
    QTest::newRow("quoted placeholders are literal") << "'#'0\"0.\"" << 5.0 << c << "#50.";
    QTest::newRow("leading zeros") << "0000" << 12.0 << c << "0012";
    QTest::newRow("grouped leading zeros") << "0,000" << 5.0 << c << "0_005";
    QTest::newRow("zeros up to the last 0") << "0.0#" << 12.0 << c << "12.0";
    // A 0 further right makes the # before it required too, so both decimals are written.
    QTest::newRow("# before 0 in the fraction") << "0.#0" << 12.5 << c << "12.50";
    QTest::newRow("second point ignored") << "0.0.0" << 1.25 << c << "1.25";
    QTest::newRow("comma in the fraction ignored") << "0.0,0" << 1.25 << c << "1.25";
    QTest::newRow("point without integer placeholders") << ".00" << 12.5 << c << "12.50";
    // Digits fill the placeholders across the literal: 34 goes behind the dash and 12 in front of
    // it.
    QTest::newRow("literal between digits") << "00-00" << 1234.0 << c << "12-34";
    // 1e20 is beyond the range of a 64-bit integer, so the digits cannot be made by way of one.
    QTest::newRow("large value") << "0" << 1e20 << c << "100000000000000000000";
    QTest::newRow("empty format: general form") << "" << 1.5 << ru << "1,5";
}

void TestFormatFloat::format()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);

    // The separator comes from the row's own locale, which makes it a comma for the C rows. An
    // underscore meant as literal text in an expected value would be replaced as well.
    expected.replace(u'_', locale.groupSeparator());
    QCOMPARE(FormatFloat(format, value, locale), expected);
}

QTEST_GUILESS_MAIN(TestFormatFloat)
#include "tst_formatfloat.moc"
