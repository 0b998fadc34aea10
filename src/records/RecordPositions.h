#pragma once

#include <QString>

namespace orvex {

class Table;

// Where the operator left the client and etalon tables and which graph the report showed: kept
// in the settings row (`PosKl`, `PosEt`, `PosQr`) from one run to the next. On a base several
// stations share (a server base: BaseCapabilities), each station keeps its own instead, by
// record id (a position changes when another station adds or deletes), in a file of its own:
// `stationFile`, one group per base. Colours and the station details stay in the shared settings
// row.
class RecordPositions
{
public:
    RecordPositions(Table& settings, Table& clients, Table& etalons,
        QString stationFile = defaultStationFile());

    // Moves the open tables to their stored rows; answers the stored graph choice, or -1 when
    // the settings table is not open. A table that did not open keeps its stored position.
    int restore();
    // Stores the rows and `graphChoice` in the settings row (creating it if absent), or in the
    // station's file on a base several stations share. A settings table that is not open, or
    // read-only in a folder, is left alone: answers false.
    bool store(int graphChoice);

    // The station's file in the user's configuration folder.
    static QString defaultStationFile();

private:
    bool perStation() const;
    QString stationGroup() const;

    Table& m_settings;
    Table& m_clients;
    Table& m_etalons;
    QString m_stationFile;
};

} // namespace orvex
