#pragma once

#include <QString>

namespace orvex {

// What can be done with a base, answered by the base itself so that no caller asks where it
// lives (a folder of table files or a server database, BaseLocation).
class BaseCapabilities
{
public:
    explicit BaseCapabilities(const QString& location);

    // Whether its tables are files in a folder, tableFolder(). Whatever works on the files needs
    // one: the daily copy and the menu's copy and restore of the folder, an earlier version's
    // tables converted into it, the lock of one program per base (BaseLock). A server base has
    // none: its copies are the server's tools' work (pg_dump).
    bool hasTableFolder() const { return !m_sharedByStations; }
    // The folder of its table files; empty where it has none.
    const QString& tableFolder() const { return m_tableFolder; }

    // Whether several stations share it, running at once: each station then keeps its own
    // record positions (RecordPositions) instead of the shared settings row, and no lock keeps
    // a second program off it.
    bool sharedByStations() const { return m_sharedByStations; }

    // The base as the operator and the logs may see it, without any secret.
    QString shown() const;

private:
    QString m_location;
    QString m_tableFolder;
    bool m_sharedByStations = false;
};

} // namespace orvex
