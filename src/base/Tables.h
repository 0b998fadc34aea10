#pragma once

#include "base/BaseCapabilities.h"
#include "store/ClientIndexBuild.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace orvex {

// A table that did not open at start-up, and why, in the operator's words.
struct TableFailure
{
    QString fileName;
    QString reason;
};

// The program's tables under the one session "OTSession", configured for the data folder.
// Opening them is FormCreate's work; closing them FormClose's.
class Tables
{
public:
    // `location`: the data folder, or a server URI (BaseLocation).
    explicit Tables(const QString& location);

    // The session, then each of the seven tables on its own, in their order: a table that does not
    // open stays closed and the others open all the same. Returns those that did not open; a file
    // refused is left as it was. Throws only when the session itself cannot start.
    QList<TableFailure> openEach();
    // What the operator must hear once at start-up: the tables that did not open, one line each,
    // with what is unavailable without them, then the read-only notice; empty when all is well.
    QString startupNotice(const QList<TableFailure>& failures) const;
    // openEach, throwing the start-up notice when any table did not open (the tools).
    void openAll();
    // After openAll: what the operator must hear once when some tables cannot be written (the
    // file, its folder or a companion write-protected), or empty.
    QString readOnlyNotice() const;
    // The tables FormClose closes, in its order (the comment table goes with the window).
    void closeAtFormClose();
    // Every table and the session, dropping unposted edits: nothing of ours holds the files
    // (a base being replaced). openEach opens them again.
    void closeAll();
    // Closes the tables at the end whatever fails, dropping unposted edits (a failed close).
    void abandonAtFormClose();
    const QString& baseLocation() const { return m_location; }
    // What can be done with this base (its table folder, whether stations share it).
    BaseCapabilities capabilities() const { return BaseCapabilities(m_location); }
    // The last openEach found no folder where the base should be (a folder base).
    bool noFolder() const { return m_noFolder; }

    // What openEach runs, before any table is opened, on a base of an earlier format: the
    // terminal's makes a copy of it first (backup's BaseUpgrade). Returns what the operator is
    // told; throws TableError when the base could not be upgraded (the tables then open as they
    // are). Without one an earlier base is opened as it is. A base of a later format is never
    // opened: every table fails with laterText.
    using UpgradeStep = std::function<QString(const QString& location)>;
    void setUpgradeStep(UpgradeStep step) { m_upgrade = std::move(step); }
    // What the last openEach's upgrade said (done, and where the copy is), once; empty when
    // there was none or it failed (the start-up notice then says so).
    const QString& upgradeNotice() const { return m_upgradeNotice; }

    Session OTSession;
    Table TableCar;
    Table TableInj;
    Table TableComment;
    Table TableEt;
    Table TableKl;
    Table TableWork; // the etalon table of an import source, opened only by an import
    Table TableOrvex;
    Table TableNorms; // the workshop's norms (records/NormsBook)

    // The terminal: a client file without its search index gets it made aside
    // (ClientIndexBuild) instead of before the tables are open (the tools).
    void setIndexAside(bool aside) { m_indexAside = aside; }

private:
    void ensureClientIndex();
    bool openedBefore(std::initializer_list<Table*> tables) const;
    bool m_indexAside = false;
    std::unique_ptr<ClientIndexBuild> m_indexBuild;

    QString m_location;
    bool m_noFolder = false;
    QString m_unreachable; // why the server base did not open
    QString m_later; // a base of a later format: why it is not opened
    QString m_upgradeFailure;
    QString m_upgradeNotice;
    UpgradeStep m_upgrade;
};

} // namespace orvex
