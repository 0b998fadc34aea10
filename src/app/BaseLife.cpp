#include "app/BaseLife.h"

#include "app/HelpViewer.h"
#include "app/MainWindow.h"
#include "app/StationSettings.h"
#include "base/BaseLock.h"
#include "base/CreateBase.h"
#include "base/Tables.h"
#include "clients/ui/ClientTab.h"
#include "clients/ui/LookupMenus.h"
#include "etalons/EtalonSelection.h"
#include "etalons/ui/EtalonTab.h"
#include "migrate/ui/LegacyBaseConversion.h"
#include "records/CurveColours.h"
#include "report/ui/ReportTab.h"
#include "store/BaseLocation.h"
#include "terminal/LiveTerminal.h"
#include "widgets/OperatorDialogs.h"
#include "widgets/OrvexApplication.h"

#include <QAction>
#include <QPointer>

namespace orvex {

BaseLife::BaseLife(const Parts& parts)
    : m_parts(parts)
{
}

BaseLife::~BaseLife() = default;

void BaseLife::FormCreate()
{
    bool legacy = false;
    // A base of the program's earlier version is offered for conversion instead of being
    // refused table by table; the tables open once it is converted.
    OrvexApplication::guard([this, &legacy] { legacy = m_parts.legacy.offerAtStartup(); });
    if (legacy)
        OrvexApplication::guard([this] {
            followOpenTables();
            m_parts.lookups.BuildMenus();
            m_parts.lookups.LookupDeleteMode = false;
            m_parts.window.showTab(MainWindow::TabTerminal);
        });
    else
        OrvexApplication::guard([this] { openBase(); });
    // From here on a change of record refreshes the client and etalon tabs; the etalon view
    // loads the etalon the table stands on, for the terminal's etalon curve too.
    m_parts.clients.setStarted();
    m_parts.etalon.setStarted();
    OrvexApplication::guard([this] { m_parts.etalonTab.TableEtAfterScroll(); });
}

void BaseLife::openBase()
{
    Tables& tables = m_parts.tables;
    // An older base's search index is made while the window is up.
    tables.setIndexAside(true);
    // Each table on its own: one that does not open takes only its own tab or list along,
    // and the operator hears of all of them in one box.
    const QList<TableFailure> failures = tables.openEach();
    if (tables.noFolder())
        offerNewBase();
    else if (const QString notice = tables.startupNotice(failures); !notice.isEmpty())
        m_parts.dialogs.showError(notice);
    if (!tables.upgradeNotice().isEmpty())
        m_parts.dialogs.inform(tables.upgradeNotice());
    followOpenTables();
    m_parts.lookups.BuildMenus();
    m_parts.lookups.LookupDeleteMode = false;
    m_parts.window.showTab(MainWindow::TabTerminal);
    m_parts.window.restoreGraphChoice(positions().restore());
}

void BaseLife::offerNewBase()
{
    const QString button = MainWindow::CreateBaseButton;
    m_parts.dialogs.offer(&m_parts.window, OperatorDialogs::programName(),
        QStringLiteral("Нет папки с базой: %1\n\nКнопка «%2» создаст там пустую базу (как "
                       "orvex-terminal --create-base), и терминал продолжит работу с ней.\n"
                       "Терминал работает и без базы: стенд виден, клиенты и эталоны "
                       "недоступны.")
            .arg(BaseLocation::shown(m_parts.tables.baseLocation()), button),
        button, QStringLiteral("Продолжить без базы"), [self = QPointer<BaseLife>(this)] {
            if (self)
                self->createNewBase();
        });
}

void BaseLife::createNewBase()
{
    Tables& tables = m_parts.tables;
    try {
        createBase(tables.baseLocation());
    } catch (const TableExists&) {
        // Made meanwhile (another terminal, a shell): what is there is opened.
    }
    // Without a folder no lock could be taken at start: one copy per base from here on too.
    auto lock = std::make_unique<BaseLock>(tables.baseLocation());
    if (lock->status() == BaseLock::Status::Busy) {
        m_parts.dialogs.warn(
            QStringLiteral("Базу %1 уже открыла другая копия программы: этот терминал "
                           "работает без базы.")
                .arg(BaseLocation::shown(tables.baseLocation())));
        return;
    }
    m_madeBaseLock = std::move(lock);
    m_tabBeforeSwap = m_parts.window.currentTab();
    tables.closeAll();
    openBaseAgain();
}

void BaseLife::reopenBase(const std::function<void()>& swap)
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

void BaseLife::closeBase()
{
    postPendingEdits();
    m_tabBeforeSwap = m_parts.window.currentTab();
    m_parts.tables.closeAll();
}

void BaseLife::openBaseAgain()
{
    OrvexApplication::guard([this] { openBase(); });
    // The operator stays where he was, if the new base has that tab.
    if (m_parts.window.tabEnabled(m_tabBeforeSwap))
        m_parts.window.showTab(MainWindow::Tab(m_tabBeforeSwap));
    FormActivate();
    OrvexApplication::guard([this] { m_parts.etalonTab.TableEtAfterScroll(); });
}

void BaseLife::followOpenTables()
{
    Tables& tables = m_parts.tables;
    // The tabs and commands of a table that is not open cannot be reached.
    m_parts.window.followOpenTables(tables.TableKl.isActive(), tables.TableEt.isActive());
    emit tablesFollowed();
    if (!tables.TableComment.isActive())
        m_parts.lookups.AddToBaseComment->setEnabled(false);
    m_parts.window.RefreshTabControls();
}

void BaseLife::FormActivate()
{
    Table& settings = m_parts.tables.TableOrvex;
    // Without a base the curves keep their base colours; the start-up box said why.
    if (!settings.isActive())
        return;
    // The same rule as the report's: a row never given colours draws the base colours.
    const std::array<ColourNumber, 7> colours = curveColours(settings);
    std::array<ColourNumber, ChannelCount> channels {};
    std::copy_n(colours.begin(), ChannelCount, channels.begin());
    m_parts.live.setChannelColours(channels);
    m_parts.etalon.setCurveColour(colours[6]);
    m_parts.report.takeColours();
}

void BaseLife::postPendingEdits()
{
    m_parts.window.commitOpenEditors();
    Tables& tables = m_parts.tables;
    for (Table* t : {&tables.TableKl, &tables.TableEt}) {
        if (!t->isActive() || t->state() == Table::State::Browse || !t->readOnlyReason().isEmpty())
            continue;
        // A held command's values are dropped by Post; what the operator typed is stored.
        if (t->modified() || t->isHeld())
            t->Post();
    }
}

void BaseLife::FormClose()
{
    m_parts.live.clearBars();
    m_parts.help.ApplicationHelp(2, 0); // help-quit
    // Text typed into a record and not yet stored is the operator's work: it is stored as
    // leaving the record would store it.
    postPendingEdits();
    positions().store(m_parts.window.graphChoice());
    m_parts.tables.closeAtFormClose();
}

RecordPositions BaseLife::positions() const
{
    Tables& t = m_parts.tables;
    // On a shared base the station keeps its positions in its own file, beside its window's place.
    return RecordPositions(t.TableOrvex, t.TableKl, t.TableEt,
        m_station ? m_station->path() : RecordPositions::defaultStationFile());
}

} // namespace orvex
