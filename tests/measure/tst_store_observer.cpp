// The store tells its observer when it goes from unchanged to changed, and only then.

#include "MeasurementStore.h"
#include "StoreChangeRelay.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace orvex;

namespace {

struct CountingObserver final : StoreChangeObserver
{
    int calls = 0;
    unsigned pendingAtCall = 0;
    const MeasurementStore* store = nullptr;
    void storeChanged() override
    {
        ++calls;
        pendingAtCall = store ? store->changes() : 0;
    }
};

} // namespace

class StoreObserverTest : public QObject
{
    Q_OBJECT

private slots:
    void toldOncePerChangedSpell()
    {
        CountingObserver observer;
        const auto store = std::make_unique<MeasurementStore>(&observer);
        observer.store = store.get();

        store->markChanged(ChangeNone); // nothing changed: not told
        QCOMPARE(observer.calls, 0);
        store->markChanged(ChangeLcd);
        QCOMPARE(observer.calls, 1);
        // Told before the change is recorded: it sees the store still unchanged.
        QCOMPARE(observer.pendingAtCall, unsigned(ChangeNone));
        store->markChanged(ChangeBars);
        store->markChanged(ChangeLcd);
        QCOMPARE(observer.calls, 1);
        QCOMPARE(store->takeChanges(), unsigned(ChangeLcd | ChangeBars));

        store->markChanged(ChangeNone);
        QCOMPARE(observer.calls, 1);
        store->RestoreModeSnapshot(); // marks series and bars
        QCOMPARE(observer.calls, 2);
    }

    void withoutObserver()
    {
        const auto store = std::make_unique<MeasurementStore>();
        store->markChanged(ChangeScope);
        QCOMPARE(store->changes(), unsigned(ChangeScope));
    }

    void relaySignals()
    {
        StoreChangeRelay relay;
        const auto store = std::make_unique<MeasurementStore>(&relay);
        QSignalSpy changed(&relay, &StoreChangeRelay::changed);
        store->markChanged(ChangeSeries);
        store->markChanged(ChangeSeries);
        QCOMPARE(changed.count(), 1);
        store->takeChanges();
        store->markChanged(ChangeEtalon);
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(StoreObserverTest)
#include "tst_store_observer.moc"
