/*
 * Lays out the etalon label above the stand panel and brings the panel up to date from the store
 * whenever IdleRefresh() is called.
 */
#include "TerminalTab.h"

#include "MeasurementStore.h"
#include "StandPanel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvex {

TerminalTab::TerminalTab(MeasurementStore& store, KeypadActions& keypad, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("TabSheetTerminal"));
    auto* layout = new QVBoxLayout(this);
    LabelEtalonName = new QLabel(this);
    LabelEtalonName->setObjectName(QStringLiteral("LabelEtalonName"));
    layout->addWidget(LabelEtalonName);
    layout->addStretch(1);
    m_panel = new StandPanel(keypad, this);
    layout->addWidget(m_panel);
}

void TerminalTab::TabSheetTerminalShow() {}

void TerminalTab::ButtonClearClick() {}

bool TerminalTab::IdleRefresh(bool shown)
{
    Q_UNUSED(shown);
    m_panel->setMenuAutoPopup(m_store.DeviceBusy == 0);
    if (m_store.changes() & ChangeLcd)
        m_panel->setLines(m_store.LcdLines[1], m_store.LcdLines[0]);
    // The layout is compared with the one last shown, so the keys are rearranged only on a real
    // change.
    if (m_store.KeypadLayout != m_shownKeypadLayout) {
        m_shownKeypadLayout = m_store.KeypadLayout;
        m_panel->setSixKeys(m_store.KeypadLayout == 6);
    }
    // Comes last, after the change bits have been read.
    m_store.takeChanges();
    return false;
}

} // namespace orvex
