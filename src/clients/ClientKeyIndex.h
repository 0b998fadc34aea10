#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvex {

// One kind of the search's keys (the plates, or the words) by their distinct values, with the
// byte trigrams of each value: a fragment of three bytes or more is looked for in the values
// holding its rarest trigram only, not in every record. Many records share a value (a car
// coming back, the same car and injector), so the values are far fewer than the records. A
// value longer than LongKey (a long comment) is not split into trigrams: it is always looked
// at, as are all of them once the trigrams reach MostPostings.
class ClientKeyIndex
{
public:
    static constexpr size_t LongKey = 400;
    static constexpr size_t MostPostings = size_t(1) << 25;

    // The record at `row` (rows come in ascending order) holds `key`.
    void add(size_t row, std::string_view key);
    // The rows whose key holds `needle` (three bytes or more), ascending.
    std::vector<size_t> containing(std::string_view needle) const;
    // The rows whose key is `key`, ascending; none when no record has it.
    const std::vector<uint32_t>& rowsOf(std::string_view key) const;
    size_t values() const { return m_values.size(); }

private:
    static uint32_t gram(const char* at);

    struct Value
    {
        std::string key;
        std::vector<uint32_t> rows;
    };
    std::deque<Value> m_values; // stays in place as it grows: m_byKey views its keys
    std::unordered_map<std::string_view, uint32_t> m_byKey;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_grams; // trigram: values, ascending
    std::vector<uint32_t> m_unsplit; // values without trigrams, ascending
    size_t m_postings = 0;
};

} // namespace orvex
