/*
 * Holds the texts of the flow table apart from any widget, moves them to and from a client record
 * and marks flows that stray from their row's mean. Cells are indexed column first, then row, and
 * index 0 on either axis holds captions, so loops over data start at 1. fillFrom turns a record
 * into texts, CheckFlowDeviation turns texts into marks, and writeBack parses the texts into the
 * record's fields. Marks do not follow a changed cell by themselves: the check has to run again
 * after filling or editing.
 */
#include "FlowGrid.h"

#include "Field.h"
#include "Table.h"
#include "TableError.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace orvex {

namespace {

bool isDataCell(int column, int row)
{
    return column >= 1 && column < FlowGrid::Columns && row >= 1 && row < FlowGrid::Rows;
}

QString fieldName(int column, int row)
{
    // Row 1 maps to PhA_ and any other row to PhB_, so column 3 of row 2 gives PhB_3.
    return (row == 1 ? QStringLiteral("PhA_") : QStringLiteral("PhB_")) + QString::number(column);
}

// Blank cells store 0; anything else must be a whole number as the cell reads it.
int storedValue(const QString& text)
{
    return text.trimmed().isEmpty() ? 0 : flowCellInteger(text);
}

} // namespace

FlowGrid::FlowGrid()
{
    for (int c = 1; c < Columns; ++c)
        m_cells[c][0] = QString::number(c);
    m_cells[0][1] = QStringLiteral("до");
    m_cells[0][2] = QStringLiteral("после");
}

QString FlowGrid::cell(int column, int row) const
{
    if (column < 0 || column >= Columns || row < 0 || row >= Rows)
        return {};
    return m_cells[column][row];
}

void FlowGrid::setCell(int column, int row, const QString& text)
{
    // The fixed row and column are captions, never input.
    if (isDataCell(column, row))
        m_cells[column][row] = text;
}

bool FlowGrid::deviation(int column, int row) const
{
    return isDataCell(column, row) && m_deviation[column][row];
}

void FlowGrid::fillFrom(Table& clients)
{
    for (int row = 1; row < Rows; ++row) {
        for (int c = 1; c < Columns; ++c) {
            const int v = clients.FieldByName(fieldName(c, row)).AsInteger();
            m_cells[c][row] = v == 0 ? QString() : QString::number(v);
        }
    }
}

void FlowGrid::CheckFlowDeviation()
{
    // Computed aside so that a bad cell leaves the marks the operator already sees.
    std::array<std::array<bool, Rows>, Columns> marks {};
    for (int row = 1; row < Rows; ++row) {
        std::array<int, Columns> values {};
        std::array<bool, Columns> counted {};
        float sum = 0;
        int count = 0;
        for (int c = 1; c < Columns; ++c) {
            if (m_cells[c][row].isEmpty())
                continue;
            values[c] = flowCellInteger(m_cells[c][row]);
            // Zero and negative numbers parse, but stay out of the mean and get no mark.
            if (values[c] > 0) {
                counted[c] = true;
                sum += float(values[c]);
                ++count;
            }
        }
        const float mean = count > 0 ? sum / float(count) : 0.0f;
        // A row without a positive value has nothing to compare with; its marks stay false.
        if (!(mean > 0))
            continue;
        for (int c = 1; c < Columns; ++c) {
            if (!counted[c])
                continue;
            // Single precision and truncation, so that 5.9 % is still within tolerance.
            const float p = (float(values[c]) - mean) / mean * 100.0f;
            const std::int64_t whole = std::llabs(static_cast<long long>(std::trunc(p)));
            // Flows 100 and 110 have the mean 105 and differ from it by 4.76 %, cut to 4: no mark.
            // With 100 and 120 the mean is 110, 9.09 % is cut to 9, and both are marked.
            marks[c][row] = whole > 5;
        }
    }
    m_deviation = marks;
}

void FlowGrid::writeBack(Table& clients)
{
    clients.Edit();
    for (int row = 1; row < Rows; ++row)
        for (int c = 1; c < Columns; ++c)
            clients.FieldByName(fieldName(c, row)).setAsInteger(storedValue(m_cells[c][row]));
    clients.Post();
}

int flowCellInteger(const QString& text)
{
    auto invalid = [&text] {
        return TableError(
            QStringLiteral("'%1' — не целое число ('%1' is not a valid integer value)").arg(text));
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == n)
        throw invalid();
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            throw invalid();
        magnitude = magnitude * 10 + (ch.unicode() - '0');
        // Checked at each digit, so a long run of digits cannot overflow the 64-bit value.
        // 2147483648 itself passes here because its negative fits an int; the positive one is
        // refused below.
        if (magnitude > std::int64_t(1) << 31)
            throw invalid();
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        throw invalid();
    return int(value);
}

} // namespace orvex
