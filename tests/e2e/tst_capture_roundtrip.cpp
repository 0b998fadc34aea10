// A live run through the real threads at the link's full rate, recorded, then replayed from its
// own capture: the replay must end exactly where the live store did.

#include "RunUntil.h"
#include "device/CaptureReplay.h"
#include "device/CaptureWriter.h"
#include "device/DeviceSession.h"
#include "device/Keypad.h"
#include "device/PollTimer.h"
#include "device/SimulatedTransport.h"
#include "measure/EmptyEtalonCurveSource.h"
#include "measure/MeasurementStore.h"
#include "terminal/TerminalRefresh.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>
#include <sstream>

using namespace orvex;
using orvex::test::runUntil;

namespace {

// Drives a simulated stand through the Tx, Cl and Gb pages while a CaptureWriter records, then
// replays the file into a second store and demands the same end state. Each store has its own
// TerminalRefresh. The live one is also stepped by a timer, the replay's is not, so a result that
// depended on when the ticks came would show as a difference. The two helpers compare the ends:
// state() field by field as JSON, sameTraces() directly on the samples.
QJsonObject state(const MeasurementStore& store, const TerminalRefresh& refresh)
{
    const std::string json = capture::stateJson(store, {{"Label1", refresh.Label1()}});
    return QJsonDocument::fromJson(QByteArray::fromStdString(json))
        .object()
        .value(QStringLiteral("state"))
        .toObject();
}

bool sameTraces(const MeasurementStore& a, const MeasurementStore& b)
{
    // Raw and conditioned samples are compared whole, whatever count says, so leftovers past the
    // count must match as well.
    for (int c = 0; c < ChannelCount; ++c) {
        const ScopeTrace& x = a.ScopeTraces[std::size_t(c)];
        const ScopeTrace& y = b.ScopeTraces[std::size_t(c)];
        if (x.count != y.count || x.analysed != y.analysed || x.opening != y.opening
            || x.raw != y.raw || x.conditioned != y.conditioned)
            return false;
    }
    return true;
}

} // namespace

class CaptureRoundTripTest : public QObject
{
    Q_OBJECT
private slots:
    void replayEndsWhereTheLiveRunDid()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("live.capture"));
        auto live = std::make_unique<MeasurementStore>();
        EmptyEtalonCurveSource etalon;
        TerminalRefresh liveSteps(*live, etalon);
        {
            // Full rate: a display line only every 1000 data reports.
            SimulatedTransport transport({.stand = {.seed = 7, .dataPerDisplay = 1000}});
            QtPollTimer timer(100);
            DeviceSession session(transport, *live, timer, &liveSteps);
            KeypadActions keypad(session, *live);
            // Built after the session and so destroyed before it. The capture is read only after
            // this block, when the writer is gone.
            CaptureWriter writer(session, path);
            QVERIFY(writer.isOpen());
            // The view's tick beside the link, as on screen.
            QTimer tick;
            connect(&tick, &QTimer::timeout, [&] { liveSteps.step(true); });
            tick.start(20);

            // The first non-blank display line shows that the stand is talking; only then are keys
            // pressed.
            QVERIFY(runUntil([&] { return !live->LcdLines[1].trimmed().isEmpty(); }, 30000));
            keypad.ModeClick(PageTx);
            QVERIFY(runUntil(
                [&] {
                    // Waits for the stand's page, all six bars, an idle device and the view's own
                    // page, so the next key does not cut this step short.
                    return live->DevicePage == PageTx && live->BarSeries1.count() == 6
                        && live->DeviceBusy == 0 && liveSteps.ShownPage == PageTx;
                },
                15000));
            keypad.ModeClick(PageCl);
            QVERIFY(runUntil(
                [&] {
                    // The slowest channel decides: five channels at 25 and one at 19 keep it
                    // waiting.
                    return live->DevicePage == PageCl
                        && *std::min_element(live->CleaningCount.begin(), live->CleaningCount.end())
                        >= 20;
                },
                15000));
            keypad.ModeClick(PageGb);
            // Three full rounds of six channels.
            QVERIFY(runUntil([&] { return live->CompletedOscillograms >= 18; }, 30000));
            tick.stop();
        }
        // The tick has stopped, so this step handles what was completed after its last run.
        // Without it the analysed count could lag behind the completed one.
        liveSteps.step(true);
        QCOMPARE(live->AnalysedOscillograms, live->CompletedOscillograms);
        QCOMPARE(live->BrokenOscillograms, 0u);

        auto replayed = std::make_unique<MeasurementStore>();
        TerminalRefresh replaySteps(*replayed, etalon);
        std::ifstream file(path.toStdString());
        std::ostringstream err;
        QCOMPARE(
            capture::replayInto(file, *replayed, nullptr, err, &replaySteps), capture::ReplayOk);
        // The same closing step as on the live side, so both are compared at the same point.
        replaySteps.step(true);

        const QJsonObject a = state(*live, liveSteps);
        const QJsonObject b = state(*replayed, replaySteps);
        // Equal key lists come first, so the loop over one side's keys covers both, and a failure
        // names the field.
        QCOMPARE(a.keys(), b.keys());
        for (const QString& key : a.keys())
            QVERIFY2(a.value(key) == b.value(key), qPrintable(key));
        QVERIFY(live->ScopeBuffer == replayed->ScopeBuffer);
        QVERIFY(sameTraces(*live, *replayed));
        QCOMPARE(replaySteps.ShownPage, liveSteps.ShownPage);
        QVERIFY(live->BarSeries1.count() == 6);
        // Tx and Cl were left for the next page at full rate: their curves stayed in their
        // snapshots (a client can still get them), in the replay exactly as live.
        for (int page : {int(PageTx), int(PageCl)})
            for (int c = 0; c < ChannelCount; ++c) {
                // The pointer is tested before use, since a page without a kept curve must fail
                // the check, not crash it.
                const Series* kept = live->Snapshots.line(page, c);
                QVERIFY2(kept && kept->count() > 0, qPrintable(QString::number(page)));
                const Series* again = replayed->Snapshots.line(page, c);
                QVERIFY(again && *again == *kept);
            }
    }
};

QTEST_MAIN(CaptureRoundTripTest)
#include "tst_capture_roundtrip.moc"
