/*
 * Turns the flows of a client record into grid texts, grades them and writes single changed cells
 * back. rowFlows reads the texts as numbers, with the text being typed standing in for its cell,
 * and CheckFlowDeviation grades those rows. Nothing else here changes the marks, so it has to run
 * again after the texts, the typed text or the norms change. Operator input is read by
 * readFlowEntry, which answers with a refusal; cell texts are read by flowCellInteger, which
 * throws.
 */
#include "clients/FlowGrid.h"

#include "store/Field.h"
#include "store/Table.h"
#include "store/TableError.h"
#include "verdict/Verdict.h"

#include <cstdint>
#include <limits>

namespace orvex {

namespace {

bool isDataCell(int column, int row)
{
    return column >= 1 && column < FlowGrid::Columns && row >= 1 && row < FlowGrid::Rows;
}

// Expects a data cell: any row but 1 gives the second prefix, so column 3 of row 2 is "PhB_3".
QString fieldName(int column, int row)
{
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

// A null field and a stored 0 may both end up as an empty text here, which is why storeCell asks
// the field itself. The typed text is not touched: it keeps standing in for its cell until
// clearTyped.
void FlowGrid::fillFrom(Table& clients)
{
    for (int row = 1; row < Rows; ++row) {
        for (int c = 1; c < Columns; ++c) {
            const int v = clients.FieldByName(fieldName(c, row)).AsInteger();
            m_cells[c][row] = v == 0 ? QString() : QString::number(v);
        }
    }
}

void FlowGrid::setTyped(int column, int row, const QString& text)
{
    if (!isDataCell(column, row))
        return;
    m_typedColumn = column;
    m_typedRow = row;
    m_typedText = text;
}

void FlowGrid::clearTyped()
{
    m_typedColumn = 0;
    m_typedRow = 0;
    m_typedText.clear();
}

std::optional<FlowGrid::TypedFlow> FlowGrid::typedFlow() const
{
    // Data columns begin at 1, so column 0 is free to mean that nothing is being typed.
    if (m_typedColumn == 0)
        return std::nullopt;
    TypedFlow typed {m_typedColumn, m_typedRow, std::nullopt};
    const FlowEntry entry = readFlowEntry(m_typedText);
    // A typed 0 must stay apart from a blank here, unlike in rowFlows, where both come out as no
    // flow.
    if (entry.accepted() && !entry.blank)
        typed.flow = entry.value;
    return typed;
}

std::array<std::optional<int>, VerdictInjectors> FlowGrid::rowFlows(int row) const
{
    std::array<std::optional<int>, VerdictInjectors> flows {};
    if (row < 1 || row >= Rows)
        return flows;
    for (int c = 1; c < Columns; ++c) {
        int value = 0;
        if (c == m_typedColumn && row == m_typedRow) {
            // Half typed («-», «12a»): no flow yet, never an error per keystroke.
            const FlowEntry entry = readFlowEntry(m_typedText);
            // A blank or refused text gives 0 and so no flow: the cell's own number does not come
            // back while it is being typed over.
            value = entry.accepted() ? entry.value : 0;
        } else if (!m_cells[c][row].isEmpty()) {
            value = flowCellInteger(m_cells[c][row]);
        }
        // Zero and negative flows are no flows: they are neither judged nor counted.
        if (value > 0)
            flows[std::size_t(c - 1)] = value;
    }
    return flows;
}

void FlowGrid::CheckFlowDeviation()
{
    // Computed aside so that a bad cell leaves the marks the operator already sees.
    std::array<std::array<bool, Rows>, Columns> marks {};
    for (int row = 1; row < Rows; ++row) {
        // Each row is graded by itself, and grade 0 belongs to column 1. A TableError from either
        // row leaves before `m_deviation` is assigned, so the marks of both rows stay as they
        // were.
        const std::array<Grade, VerdictInjectors> grades = flowRowGrades(rowFlows(row), m_norms);
        for (int c = 1; c < Columns; ++c) {
            const Grade g = grades[std::size_t(c - 1)];
            marks[c][row] = g == Grade::Attention || g == Grade::Replace;
        }
    }
    m_deviation = marks;
}

bool FlowGrid::storeCell(Table& clients, int column, int row, std::optional<int> value)
{
    if (!isDataCell(column, row))
        return false;
    Field& field = clients.FieldByName(fieldName(column, row));
    const QString& shown = m_cells[column][row];
    bool same = false;
    if (shown.trimmed().isEmpty()) {
        // An empty cell is an empty field or a 0 (0 shows as empty): which one, the field says.
        same = value ? *value == 0 && !field.isNull() : field.isNull();
    } else {
        try {
            same = value && storedValue(shown) == *value;
        } catch (const TableError&) {
            // A cell set to text that is no number differs from any value.
        }
    }
    if (same)
        return false;
    clients.Edit();
    if (value)
        field.setAsInteger(*value);
    else
        field.Clear();
    clients.Post();
    // The text changes only after Post has returned, so an exception from it leaves the cell
    // showing the earlier value. The marks are not recomputed here.
    m_cells[column][row] = !value || *value == 0 ? QString() : QString::number(*value);
    return true;
}

FlowEntry readFlowEntry(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {0, true, {}};
    const auto refused = [&text](const QString& rule) {
        return FlowEntry {0, false,
            QStringLiteral("Расход «%1» — %2. Введите целое число от 0 до %3.")
                .arg(text.trimmed().left(40), rule)
                .arg(MaxFlow)};
    };
    qsizetype i = 0;
    const bool negative = t.at(0) == QLatin1Char('-');
    if (negative || t.at(0) == QLatin1Char('+'))
        ++i;
    if (i == t.size())
        return refused(QStringLiteral("не целое число"));
    for (qsizetype k = i; k < t.size(); ++k)
        if (t.at(k) < QLatin1Char('0') || t.at(k) > QLatin1Char('9'))
            return refused(QStringLiteral("не целое число"));
    // Leading zeros say nothing; the rest is counted, not converted, so any length is judged.
    while (i < t.size() - 1 && t.at(i) == QLatin1Char('0'))
        ++i;
    const QStringView digits = QStringView(t).mid(i);
    // "-0" passes as 0, while "-5" is refused. The sign is judged before the size, so "-12345" is
    // reported as negative, not as too large.
    if (negative && digits != QLatin1String("0"))
        return refused(QStringLiteral("отрицательное число, расход не бывает меньше 0"));
    // Four digits at most reach toInt, which therefore cannot overflow. The limit goes with the
    // four digits of MaxFlow and has to grow with it.
    if (digits.size() > 4)
        return refused(QStringLiteral("больше %1").arg(MaxFlow));
    const int value = digits.toInt();
    if (value > MaxFlow)
        return refused(QStringLiteral("больше %1").arg(MaxFlow));
    return {value, false, {}};
}

// An empty text, spaces alone or a lone sign throw too, so a caller that takes blank as no flow
// must test for it first. "  -12" gives -12, "12 " throws.
int flowCellInteger(const QString& text)
{
    auto invalid = [&text] {
        return TableError(QStringLiteral("Расход «%1» — не целое число. Введите целое число без "
                                         "букв и пробелов в конце.")
                              .arg(text.left(40)));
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
        // Checking after each digit keeps the 64-bit sum from overflowing on long texts. The bound
        // is 2147483648, one above the largest int, so that -2147483648 can pass; the positive
        // 2147483648 is caught below, once the sign is applied.
        if (magnitude > std::int64_t(1) << 31)
            throw invalid();
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        throw invalid();
    return int(value);
}

} // namespace orvex
