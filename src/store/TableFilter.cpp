// The filter of Table's cursor: a narrower list of row ids in place of the whole one.

#include "store/Engine.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <algorithm>
#include <unordered_set>

namespace orvex {

namespace {

// The rows of `all` (record order) that are in `kept`: a merge when both are in rowid order
// (the client table: half a million rows in a few milliseconds), a hash otherwise.
std::vector<qint64> narrowed(const std::vector<qint64>& all, std::vector<qint64> kept)
{
    std::sort(kept.begin(), kept.end());
    std::vector<qint64> out;
    out.reserve(std::min(all.size(), kept.size()));
    if (std::is_sorted(all.begin(), all.end())) {
        std::set_intersection(
            all.begin(), all.end(), kept.begin(), kept.end(), std::back_inserter(out));
        return out;
    }
    const std::unordered_set<qint64> keep(kept.begin(), kept.end());
    for (qint64 id : all)
        if (keep.count(id))
            out.push_back(id);
    return out;
}

} // namespace

void Table::takeIds(std::vector<qint64> ids)
{
    if (!m_filter.active) {
        m_ids = std::move(ids);
        return;
    }
    m_filter.all = std::move(ids);
    m_ids = narrowed(m_filter.all, m_ids);
}

void Table::admitToFilter(qint64 id)
{
    if (!m_filter.active)
        return;
    if (m_def->order == RecordOrder::Added) {
        // Post has put it into the cursor's list already; the whole list gets it too.
        auto& all = m_filter.all;
        all.insert(std::lower_bound(all.begin(), all.end(), id), id);
    } else if (std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end()) {
        // The reading that follows keeps the rows of the list: this one among them.
        m_ids.push_back(id);
    }
}

void Table::setRowFilter(std::vector<qint64> rowIds)
{
    checkActive();
    checkBrowseMode();
    const qint64 current = rowId();
    if (!m_filter.active) {
        m_filter.active = true;
        m_filter.all = m_ids;
        m_filter.startRow = current;
    }
    m_ids = narrowed(m_filter.all, std::move(rowIds));
    const auto at = std::find(m_ids.begin(), m_ids.end(), current);
    m_pos = at != m_ids.end() ? int(at - m_ids.begin()) : (m_ids.empty() ? -1 : 0);
    m_eof = m_ids.empty();
    discardRow();
    emit afterFilter();
    emit afterScroll();
}

void Table::refreshRowFilter(std::vector<qint64> rowIds)
{
    checkActive();
    if (!m_filter.active || m_state != State::Browse || m_held)
        return;
    const qint64 current = rowId();
    if (current > 0)
        rowIds.push_back(current);
    std::vector<qint64> ids = narrowed(m_filter.all, std::move(rowIds));
    if (ids == m_ids)
        return;
    m_ids = std::move(ids);
    const auto at = std::find(m_ids.begin(), m_ids.end(), current);
    m_pos = at != m_ids.end() ? int(at - m_ids.begin()) : (m_ids.empty() ? -1 : 0);
    m_eof = m_ids.empty();
    const bool moved = rowId() != current;
    if (moved)
        discardRow();
    emit afterFilter();
    if (moved)
        emit afterScroll();
}

void Table::clearRowFilter(FilterExit exit)
{
    checkActive();
    if (!m_filter.active)
        return;
    checkBrowseMode();
    const qint64 current = rowId();
    const qint64 wanted = exit == FilterExit::BackToStart ? m_filter.startRow : current;
    m_ids = std::move(m_filter.all);
    m_filter = {};
    auto at = std::find(m_ids.begin(), m_ids.end(), wanted);
    if (at == m_ids.end())
        at = std::find(m_ids.begin(), m_ids.end(), current);
    m_pos = at != m_ids.end() ? int(at - m_ids.begin()) : (m_ids.empty() ? -1 : 0);
    m_eof = m_ids.empty();
    discardRow();
    emit afterFilter();
    emit afterScroll();
}

int Table::unfilteredCount() const
{
    checkActive();
    return int(m_filter.active ? m_filter.all.size() : m_ids.size());
}

qint64 Table::rowId() const
{
    if (m_state == State::Insert || m_pos < 0 || m_pos >= int(m_ids.size()))
        return 0;
    return m_ids[m_pos];
}

bool Table::locate(qint64 rowId)
{
    checkActive();
    const auto it = std::find(m_ids.begin(), m_ids.end(), rowId);
    if (it == m_ids.end())
        return false;
    setRecNo(int(it - m_ids.begin()) + 1);
    return true;
}

QString Table::sqlName(const QString& table) const
{
    checkActive();
    return m_engine->sqlName(m_handle, table);
}

qint64 Table::othersChangeCount() const
{
    checkActive();
    return m_engine->changeCount(m_handle, *m_def);
}

std::function<bool(const QString&)> Table::readerOpener() const
{
    checkActive();
    return m_engine->reader(filePath(), !m_readOnly.isEmpty());
}

} // namespace orvex
