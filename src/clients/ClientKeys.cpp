/*
 * Holds the plate and word keys of client records as long strings, one key per row with its end
 * offset, and finds the rows that hold a fragment. The row number ties everything together: append
 * grows the strings, the offsets, the parallel vectors and both indexes in step. A search goes
 * through an index or, for a very short fragment, over the string itself. compact rebuilds the set
 * without dead rows, so row numbers taken before it no longer fit.
 */
#include "clients/ClientKeys.h"

#include <algorithm>
#include <cstring>

namespace orvex {

namespace ClientKeyText {

qint64 dateNumber(const QString& iso)
{
    if (iso.size() < 10)
        return -1;
    qint64 n = 0;
    int digits = 0;
    for (QChar c : QStringView(iso).left(19)) {
        if (c.isDigit()) {
            n = n * 10 + c.digitValue();
            ++digits;
        }
    }
    // A bare date is padded to the same 14 digits, so "2024-03-05" gives 20240305000000 and sorts
    // with the full moments as midnight.
    for (; digits < 14; ++digits)
        n *= 10;
    return n;
}

std::vector<size_t> scan(
    const std::string& all, const std::vector<size_t>& ends, const std::string& needle)
{
    std::vector<size_t> rows;
    size_t from = 0;
    size_t row = 0;
    while (from < all.size()) {
        // memmem, not find(): find() stops at every first byte, and in Russian UTF-8 nearly
        // every other byte is the same lead byte.
        const void* hit
            = ::memmem(all.data() + from, all.size() - from, needle.data(), needle.size());
        if (!hit)
            break;
        const size_t at = size_t(static_cast<const char*>(hit) - all.data());
        // The hits come in order: the row moves forward only.
        while (ends[row] < at)
            ++row;
        rows.push_back(row);
        // Skipping the rest of this key lists a record once however often the needle occurs in it.
        // For the keys "ab" and "cab" the ends are 2 and 6: the needle "ab" hits at 0 and 4,
        // giving rows 0 and 1.
        from = ends[row] + 1;
        ++row;
    }
    return rows;
}

std::string_view keyOf(const std::string& all, const std::vector<size_t>& ends, size_t row)
{
    const size_t begin = row == 0 ? 0 : ends[row - 1] + 1;
    return std::string_view(all).substr(begin, ends[row] - begin);
}

} // namespace ClientKeyText

void ClientKeys::append(qint64 id, const std::string& plate, const std::string& text, qint64 date)
{
    ids.push_back(id);
    plates += plate;
    // The end is taken before the 0x01 is added, so it is the separator's own position and the
    // next key begins one past it.
    plateEnd.push_back(plates.size());
    plates += '\x01';
    words += text;
    wordsEnd.push_back(words.size());
    words += '\x01';
    dates.push_back(date);
    dead.push_back(0);
    plateIndex.add(ids.size() - 1, plate);
    wordsIndex.add(ids.size() - 1, text);
}

std::vector<size_t> ClientKeys::platesHolding(const std::string& needle) const
{
    // The length is in bytes: one Cyrillic letter is two in UTF-8 and takes the pass, two letters
    // take the index.
    if (needle.size() < 3)
        return ClientKeyText::scan(plates, plateEnd, needle);
    return plateIndex.containing(needle);
}

std::vector<size_t> ClientKeys::wordsHolding(const std::string& needle) const
{
    if (needle.size() < 3)
        return ClientKeyText::scan(words, wordsEnd, needle);
    return wordsIndex.containing(needle);
}

std::string_view ClientKeys::plateOf(size_t row) const
{
    return ClientKeyText::keyOf(plates, plateEnd, row);
}

std::string_view ClientKeys::wordsOf(size_t row) const
{
    return ClientKeyText::keyOf(words, wordsEnd, row);
}

void ClientKeys::compact()
{
    std::vector<size_t> live;
    live.reserve(ids.size() - deadCount);
    for (size_t r = 0; r < ids.size(); ++r)
        if (!dead[r])
            live.push_back(r);
    std::stable_sort(
        live.begin(), live.end(), [this](size_t a, size_t b) { return ids[a] < ids[b]; });
    ClientKeys next;
    next.dataVersion = dataVersion;
    next.logMark = logMark;
    next.ids.reserve(live.size());
    next.plates.reserve(plates.size());
    next.words.reserve(words.size());
    for (size_t r : live)
        next.append(ids[r], std::string(plateOf(r)), std::string(wordsOf(r)), dates[r]);
    // append does not move `ordered`; it can cover all rows here because they were added in sorted
    // order.
    next.ordered = next.ids.size();
    *this = std::move(next);
}

} // namespace orvex
