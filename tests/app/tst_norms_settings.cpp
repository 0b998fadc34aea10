#include "records/NormsPage.h"

#include <QTest>

#include <algorithm>

using namespace orvex;

Q_DECLARE_METATYPE(NormsPage::Mode)
Q_DECLARE_METATYPE(NormKey)

namespace {

// Norms of known values whatever the built-in defaults are: a petrol window 11–17 Ω, bands
// 10/15 %, the flow's 5/10 %.
Norms knownNorms(NormSource source = NormSource::MakerFigure)
{
    Norms n;
    for (int i = 0; i < NormKeyCount; ++i)
        n.set(NormKey(i), 1, source);
    n.set(NormKey::RxMin, 11, source);
    n.set(NormKey::RxMax, 17, source);
    n.set(NormKey::RxLowMin, 2, source);
    n.set(NormKey::RxLowMax, 5, source);
    n.set(NormKey::RxEtalonNormal, 10, source);
    n.set(NormKey::RxEtalonAttention, 15, source);
    n.set(NormKey::FlowSetNormal, 5, NormSource::WorkshopRule);
    n.set(NormKey::FlowSetAttention, 10, NormSource::WorkshopRule);
    n.set(NormKey::GbMinDifference, 0.1, source);
    return n;
}

NormsPage pageOf(NormsPage::Mode mode)
{
    NormsPage page;
    if (mode == NormsPage::Mode::Workshop) {
        page.showWorkshop(InjectorType::Petrol, knownNorms());
    } else {
        Norms own = knownNorms();
        own.set(NormKey::RxMax, 16, NormSource::Etalon);
        page.showEtalon(InjectorType::Petrol, knownNorms(), own);
    }
    return page;
}

} // namespace

// The «Нормы» page: its rows and the check of what the operator types, as a model; then the
// page in the settings window and the etalon's own norms, over a real base.
class NormsSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void typedValueChecked_data()
    {
        QTest::addColumn<NormsPage::Mode>("mode");
        QTest::addColumn<NormKey>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("stores"); // an accepted change carries a value to store
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal"); // a part of the reason said

        const auto W = NormsPage::Mode::Workshop;
        const auto E = NormsPage::Mode::Etalon;
        QTest::newRow("whole") << W << NormKey::RxMax << "18" << true << true << 18.0 << "";
        QTest::newRow("decimal comma") << W << NormKey::RxMin << "2,5" << true << true << 2.5 << "";
        QTest::newRow("decimal dot") << W << NormKey::RxMin << " 2.5 " << true << true << 2.5 << "";
        QTest::newRow("zero") << W << NormKey::RxSetMedian << "0" << true << true << 0.0 << "";
        QTest::newRow("window up to its other end")
            << W << NormKey::RxMin << "17" << true << true << 17.0 << "";
        QTest::newRow("not a number")
            << W << NormKey::RxMax << "abc" << false << false << 0.0 << "не число";
        QTest::newRow("two commas")
            << W << NormKey::RxMax << "1,2,3" << false << false << 0.0 << "не число";
        QTest::newRow("infinite")
            << W << NormKey::RxMax << "1e400" << false << false << 0.0 << "не число";
        QTest::newRow("empty in the workshop's")
            << W << NormKey::RxMax << "" << false << false << 0.0 << "не число";
        QTest::newRow("negative")
            << W << NormKey::FlowSetNormal << "-1" << false << false << 0.0 << "меньше нуля";
        QTest::newRow("window's min above max") << W << NormKey::RxMin << "17,5" << false << false
                                                << 0.0 << "не может быть больше";
        QTest::newRow("window's max below min")
            << W << NormKey::RxMax << "10" << false << false << 0.0 << "не может быть меньше";
        QTest::newRow("low window") << W << NormKey::RxLowMax << "1,5" << false << false << 0.0
                                    << "не может быть меньше";
        QTest::newRow("норма band wider than внимание")
            << W << NormKey::FlowSetNormal << "12" << false << false << 0.0
            << "не может быть больше";
        QTest::newRow("внимание band narrower than норма")
            << W << NormKey::RxEtalonAttention << "9" << false << false << 0.0
            << "не может быть меньше";
        QTest::newRow("etalon: differs from the type")
            << E << NormKey::RxMin << "12" << true << true << 12.0 << "";
        QTest::newRow("etalon: the type's own value")
            << E << NormKey::RxMax << "17" << true << false << 0.0 << "";
        QTest::newRow("etalon: cleared") << E << NormKey::RxMax << "  " << true << false << 0.0 << "";
        // The window is checked against the etalon's own upper end (16), not the type's.
        QTest::newRow("etalon: against its own window")
            << E << NormKey::RxMin << "16,5" << false << false << 0.0 << "не может быть больше";
        QTest::newRow("etalon: not a number")
            << E << NormKey::RxMin << "x" << false << false << 0.0 << "не число";
    }
    void typedValueChecked()
    {
        QFETCH(NormsPage::Mode, mode);
        QFETCH(NormKey, key);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(bool, stores);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        const NormsPage page = pageOf(mode);
        const NormsPage::Change change = page.check(key, typed);
        QCOMPARE(change.accepted, accepted);
        QCOMPARE(change.key, key);
        QCOMPARE(change.value.has_value(), stores);
        if (stores)
            QCOMPARE(*change.value, value);
        if (refusal.isEmpty())
            QVERIFY(change.refusal.isEmpty());
        else
            QVERIFY2(change.refusal.contains(refusal), qPrintable(change.refusal));
    }

    // An accepted change shows at once as the page will show it stored: the etalon's value as
    // its own, a removed override as the type's value with the type's source.
    void etalonChangesApplied()
    {
        NormsPage page = pageOf(NormsPage::Mode::Etalon);
        QCOMPARE(page.row(NormKey::RxMax).source, normSourceText(NormSource::Etalon));
        page.apply(page.check(NormKey::RxMin, QStringLiteral("12,25")));
        QCOMPARE(page.norms()[NormKey::RxMin], 12.25);
        QCOMPARE(page.norms().source(NormKey::RxMin), NormSource::Etalon);
        QCOMPARE(page.row(NormKey::RxMin).value, QStringLiteral("12,25"));
        page.apply(page.check(NormKey::RxMax, QString()));
        QCOMPARE(page.norms()[NormKey::RxMax], 17.0);
        QCOMPARE(page.norms().source(NormKey::RxMax), NormSource::MakerFigure);
        // A refused change changes nothing.
        const Norms before = page.norms();
        page.apply(page.check(NormKey::RxMin, QStringLiteral("-3")));
        QVERIFY(page.norms() == before);
    }

    void rowsOfAType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("lowWindow"); // the low-impedance window and the set's spread
        QTest::addColumn<bool>("opening"); // the LPG opening's six
        QTest::newRow("ГБО") << int(InjectorType::Lpg) << false << true;
        QTest::newRow("Бензиновая") << int(InjectorType::Petrol) << true << false;
        QTest::newRow("GDI") << int(InjectorType::Gdi) << false << false;
        QTest::newRow("FSA") << int(InjectorType::Fsa) << false << false;
        QTest::newRow("Другой тип") << int(InjectorType::Other) << false << false;
    }
    // Every threshold of the type, each with its label, value, unit and source.
    void rowsOfAType()
    {
        QFETCH(int, type);
        QFETCH(bool, lowWindow);
        QFETCH(bool, opening);
        NormsPage page;
        Norms norms = knownNorms();
        norms.set(NormKey::TxSetAttention, 12.5, NormSource::Workshop);
        page.showWorkshop(InjectorType(type), norms);
        const QList<NormsPage::Row> rows = page.rows();
        QCOMPARE(rows.size(), NormKeyCount - (lowWindow ? 0 : 3) - (opening ? 0 : 6));
        QList<NormKey> keys;
        for (const NormsPage::Row& r : rows) {
            keys << r.key;
            QCOMPARE(r.label, normKeyLabel(r.key));
            QCOMPARE(r.source, normSourceText(norms.source(r.key)));
            QVERIFY(!r.unit.isEmpty());
        }
        QCOMPARE(keys.contains(NormKey::RxLowMin), lowWindow);
        QCOMPARE(keys.contains(NormKey::RxSetSpread), lowWindow);
        QCOMPARE(keys.contains(NormKey::GbDepthShare), opening);
        QCOMPARE(keys.contains(NormKey::GbDisagreement), opening);
        QVERIFY(keys.contains(NormKey::RxMin) && keys.contains(NormKey::CleaningUnchanged));
        QVERIFY(std::is_sorted(keys.begin(), keys.end()));
        QCOMPARE(page.row(NormKey::RxMax).value, QStringLiteral("17"));
        QCOMPARE(page.row(NormKey::RxMax).unit, QStringLiteral("Ом"));
        QCOMPARE(page.row(NormKey::GbMinDifference).value, QStringLiteral("0,1"));
        QCOMPARE(page.row(NormKey::GbMinDifference).unit, QStringLiteral("ms"));
        QCOMPARE(page.row(NormKey::TxSetAttention).value, QStringLiteral("12,5"));
        QCOMPARE(page.row(NormKey::TxSetAttention).unit, QStringLiteral("%"));
        QCOMPARE(page.row(NormKey::TxSetAttention).source, normSourceText(NormSource::Workshop));
        QCOMPARE(page.row(NormKey::FlowSetNormal).source, normSourceText(NormSource::WorkshopRule));
    }
};

QTEST_MAIN(NormsSettingsTest)
#include "tst_norms_settings.moc"
