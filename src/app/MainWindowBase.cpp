// The main window's part in the base's life: opening it at start-up, putting another in place
// while the program runs, and storing what was typed at the close.
#include "app/HelpViewer.h"
#include "app/MainWindow.h"
#include "base/BaseLock.h"
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/LookupMenus.h"
#include "device/Keypad.h"
#include "device/ui/StandPanel.h"
#include "etalons/EtalonSelection.h"
#include "etalons/ui/EtalonTab.h"
#include "migrate/ui/LegacyBaseConversion.h"
#include "records/CurveColours.h"
#include "records/RecordPositions.h"
#include "report/ui/ReportTab.h"
#include "store/BaseLocation.h"
#include "store/Field.h"
#include "terminal/LiveTerminal.h"
#include "terminal/ui/TerminalTab.h"
#include "widgets/DBGrid.h"
#include "widgets/InterfaceFont.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

namespace orvex {

void MainWindow::FormCreate()
{
    bool legacy = false;
    // A base of the program's earlier version is offered for conversion instead of being
    // refused table by table; the tables open once it is converted.
    OrvexApplication::guard([this, &legacy] { legacy = m_legacy->offerAtStartup(); });
    if (legacy)
        OrvexApplication::guard([this] {
            followOpenTables();
            m_lookups->BuildMenus();
            m_lookups->LookupDeleteMode = false;
            PageControl1->setCurrentIndex(TabTerminal);
        });
    else
        OrvexApplication::guard([this] { openBase(); });
    // From here on a change of record refreshes the client and etalon tabs; the etalon view
    // loads the etalon the table stands on, for the terminal's etalon curve too.
    TabSheetKl->setStarted();
    m_etalon.setStarted();
    OrvexApplication::guard([this] { TabSheetEtalon->TableEtAfterScroll(); });
}

void MainWindow::openBase()
{
    // Each table on its own: one that does not open takes only its own tab or list along,
    // and the operator hears of all of them in one box.
    const QList<TableFailure> failures = m_tables.openEach();
    if (m_tables.noFolder())
        offerNewBase();
    else if (const QString notice = m_tables.startupNotice(failures); !notice.isEmpty())
        m_dialogs.showError(notice);
    followOpenTables();
    m_lookups->BuildMenus();
    m_lookups->LookupDeleteMode = false;
    PageControl1->setCurrentIndex(TabTerminal);
    const int report = positions().restore();
    if (report >= 0 && report < ComboBoxGrafic->count()) {
        ComboBoxGrafic->setCurrentIndex(report);
        TabSheetReport->setGraphChoice(report);
    }
}

void MainWindow::offerNewBase()
{
    m_dialogs.offer(this, OperatorDialogs::programName(),
        QStringLiteral("Нет папки с базой: %1\n\nКнопка «%2» создаст там пустую базу (как "
                       "orvex-terminal --create-base), и терминал продолжит работу с ней.\n"
                       "Терминал работает и без базы: стенд виден, клиенты и эталоны "
                       "недоступны.")
            .arg(BaseLocation::shown(m_tables.baseLocation()), CreateBaseButton),
        CreateBaseButton, QStringLiteral("Продолжить без базы"),
        [self = QPointer<MainWindow>(this)] {
            if (self)
                self->createNewBase();
        });
}

void MainWindow::createNewBase()
{
    try {
        createBase(m_tables.baseLocation());
    } catch (const TableExists&) {
        // Made meanwhile (another terminal, a shell): what is there is opened.
    }
    // Without a folder no lock could be taken at start: one copy per base from here on too.
    auto lock = std::make_unique<BaseLock>(m_tables.baseLocation());
    if (lock->status() == BaseLock::Status::Busy) {
        m_dialogs.warn(QStringLiteral("Базу %1 уже открыла другая копия программы: этот терминал "
                                      "работает без базы.")
                           .arg(BaseLocation::shown(m_tables.baseLocation())));
        return;
    }
    m_madeBaseLock = std::move(lock);
    m_tabBeforeSwap = PageControl1->currentIndex();
    m_tables.closeAll();
    openBaseAgain();
}

void MainWindow::reopenBase(const std::function<void()>& swap)
{
    closeBase();
    std::exception_ptr failed;
    try {
        swap();
    } catch (...) {
        failed = std::current_exception();
    }
    openBaseAgain();
    if (failed)
        std::rethrow_exception(failed);
}

void MainWindow::closeBase()
{
    postPendingEdits();
    m_tabBeforeSwap = PageControl1->currentIndex();
    m_tables.closeAll();
}

void MainWindow::openBaseAgain()
{
    OrvexApplication::guard([this] { openBase(); });
    // The operator stays where he was, if the new base has that tab.
    if (PageControl1->isTabEnabled(m_tabBeforeSwap))
        PageControl1->setCurrentIndex(m_tabBeforeSwap);
    FormActivate();
    OrvexApplication::guard([this] { TabSheetEtalon->TableEtAfterScroll(); });
}

void MainWindow::followOpenTables()
{
    // The tabs and commands of a table that is not open cannot be reached.
    const bool clients = m_tables.TableKl.isActive();
    const bool etalons = m_tables.TableEt.isActive();
    PageControl1->setTabEnabled(TabKl, clients);
    PageControl1->setTabEnabled(TabReport, clients);
    PageControl1->setTabEnabled(TabEtalon, etalons);
    emit openTablesFollowed();
    if (!m_tables.TableComment.isActive())
        m_lookups->AddToBaseComment->setEnabled(false);
    RefreshTabControls();
}

void MainWindow::FormActivate()
{
    Table& settings = m_tables.TableOrvex;
    // Without a base the curves keep their base colours; the start-up box said why.
    if (!settings.isActive())
        return;
    // The same rule as the report's: a row never given colours draws the base colours.
    const std::array<ColourNumber, 7> colours = curveColours(settings);
    std::array<ColourNumber, ChannelCount> channels {};
    std::copy_n(colours.begin(), ChannelCount, channels.begin());
    m_live.setChannelColours(channels);
    m_etalon.setCurveColour(colours[6]);
    TabSheetReport->takeColours();
}

void MainWindow::postPendingEdits()
{
    TabSheetKl->DBGridKl->commitOpenEditor();
    TabSheetKl->StringGrid1->finishOpenEntry();
    TabSheetEtalon->DBGridEt->commitOpenEditor();
    for (Table* t : {&m_tables.TableKl, &m_tables.TableEt}) {
        if (!t->isActive() || t->state() == Table::State::Browse || !t->readOnlyReason().isEmpty())
            continue;
        // A held command's values are dropped by Post; what the operator typed is stored.
        if (t->modified() || t->isHeld())
            t->Post();
    }
}

void MainWindow::FormClose()
{
    m_live.clearBars();
    m_help->ApplicationHelp(2, 0); // help-quit
    // Text typed into a record and not yet stored is the operator's work: it is stored as
    // leaving the record would store it.
    postPendingEdits();
    positions().store(ComboBoxGrafic->currentIndex());
    m_tables.closeAtFormClose();
}

} // namespace orvex
