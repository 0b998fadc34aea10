// The store tells its observer when it goes from unchanged to changed, and only then.

#include "measure/MeasurementStore.h"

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
};

QTEST_GUILESS_MAIN(StoreObserverTest)
#include "tst_store_observer.moc"
