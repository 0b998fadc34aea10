// libFuzzer target: any bytes as a Paradox table with its blob file must either open, with every
// value readable, or be refused with a TableError: never crash, read outside the buffers or
// allocate beyond the input's size.
//
// Input: a 4-byte little-endian length n, then n bytes of .db, then the .mb. A length of
// 0xFFFFFFFF means there is no .mb at all, and the rest is the .db.

#include "ParadoxTable.h"
#include "TableError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint32_t split = data[0] | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16
        | std::uint32_t(data[3]) << 24;
    data += 4;
    size -= 4;
    const char* bytes = reinterpret_cast<const char*>(data);
    QByteArray db;
    std::optional<QByteArray> mb;
    if (split == 0xFFFFFFFFu) {
        db = QByteArray(bytes, qsizetype(size));
    } else {
        const std::size_t n = split < size ? split : size;
        db = QByteArray(bytes, qsizetype(n));
        mb = QByteArray(bytes + n, qsizetype(size - n));
    }
    try {
        const orvex::ParadoxTable table = orvex::ParadoxTable::fromBytes(db, mb);
        for (int r = 0; r < table.recordCount(); ++r)
            if (table.record(r).size() != table.fields().size())
                std::abort();
    } catch (const orvex::TableError&) {
    }
    return 0;
}
