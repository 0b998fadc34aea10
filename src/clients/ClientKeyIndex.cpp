/*
 * Finds the rows whose key holds a fragment, by way of the distinct keys. A new key gets a number,
 * its place in m_values, filed under its trigrams or in m_unsplit; a known key only gains a row. A
 * search draws candidates from both and checks their text.
 */
#include "clients/ClientKeyIndex.h"

#include <algorithm>
#include <cstring>

namespace orvex {

uint32_t ClientKeyIndex::gram(const char* at)
{
    // Without uint8_t a signed char above 127 would spread its sign over the other bytes; "abc"
    // gives 0x616263.
    return uint32_t(uint8_t(at[0])) << 16 | uint32_t(uint8_t(at[1])) << 8 | uint8_t(at[2]);
}

void ClientKeyIndex::add(size_t row, std::string_view key)
{
    if (const auto known = m_byKey.find(key); known != m_byKey.end()) {
        m_values[known->second].rows.push_back(uint32_t(row));
        return;
    }
    const auto id = uint32_t(m_values.size());
    m_values.push_back({std::string(key), {uint32_t(row)}});
    const std::string& stored = m_values.back().key;
    m_byKey.emplace(std::string_view(stored), id);
    if (stored.size() > LongKey || m_postings >= MostPostings) {
        m_unsplit.push_back(id);
        return;
    }
    std::vector<uint32_t> grams;
    for (size_t i = 0; i + 3 <= stored.size(); ++i)
        grams.push_back(gram(stored.data() + i));
    std::sort(grams.begin(), grams.end());
    // "aaaa" holds one trigram twice; listed twice, its rows would come back twice.
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    for (uint32_t g : grams)
        m_grams[g].push_back(id);
    m_postings += grams.size();
}

std::vector<size_t> ClientKeyIndex::containing(std::string_view needle) const
{
    // The value must hold every trigram of the needle: the rarest one names the few to look at.
    const std::vector<uint32_t>* fewest = nullptr;
    static const std::vector<uint32_t> none;
    for (size_t i = 0; i + 3 <= needle.size(); ++i) {
        const auto at = m_grams.find(gram(needle.data() + i));
        const std::vector<uint32_t>& values = at == m_grams.end() ? none : at->second;
        if (!fewest || values.size() < fewest->size())
            fewest = &values;
    }
    std::vector<size_t> rows;
    const auto look = [&](uint32_t id) {
        const Value& v = m_values[id];
        // The trigram alone proves little: "abcxbcd" holds both trigrams of "abcd" but not the
        // fragment.
        if (::memmem(v.key.data(), v.key.size(), needle.data(), needle.size()))
            rows.insert(rows.end(), v.rows.begin(), v.rows.end());
    };
    for (uint32_t id : fewest ? *fewest : none)
        look(id);
    for (uint32_t id : m_unsplit)
        look(id);
    // Rows ascend only within a value: rows 0 and 5 of one, then 2 of the next.
    std::sort(rows.begin(), rows.end());
    return rows;
}

const std::vector<uint32_t>& ClientKeyIndex::rowsOf(std::string_view key) const
{
    static const std::vector<uint32_t> none;
    const auto at = m_byKey.find(key);
    return at == m_byKey.end() ? none : m_values[at->second].rows;
}

} // namespace orvex
