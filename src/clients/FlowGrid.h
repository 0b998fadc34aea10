#pragma once

#include <QString>

#include <array>

namespace orvex {

class Table;

// The flow grid of the client tab without a screen: 7 columns x 3 rows of texts (the fixed row
// of channel numbers, the fixed column "до" / "после", twelve data cells of flows before and
// after cleaning) and the twelve deviation marks. The grid widget only shows it; the report
// reads the flows from here.
class FlowGrid
{
public:
    static constexpr int Columns = 7;
    static constexpr int Rows = 3;

    FlowGrid();

    // Any cell, fixed ones included.
    QString cell(int column, int row) const;
    // What the operator typed into a data cell (column 1..6, row 1..2).
    void setCell(int column, int row, const QString& text);
    // FlowDeviation of a data cell.
    bool deviation(int column, int row) const;

    // Fills the data cells from PhA_1..PhA_6 (row 1) and PhB_1..PhB_6 (row 2) of the current
    // record, read as integers: 0 gives an empty cell.
    void fillFrom(Table& clients);
    // Marks the cells deviating from their row's mean by 6 % or more (single precision, cut
    // toward zero). A cell that is not a whole number throws TableError and leaves the marks.
    void CheckFlowDeviation();
    // Stores what the operator entered into one data cell: when `value` differs from what the
    // cell shows, the record goes into edit state, that cell's field alone is assigned and the
    // record is posted, so that another station's newer value of another cell is never written
    // over; the cell then shows the value. Returns whether anything was posted.
    bool storeCell(Table& clients, int column, int row, int value);

private:
    std::array<std::array<QString, Rows>, Columns> m_cells;
    std::array<std::array<bool, Rows>, Columns> m_deviation {};
};

// The largest flow an operator may enter.
inline constexpr int MaxFlow = 9999;

// What the operator typed into a flow cell, read as a flow: blank is 0, otherwise a whole number
// from 0 to MaxFlow with blanks around it ignored. Anything else is refused, and `refusal` says
// which rule the text broke.
struct FlowEntry
{
    int value = 0;
    QString refusal;
    bool accepted() const { return refusal.isEmpty(); }
};
FlowEntry readFlowEntry(const QString& text);

// The integer of a cell's text: leading blanks are accepted, a trailing blank or anything else
// that is not a whole decimal number throws TableError naming the text (its first 40 characters).
int flowCellInteger(const QString& text);

} // namespace orvex
