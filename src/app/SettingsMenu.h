#pragma once

#include <QObject>

#include <array>

class QAction;
class QMenu;
class QWidget;

namespace orvex {

class EtalonCaptureCommand;
class LegacyBaseConversion;
class LookupMenus;
class OperatorDialogs;
class Tables;

// The menu of "Настройки" (`PopupMenuSetup`) and what its commands reach; the main window only
// opens it under its button. The menu is the window's child, so its commands are the window's.
class SettingsMenu : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        Tables& tables;
        OperatorDialogs& dialogs;
        EtalonCaptureCommand& capture;
        LegacyBaseConversion& legacy;
        LookupMenus& lookups;
    };
    SettingsMenu(QWidget& window, const Parts& parts);

    QMenu* menu() const { return m_menu; }
    // The etalon captures serve the terminal tab only.
    void followTab(bool terminalTab);
    // The commands of a table that is not open cannot be reached.
    void followOpenTables();

signals:
    // "Настройки программы..." and "О программе...": their windows belong to the program.
    void setupRequested();
    void aboutRequested();
    // «Резервная копия базы...» and «Восстановить из копии...».
    void backupRequested();
    void restoreRequested();

private:
    QAction* item(const char* name, const QString& caption, int tag);
    void separator(const char* name);

    QWidget& m_window;
    Parts m_parts;
    QMenu* m_menu = nullptr;
    QAction* m_addEtalon = nullptr;
    std::array<QAction*, 6> m_storeEtalon {};
    // The three delete commands of the lookup lists (tags 1 injectors, 2 cars, 3 comments).
    std::array<QAction*, 3> m_deleteLookup {};
};

} // namespace orvex
