#pragma once

#include "clients/ClientKeyIndex.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

class QSqlQuery;

namespace orvex {

// The keys of every client record in memory, read whole once: a keystroke then costs a scan of
// some 40 MB at half a million clients, not a query over every row.
struct ClientKeys
{
    std::vector<qint64> ids;
    std::string plates, words; // each record's key, then a 0x01 byte
    std::vector<size_t> plateEnd, wordsEnd; // where each record's key ends
    std::vector<qint64> dates; // yyyyMMddhhmmss, -1 without a date
    // A changed record's old key stays in the strings, marked dead; its new key goes to the
    // end. The first `ordered` rows are in ascending id order, the rest as they came.
    std::vector<char> dead;
    size_t ordered = 0;
    size_t deadCount = 0;
    qint64 dataVersion = -1;
    qint64 logMark = -1; // ClientKeySource::logMark before they were read
    void append(qint64 id, const std::string& plate, const std::string& words, qint64 date);
    // Without the dead rows, in id order again.
    void compact();
    std::string_view plateOf(size_t row) const;
    std::string_view wordsOf(size_t row) const;
    // The rows whose plate (words) key holds `needle`, in row order: a fragment of three bytes
    // or more through the keys' trigrams (ClientKeyIndex), a shorter one by a pass over all.
    std::vector<size_t> platesHolding(const std::string& needle) const;
    std::vector<size_t> wordsHolding(const std::string& needle) const;
    // The rows whose plate key is `plate`, in row order.
    const std::vector<uint32_t>& rowsWithPlate(const std::string& plate) const
    {
        return plateIndex.rowsOf(plate);
    }
    ClientKeyIndex plateIndex, wordsIndex;
};

namespace ClientKeyText {

// "yyyy-MM-ddThh:mm:ss...": the digits in order make a number that sorts as the moments.
qint64 dateNumber(const QString& iso);
// The records whose key holds `needle`, in record order: one pass over all keys.
std::vector<size_t> scan(
    const std::string& all, const std::vector<size_t>& ends, const std::string& needle);
std::string_view keyOf(const std::string& all, const std::vector<size_t>& ends, size_t row);

} // namespace ClientKeyText

} // namespace orvex
