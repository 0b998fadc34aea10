#pragma once

namespace orvex {

class Table;

// Where the operator left the client and etalon tables and which graph the report showed: kept
// in the settings row (`PosKl`, `PosEt`, `PosQr`) from one run to the next.
class RecordPositions
{
public:
    RecordPositions(Table& settings, Table& clients, Table& etalons);

    // Moves the open tables to their stored rows; answers the stored graph choice, or -1 when
    // the settings table is not open. A table that did not open keeps its stored position.
    int restore();
    // Stores the rows and `graphChoice` in the settings row (creating it if absent). A settings
    // table that is not open or is read-only is left alone: answers false.
    bool store(int graphChoice);

private:
    Table& m_settings;
    Table& m_clients;
    Table& m_etalons;
};

} // namespace orvex
