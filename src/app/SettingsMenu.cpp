/*
 * Builds the settings popup once, in the constructor; afterwards only the enabled state of its
 * actions changes. Some commands call the objects in Parts directly, wrapped in
 * OrvexApplication::guarded, while the others are passed on as signals for the owner to connect.
 * followTab and followOpenTables work on separate sets of saved action pointers, so they may be
 * called in either order. Parts holds references, so the objects behind them must live as long as
 * the commands can be triggered.
 */
#include "app/SettingsMenu.h"

#include "app/EtalonCaptureCommand.h"
#include "base/Tables.h"
#include "clients/ui/LookupMenus.h"
#include "etalons/ui/EtalonImportRun.h"
#include "migrate/ui/LegacyBaseConversion.h"
#include "widgets/OrvexApplication.h"

#include <QDir>
#include <QMenu>
#include <QWidget>

namespace orvex {

SettingsMenu::SettingsMenu(QWidget& window, const Parts& parts)
    : QObject(&window)
    , m_window(window)
    , m_parts(parts)
{
    m_menu = new QMenu(&window);
    m_menu->setObjectName(QStringLiteral("PopupMenuSetup"));
    // Numbers count from 1 and the array from 0: c = 3 gives the action StoreEtalon3, slot 2 and
    // the call StoreEtalon1Click(3).
    for (int c = 1; c <= 6; ++c) {
        const QByteArray name = "StoreEtalon" + QByteArray::number(c);
        QAction* a
            = item(name.constData(), QStringLiteral("Сохранить график %1 как эталон").arg(c), c);
        m_storeEtalon[std::size_t(c - 1)] = a;
        // The handler keeps a pointer to the capture object itself, because `parts` is a reference
        // that need not outlive the constructor call.
        EtalonCaptureCommand* capture = &parts.capture;
        connect(a, &QAction::triggered, this,
            OrvexApplication::guarded([capture, c] { capture->StoreEtalon1Click(c); }));
    }
    separator("N2");
    m_addEtalon = item("AddEtalon", QStringLiteral("Импорт базы данных эталонов..."), 0);
    connect(m_addEtalon, &QAction::triggered, this, OrvexApplication::guarded([this] {
        // The working folder is asked at the click, not when the menu is built.
        EtalonImportRun::AddEtalonClick(
            &m_window, m_parts.tables, QDir::currentPath(), m_parts.dialogs);
    }));
    // The whole base: a copy now, and a copy put back in its place.
    connect(item("BackupBase", QStringLiteral("Резервная копия базы..."), 0), &QAction::triggered,
        this, &SettingsMenu::backupRequested);
    connect(item("RestoreBase", QStringLiteral("Восстановить из копии..."), 0), &QAction::triggered,
        this, &SettingsMenu::restoreRequested);
    QAction* migrate = item("MigrateBase", QStringLiteral("Перенос базы прежней версии..."), 0);
    connect(migrate, &QAction::triggered, this,
        OrvexApplication::guarded([this] { m_parts.legacy.MigrateBaseClick(); }));
    separator("N1");
    m_deleteLookup[0]
        = item("DeleteRecord", QStringLiteral("Удалить запись в базе \"Форсунка\"..."), 1);
    m_deleteLookup[1] = item("N5", QStringLiteral("Удалить запись в базе \"Автомобиль\"..."), 2);
    m_deleteLookup[2] = item("N4", QStringLiteral("Удалить запись в базе \"Комментарий\"..."), 3);
    for (int i = 0; i < 3; ++i)
        connect(m_deleteLookup[std::size_t(i)], &QAction::triggered, this,
            OrvexApplication::guarded([this, i] {
                // Below the middle of the window's top edge, whatever opened the command.
                const QRect frame = m_window.frameGeometry();
                // The list number is the slot plus one, so slot 1 deletes from the cars, list 2. A
                // frame with left 200, top 50 and width 1000 gives the point (700, 150).
                m_parts.lookups.DeleteRecordClick(
                    i + 1, QPoint(frame.left() + frame.width() / 2, frame.top() + 100));
            }));
    separator("N3");
    item("N7", QStringLiteral("Пользовательские настройки..."), 0)->setEnabled(false);
    separator("N8");
    connect(item("Setup", QStringLiteral("Настройки программы..."), 0), &QAction::triggered, this,
        &SettingsMenu::setupRequested);
    separator("N6");
    connect(item("AboutProgram", QStringLiteral("О программе..."), 0), &QAction::triggered, this,
        &SettingsMenu::aboutRequested);
}

QAction* SettingsMenu::item(const char* name, const QString& caption, int tag)
{
    QAction* a = m_menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setProperty("tag", tag);
    return a;
}

void SettingsMenu::separator(const char* name)
{
    m_menu->addSeparator()->setObjectName(QLatin1String(name));
}

void SettingsMenu::followTab(bool terminalTab)
{
    for (QAction* a : m_storeEtalon)
        a->setEnabled(terminalTab);
}

void SettingsMenu::followOpenTables()
{
    const Tables& t = m_parts.tables;
    m_addEtalon->setEnabled(t.TableEt.isActive());
    // The order must match the slots of m_deleteLookup (injectors, cars, comments); otherwise a
    // command would follow another list's table.
    const Table* lists[3] = {&t.TableInj, &t.TableCar, &t.TableComment};
    for (std::size_t i = 0; i < m_deleteLookup.size(); ++i)
        m_deleteLookup[i]->setEnabled(lists[i]->isActive());
}

} // namespace orvex
