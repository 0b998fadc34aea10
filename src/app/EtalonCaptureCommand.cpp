#include "app/EtalonCaptureCommand.h"

#include "etalons/EtalonCapture.h"
#include "measure/MeasurementStore.h"
#include "store/Table.h"
#include "widgets/OperatorDialogs.h"

#include <QApplication>

namespace orvex {

EtalonCaptureCommand::EtalonCaptureCommand(MeasurementStore& store, Table& etalons,
    OperatorDialogs& dialogs, std::function<void()> showEtalon)
    : m_store(store)
    , m_etalons(etalons)
    , m_dialogs(dialogs)
    , m_showEtalon(std::move(showEtalon))
{
}

void EtalonCaptureCommand::StoreEtalon1Click(int channel)
{
    // The curves on the terminal chart now count: they go into the current page's snapshot.
    m_store.SaveModeSnapshot();
    if (!m_etalons.isActive()) {
        m_dialogs.message(QApplication::applicationName(),
            QStringLiteral("Таблица эталонов %1 не открыта: эталон не сохранен.")
                .arg(m_etalons.tableName()),
            false);
        return;
    }
    const EtalonCapture::Result result = EtalonCapture::store(m_etalons, m_store, channel);
    if (!result.message.isEmpty())
        m_dialogs.message(QApplication::applicationName(), result.message, false);
    if (!result.posted)
        return;
    // The new etalon stays the current one: the name the operator types next is its name.
    if (m_showEtalon)
        m_showEtalon();
}

} // namespace orvex
