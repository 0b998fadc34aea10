/*
 * Guards the snapshot arrays: a bad page or channel yields an empty entry or null instead of an
 * index.
 */
#include "measure/ModeSnapshots.h"

namespace orvex {

const ModeSnapshots::Entry& ModeSnapshots::entry(int page) const
{
    // Static, so the returned reference stays valid after the call.
    static const Entry empty;
    return validPage(page) ? m_entries[std::size_t(page)] : empty;
}

ModeSnapshots::Entry* ModeSnapshots::mutableEntry(int page)
{
    return validPage(page) ? &m_entries[std::size_t(page)] : nullptr;
}

const Series* ModeSnapshots::line(int page, int channel) const
{
    if (channel < 0 || channel >= 6)
        return nullptr;
    const auto& copy = entry(page).lines[std::size_t(channel)];
    return copy ? &*copy : nullptr;
}

} // namespace orvex
