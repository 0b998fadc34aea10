/*
 * Checks the wording and number formatting used by the verdicts, together with the table of
 * default norms. Most tests call the text functions directly; summaries() fills a RecordVerdict
 * with grades by hand, so nothing is judged and only the sentences are under test. The expected
 * strings follow Russian grammar, where the noun and the verb change with the count.
 */
#include "VerdictFixture.h"
#include "verdict/OpeningDetector.h"
#include "verdict/Verdict.h"
#include "verdict/VerdictText.h"

#include <QTest>

using namespace orvex;
using namespace orvex::test;

class TestVerdictTexts : public QObject
{
    Q_OBJECT

private slots:
    void summaries_data();
    void summaries();
    void norms();
    void numbers_data();
    void numbers();
    void percentsAndPlurals();
};

// Unchecked injectors are left out of the total, so "NNN-A-" is one of four. The long sentence
// lists good, attention and replace in that order, skips empty groups and names the noun only in
// its first group.
void TestVerdictTexts::summaries_data()
{
    QTest::addColumn<QString>("grades");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("total");

    QTest::newRow("4 1 1")
        << "NNNNAR"
        << "2 из 6 требуют внимания"
        << "Итог: 4 форсунки исправны, 1 требует внимания, 1 рекомендуется заменить";
    QTest::newRow("all good") << "NNNNNN"
                              << "все 6 в норме"
                              << "Итог: 6 форсунок исправны";
    QTest::newRow("one of four") << "NNN-A-"
                                 << "1 из 4 требует внимания"
                                 << "Итог: 3 форсунки исправны, 1 требует внимания";
    // A single good injector gets "1 из 1" instead of the "все" form used for six.
    QTest::newRow("one good") << "N-----"
                              << "1 из 1 в норме"
                              << "Итог: 1 форсунка исправна";
    QTest::newRow("replace only") << "RR----"
                                  << "2 из 2 требуют внимания"
                                  << "Итог: 2 форсунки рекомендуется заменить";
    QTest::newRow("attention first")
        << "AAAAAR"
        << "6 из 6 требуют внимания"
        << "Итог: 5 форсунок требуют внимания, 1 рекомендуется заменить";
    QTest::newRow("nothing") << "------"
                             << "нет данных"
                             << "Итог: нет данных";
}

void TestVerdictTexts::summaries()
{
    QFETCH(QString, grades);
    QFETCH(QString, summary);
    QFETCH(QString, total);
    RecordVerdict v;
    // The position in "-NAR" is the numeric value of the grade: 0 not checked, 1 normal, 2
    // attention, 3 replace. Reordering the enum breaks this conversion.
    for (int k = 0; k < VerdictInjectors; ++k)
        v.injectors[std::size_t(k)].grade = Grade(QStringLiteral("-NAR").indexOf(grades[k]));
    QCOMPARE(verdictSummary(v), summary);
    QCOMPARE(verdictTotal(v), total);
}

// Every key has a stored name that reads back, a label, and every type's defaults a source.
void TestVerdictTexts::norms()
{
    // Relies on the keys being numbered from 0 without gaps. A key added without a name or a label
    // fails here, as does one whose name reads back as a different key.
    for (int k = 0; k < NormKeyCount; ++k) {
        const NormKey key = NormKey(k);
        QVERIFY(!normKeyName(key).isEmpty());
        QCOMPARE(normKeyFromName(normKeyName(key)), std::optional<NormKey>(key));
        QVERIFY(!normKeyLabel(key).isEmpty());
    }
    QVERIFY(!normKeyFromName(QStringLiteral("NoSuchNorm")));
    const Norms petrol = Norms::defaults(InjectorType::Petrol);
    QCOMPARE(petrol[NormKey::RxMin], 11.0);
    QCOMPARE(petrol[NormKey::RxMax], 17.0);
    QCOMPARE(petrol[NormKey::RxLowMin], 2.0);
    QCOMPARE(petrol[NormKey::RxLowMax], 5.0);
    QCOMPARE(petrol.source(NormKey::RxMax), NormSource::MakerFigure);
    QCOMPARE(petrol.source(NormKey::FlowSetNormal), NormSource::WorkshopRule);
    QCOMPARE(petrol[NormKey::FlowSetNormal], 5.0);
    const Norms lpg = Norms::defaults(InjectorType::Lpg);
    QCOMPARE(lpg[NormKey::RxMin], 0.8);
    QCOMPARE(lpg[NormKey::RxMax], 3.5);
    QCOMPARE(lpg[NormKey::GbMinDifference], 0.1);
    QCOMPARE(Norms::defaults(InjectorType::Gdi)[NormKey::RxMin], 1.4);
    QCOMPARE(Norms::defaults(InjectorType::Gdi)[NormKey::RxMax], 2.3);
    // A maximum of 0 means the type has no resistance window, so its readings can only be held
    // against an etalon or the set. QCOMPARE is tolerant for doubles, but against 0.0 it accepts
    // nothing except zero.
    QCOMPARE(Norms::defaults(InjectorType::Other)[NormKey::RxMax], 0.0);
    QCOMPARE(Norms::defaults(InjectorType::Fsa)[NormKey::RxMax], 0.0);
    // The low-impedance window belongs to petrol and not to LPG, and the dip depth norm does not
    // apply to petrol.
    QVERIFY(normApplies(InjectorType::Petrol, NormKey::RxLowMax));
    QVERIFY(!normApplies(InjectorType::Lpg, NormKey::RxLowMax));
    QVERIFY(!normApplies(InjectorType::Petrol, NormKey::GbDepthShare));
    // Type codes start at 1. A code outside the known range, such as 9, reads back as Unknown
    // instead of being cast blindly.
    for (int t = 1; t <= InjectorTypeCount; ++t) {
        QCOMPARE(injectorTypeFromCode(t), InjectorType(t));
        QVERIFY(!injectorTypeText(InjectorType(t)).isEmpty());
    }
    QCOMPARE(injectorTypeFromCode(9), InjectorType::Unknown);
    QCOMPARE(gradeText(Grade::Replace), QStringLiteral("замена"));
    QCOMPARE(gradeText(Grade::NotChecked), QStringLiteral("не проверялось"));
}

void TestVerdictTexts::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");

    QTest::newRow("decimal comma") << 2.1 << 2 << "2,1";
    QTest::newRow("whole") << 11.0 << 2 << "11";
    QTest::newRow("trailing zero dropped") << 6.10 << 2 << "6,1";
    QTest::newRow("rounded") << 0.8549 << 2 << "0,85";
    // Rounding −0.001 to two places leaves a negative zero, and the minus sign must not survive
    // into the text.
    QTest::newRow("negative zero") << -0.001 << 2 << "0";
    QTest::newRow("three decimals") << 0.125 << 3 << "0,125";
}

void TestVerdictTexts::numbers()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(decimalText(value, decimals), text);
}

void TestVerdictTexts::percentsAndPlurals()
{
    // Precision depends on size: 12.4 loses its decimal, while 7.46 keeps one and rounds to 7,5.
    QCOMPARE(percentText(12.4), QStringLiteral("12"));
    QCOMPARE(percentText(7.46), QStringLiteral("7,5"));
    QCOMPARE(windowText(0.8, 3.5, QStringLiteral("Ом")), QStringLiteral("0,8–3,5 Ом"));
    // Russian picks the form by the last digit, except that counts ending in 11 to 14 take Many:
    // 21 and 101 are One, but 11 and 111 are Many. The two arrays are read in step, so a new count
    // needs its form at the same position.
    const int counts[] = {1, 2, 4, 5, 11, 12, 14, 21, 22, 25, 101, 111};
    const PluralForm forms[] = {PluralForm::One, PluralForm::Few, PluralForm::Few, PluralForm::Many,
        PluralForm::Many, PluralForm::Many, PluralForm::Many, PluralForm::One, PluralForm::Few,
        PluralForm::Many, PluralForm::One, PluralForm::Many};
    for (std::size_t i = 0; i < std::size(counts); ++i)
        QCOMPARE(pluralForm(counts[i]), forms[i]);
}

QTEST_APPLESS_MAIN(TestVerdictTexts)
#include "tst_verdict_texts.moc"
