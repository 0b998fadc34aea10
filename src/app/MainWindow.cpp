#include "MainWindow.h"

#include "DeviceSession.h"
#include "StandPanel.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace orvex {

MainWindow::MainWindow(
    MeasurementStore& store, DeviceSession& session, KeypadActions& keypad, QWidget* parent)
    : QMainWindow(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvex Terminal"));
    setFixedSize(795, 582);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* terminal = new QWidget;
    terminal->setObjectName(QStringLiteral("TabSheetTerminal"));
    auto* layout = new QVBoxLayout(terminal);
    layout->addStretch(1);
    m_panel = new StandPanel(keypad, terminal);
    layout->addWidget(m_panel);
    PageControl1->addTab(terminal, QStringLiteral("Терминал"));
    PageControl1->addTab(new QWidget, QStringLiteral("Клиенты"));
    PageControl1->addTab(new QWidget, QStringLiteral("Отчет"));
    PageControl1->addTab(new QWidget, QStringLiteral("Эталон"));
    setCentralWidget(PageControl1);

    connect(&session, &DeviceSession::linkColourChanged, m_panel, &StandPanel::setLinkColour);
    m_panel->setLinkColour(session.linkColour());

    // The screen follows the store at 50 Hz at most, however fast reports come in.
    m_refreshTimer.setInterval(20);
    connect(&m_refreshTimer, &QTimer::timeout, this, &MainWindow::IdleRefresh);
    m_refreshTimer.start();
}

void MainWindow::IdleRefresh()
{
    m_panel->setMenuAutoPopup(m_store.DeviceBusy == 0);
    if (m_store.changes() & ChangeLcd)
        m_panel->setLines(m_store.LcdLines[1], m_store.LcdLines[0]);
    if (m_store.KeypadLayout != m_shownKeypadLayout) {
        m_shownKeypadLayout = m_store.KeypadLayout;
        m_panel->setSixKeys(m_store.KeypadLayout == 6);
    }
    m_store.takeChanges();
}

} // namespace orvex
