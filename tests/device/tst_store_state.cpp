// The store's state as values: every field is compared, visited and written to the capture's
// JSON, so a change to any one of them shows.

#include "device/CaptureReplay.h"
#include "measure/StoreFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

using namespace orvex;

namespace {

using Change = std::function<void(MeasurementStore&)>;

// One change per field, each to a value a fresh store does not have.
const std::map<QString, Change>& changes()
{
    // Built on the first call and shared by all rows. A std::map iterates in key order, which
    // everyFieldIsVisitedOnce relies on when it compares the keys with a sorted list. The keys
    // must be spelled exactly as visitStoreFields and the capture's JSON spell the fields.
    static const std::map<QString, Change> all = {
        {"LcdLines", [](MeasurementStore& s) { s.LcdLines[1] = QStringLiteral("x"); }},
        {"DevicePage", [](MeasurementStore& s) { s.DevicePage = 3; }},
        {"DeviceSubPage", [](MeasurementStore& s) { s.DeviceSubPage = 1; }},
        {"DeviceBusy", [](MeasurementStore& s) { s.DeviceBusy = 1; }},
        {"KeypadLayout", [](MeasurementStore& s) { s.KeypadLayout = 4; }},
        {"FirmwareMinor", [](MeasurementStore& s) { s.FirmwareMinor = 7; }},
        {"FirmwareGate", [](MeasurementStore& s) { s.FirmwareGate = QStringLiteral("gate"); }},
        {"ChannelResistance", [](MeasurementStore& s) { s.ChannelResistance[5] = 1.5f; }},
        {"LastPulse", [](MeasurementStore& s) { s.LastPulse[2] = 2.5f; }},
        {"CleaningSum", [](MeasurementStore& s) { s.CleaningSum[0] = 0.5f; }},
        {"CleaningCount", [](MeasurementStore& s) { s.CleaningCount[4] = 9; }},
        {"CurrentChannel", [](MeasurementStore& s) { s.CurrentChannel = 5; }},
        {"ScopeCount", [](MeasurementStore& s) { s.ScopeCount = 100; }},
        {"ScopeWindow", [](MeasurementStore& s) { s.ScopeWindow = 30; }},
        {"ScopeSeq", [](MeasurementStore& s) { s.ScopeSeq = 4; }},
        {"ScopeExpectedPackets", [](MeasurementStore& s) { s.ScopeExpectedPackets = 4; }},
        {"ScopeComplete", [](MeasurementStore& s) { s.ScopeComplete = true; }},
        {"ScopeAxisMax", [](MeasurementStore& s) { s.ScopeAxisMax = 3.0; }},
        {"ScopeInProgress", [](MeasurementStore& s) { s.ScopeInProgress.received = 6; }},
        // The last sample of the last channel's trace: past any count.
        {"ScopeTraces",
            [](MeasurementStore& s) { s.ScopeTraces[5].conditioned[ScopeCountModulo - 1] = 1; }},
        {"ScopeBuffer", [](MeasurementStore& s) { s.ScopeBuffer.back() = -1; }},
        {"ChannelSeries", [](MeasurementStore& s) { s.ChannelSeries[3].add(1, 2); }},
        {"Series7", [](MeasurementStore& s) { s.Series7.add(1, 2); }},
        {"Series8", [](MeasurementStore& s) { s.Series8.add(1, 2); }},
        {"BarSeries1",
            [](MeasurementStore& s) { s.BarSeries1.addBar(1, QStringLiteral("1"), 0xFF); }},
        {"DroppedReports", [](MeasurementStore& s) { s.DroppedReports = 1; }},
        {"CompletedOscillograms", [](MeasurementStore& s) { s.CompletedOscillograms = 1; }},
        {"AnalysedOscillograms", [](MeasurementStore& s) { s.AnalysedOscillograms = 1; }},
        {"BrokenOscillograms", [](MeasurementStore& s) { s.BrokenOscillograms = 1; }},
        {"StrayScopePackets", [](MeasurementStore& s) { s.StrayScopePackets = 1; }},
        // A bar copy of the last page only.
        {"Snapshots",
            [](MeasurementStore& s) {
                // PageCount - 1 is the highest page index, so a comparison that stops a page early
                // would miss it. No bar is added, so even an empty series set here has to show.
                s.Snapshots.mutableEntry(ModeSnapshots::PageCount - 1)->bars
                    = Series(Series::Kind::Bars);
            }},
    };
    return all;
}

QStringList visitedNames(const MeasurementStore& s)
{
    // Kept as a list in visiting order, since a set would hide a field visited twice.
    QStringList names;
    visitStoreFields(s, [&](const char* name, const auto&) { names << QString::fromLatin1(name); });
    return names;
}

QJsonObject stateOf(const MeasurementStore& s)
{
    // Text that does not parse, or lacks the state object, gives an empty object rather than an
    // error. In anyFieldChangedShows that still fails, because two empty objects yield no
    // differing key.
    return QJsonDocument::fromJson(QByteArray::fromStdString(capture::stateJson(s)))
        .object()
        .value(QStringLiteral("state"))
        .toObject();
}

} // namespace

// The table in changes() drives the first two tests: one holds it against the fields the visitor
// reports, the other applies each entry to a fresh store and looks for the change in the
// comparison, the groups and the JSON. A field added to the visitor therefore needs an entry here
// before the tests pass again.
class StoreStateTest : public QObject
{
    Q_OBJECT

private slots:
    void everyFieldIsVisitedOnce()
    {
        const auto store = std::make_unique<MeasurementStore>();
        const QStringList names = visitedNames(*store);
        // The set drops repeats, so the sizes agree only if no name came twice.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        QStringList known;
        for (const auto& [name, change] : changes())
            known << name;
        // The visiting order is free. Sorting puts the names in the same order as the map's keys,
        // and a missing or extra name on either side then fails the comparison.
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(sorted, known);
    }

    void anyFieldChangedShows_data()
    {
        QTest::addColumn<QString>("field");
        // Each row carries only the field's name, and the test looks the change up again with it.
        for (const auto& [name, change] : changes())
            QTest::newRow(qPrintable(name)) << name;
    }
    void anyFieldChangedShows()
    {
        QFETCH(QString, field);
        const auto fresh = std::make_unique<MeasurementStore>();
        const auto changed = std::make_unique<MeasurementStore>();
        // Two fresh stores must be equal first, or the difference checked below could come from
        // something other than the change.
        QVERIFY(*changed == *fresh);
        changes().at(field)(*changed);

        QVERIFY(!(*changed == *fresh));
        // Exactly one group differs.
        const int groups = int(changed->curves() != fresh->curves())
            + int(changed->figures() != fresh->figures()) + int(changed->scope() != fresh->scope())
            + int(changed->status() != fresh->status())
            + int(changed->counters() != fresh->counters())
            + int(changed->snapshots() != fresh->snapshots());
        // Each group adds 0 or 1. A sum of 0 would mean that no group holds the field, and 2 that
        // a change to it shows in two of them.
        QCOMPARE(groups, 1);

        // The capture's state writes it under the field's own name, and nothing else differs.
        const QJsonObject a = stateOf(*fresh);
        const QJsonObject b = stateOf(*changed);
        QStringList differing;
        // A key absent from the fresh state reads as undefined there, which differs from any
        // written value, so it is listed too.
        for (const QString& key : b.keys())
            if (a.value(key) != b.value(key))
                differing << key;
        QCOMPARE(differing, QStringList {field});
    }

    // What a capture replay is compared by: a trace's samples and the buffer read back whole.
    void samplesReadBack()
    {
        const auto store = std::make_unique<MeasurementStore>();
        // raw[1] is left at its initial zero and must come back between the two set samples,
        // giving -7, 0, 12.
        store->ScopeTraces[1].count = 3;
        store->ScopeTraces[1].raw[0] = -7;
        store->ScopeTraces[1].raw[2] = 12;
        // The buffer is flat, one channel's block after another, so this is sample 1 of the
        // channel with index 2. It reads back as 0, 5 in the third inner array.
        store->ScopeBuffer[ScopeSamplesPerChannel * 2 + 1] = 5;
        const QJsonObject s = stateOf(*store);
        const QJsonObject trace = s.value("ScopeTraces").toArray().at(1).toObject();
        QCOMPARE(trace.value("count").toInt(), 3);
        QCOMPARE(trace.value("raw").toArray(), (QJsonArray {-7, 0, 12}));
        QCOMPARE(trace.value("conditioned").toArray(), QJsonArray {});
        QCOMPARE(s.value("ScopeBuffer").toArray().at(2).toArray(), (QJsonArray {0, 5}));
        // A channel with nothing but zeros is written as an empty array, not as a full block of
        // zeros.
        QCOMPARE(s.value("ScopeBuffer").toArray().at(0).toArray(), QJsonArray {});
    }
};

QTEST_GUILESS_MAIN(StoreStateTest)
#include "tst_store_state.moc"
