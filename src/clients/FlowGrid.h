#pragma once

#include "verdict/Grade.h"
#include "verdict/Norms.h"
#include "verdict/VerdictInput.h"

#include <QString>

#include <array>
#include <optional>

namespace orvex {

class Table;

// The flow grid of the client tab without a screen: 7 columns x 3 rows of texts (the fixed row
// of channel numbers, the fixed column "до" / "после", twelve data cells of flows before and
// after cleaning) and the twelve deviation marks. The grid widget only shows it; the report
// reads the flows from here. The marks are the verdict's flow rule: a flow more than the norm
// away from the median of its row, and nothing marked in a row of fewer than three flows.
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
    // The thresholds of the record's injector type (its flow rule); the built-in ones until set.
    void setNorms(const Norms& norms) { m_norms = norms; }
    const Norms& norms() const { return m_norms; }
    // A cell being typed into: its text counts for the marks and the flows in place of the
    // cell's own (a text that is no flow counts as none), until clearTyped. The cell itself
    // keeps what the record holds, for the report.
    void setTyped(int column, int row, const QString& text);
    void clearTyped();
    // The cell being typed into and its flow as it would be stored: none for a blank text or
    // one that is no flow (yet), a typed 0 is 0.
    struct TypedFlow
    {
        int column = 0;
        int row = 0;
        std::optional<int> flow;
    };
    std::optional<TypedFlow> typedFlow() const;
    // The flows of a data row as the marks see them: what is typed, else the cell; nullopt for
    // an empty cell and for one of 0 or less (no flow). A cell that is not a whole number
    // throws TableError.
    std::array<std::optional<int>, VerdictInjectors> rowFlows(int row) const;
    // Marks the cells whose flow lies farther from the median of its row than the norm allows
    // (flowRowGrades: «внимание» or «замена»). A cell that is not a whole number throws
    // TableError and leaves the marks.
    void CheckFlowDeviation();
    // Stores what the operator entered into one data cell: when `value` differs from what the
    // cell shows, the record goes into edit state, that cell's field alone is assigned and the
    // record is posted, so that another station's newer value of another cell is never written
    // over; the cell then shows the value. A blank cell (nullopt) is stored empty, no figure;
    // a typed 0 is stored as 0, a flow of none (shown empty all the same). Returns whether
    // anything was posted.
    bool storeCell(Table& clients, int column, int row, std::optional<int> value);

private:
    std::array<std::array<QString, Rows>, Columns> m_cells;
    std::array<std::array<bool, Rows>, Columns> m_deviation {};
    Norms m_norms = Norms::defaults(InjectorType::Unknown);
    int m_typedColumn = 0; // 0: nothing being typed
    int m_typedRow = 0;
    QString m_typedText;
};

// The largest flow an operator may enter.
inline constexpr int MaxFlow = 9999;

// What the operator typed into a flow cell, read as a flow: blank is 0, otherwise a whole number
// from 0 to MaxFlow with blanks around it ignored. Anything else is refused, and `refusal` says
// which rule the text broke.
struct FlowEntry
{
    int value = 0;
    bool blank = false; // nothing typed: no figure
    QString refusal;
    bool accepted() const { return refusal.isEmpty(); }
};
FlowEntry readFlowEntry(const QString& text);

// The integer of a cell's text: leading blanks are accepted, a trailing blank or anything else
// that is not a whole decimal number throws TableError naming the text (its first 40 characters).
int flowCellInteger(const QString& text);

} // namespace orvex
