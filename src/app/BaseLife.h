#pragma once

#include "records/RecordPositions.h"

#include <QObject>

#include <functional>
#include <memory>

namespace orvex {

class BaseLock;
class ClientTab;
class EtalonSelection;
class EtalonTab;
class HelpViewer;
class LegacyBaseConversion;
class LiveTerminal;
class LookupMenus;
class MainWindow;
class OperatorDialogs;
class ReportTab;
class StationSettings;
class Tables;

// The base's life while the program runs: opened at start-up (or offered for conversion, or
// made where none is found), put in place again after a restore or a conversion, and what was
// typed stored and the tables closed in order at the close. The window is told only which
// tables are open and where the operator was.
class BaseLife : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        MainWindow& window;
        Tables& tables;
        OperatorDialogs& dialogs;
        LiveTerminal& live;
        EtalonSelection& etalon;
        ClientTab& clients;
        EtalonTab& etalonTab;
        ReportTab& report;
        HelpViewer& help;
        LookupMenus& lookups;
        LegacyBaseConversion& legacy;
    };
    explicit BaseLife(const Parts& parts);
    ~BaseLife() override;

    // The station's file, where the positions are kept on a server base; none: the default.
    void setStationSettings(const StationSettings* station) { m_station = station; }

    // Opens the tables and restores the stored positions. A table-layer error is shown and
    // skips the rest; the window opens all the same.
    void FormCreate();
    // The step that puts another base in place while the terminal runs: stores what was typed
    // and not posted (a failure there throws, and nothing has changed), closes every table,
    // runs `swap` on the closed base folder, then opens the tables again as FormCreate does,
    // so the tabs, lookup menus and colours follow the new files. An error of `swap` is thrown
    // on once the tables are open again on whatever the folder then holds.
    void reopenBase(const std::function<void()>& swap);
    // The two halves of reopenBase, for a swap that runs on another thread in between (the
    // legacy conversion): the edits stored and every table closed; then the tables opened
    // again where the operator was.
    void closeBase();
    void openBaseAgain();
    // The curve colours from the settings row; runs at start and whenever the window is
    // activated again from another window of the program.
    void FormActivate();
    // Stores what was typed into a client or etalon record and not posted, then the positions
    // in the settings row (creating it if absent), and closes the tables.
    void FormClose();
    // Posts an edit of the client or etalon row still open (a cell being typed into included).
    void postPendingEdits();
    // Where the record positions are kept: the settings row, or this station's file on a
    // server base.
    RecordPositions positions() const;

signals:
    // The tables open changed: the commands of those that are not open follow.
    void tablesFollowed();

private:
    // FormCreate's tables: opened, the operator told of those that did not open, the menus
    // built and the stored positions restored.
    void openBase();
    // No folder where the base should be: the operator may have an empty base made there.
    void offerNewBase();
    // Makes the empty base and opens it as a restored base is opened.
    void createNewBase();
    // Disables the tabs and commands whose table did not open.
    void followOpenTables();

    Parts m_parts;
    const StationSettings* m_station = nullptr;
    std::unique_ptr<BaseLock> m_madeBaseLock; // the base made at start-up, held to the end
    int m_tabBeforeSwap = 0;
};

} // namespace orvex
