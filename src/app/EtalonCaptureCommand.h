#pragma once

#include <functional>

namespace orvex {

class MeasurementStore;
class OperatorDialogs;
class Table;

// "Сохранить график N как эталон": channel N of the terminal becomes an etalon. The window only
// shows the etalon tab afterwards (`showEtalon`), so the name typed next is the new etalon's.
class EtalonCaptureCommand
{
public:
    EtalonCaptureCommand(MeasurementStore& store, Table& etalons, OperatorDialogs& dialogs,
        std::function<void()> showEtalon);

    void StoreEtalon1Click(int channel);

private:
    MeasurementStore& m_store;
    Table& m_etalons;
    OperatorDialogs& m_dialogs;
    std::function<void()> m_showEtalon;
};

} // namespace orvex
