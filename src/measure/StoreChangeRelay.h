#pragma once

#include "MeasurementStore.h"

#include <QObject>

namespace orvex {

// A store's observer for a view made after the store: the view connects to changed().
class StoreChangeRelay final : public QObject, public StoreChangeObserver
{
    Q_OBJECT
public:
    using QObject::QObject;
    void storeChanged() override { emit changed(); }

signals:
    // The store went from unchanged to changed.
    void changed();
};

} // namespace orvex
