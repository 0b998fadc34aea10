// libFuzzer target: any bytes as a Paradox table with its blob file must either open, with every
// value readable, or be refused with a TableError: never crash, read outside the buffers or
// allocate beyond the input's size. Each input is opened twice, strictly (the etalon import) and
// leniently (the base conversion), and the two must agree: a table the strict open takes opens
// leniently with nothing unreadable and the same values; a table the lenient open refuses is
// refused strictly too; what the lenient open lists as unreadable reads as no value.
//
// Input: a 4-byte little-endian length n, then n bytes of .db, then the .mb. A length of
// 0xFFFFFFFF means there is no .mb at all, and the rest is the .db. scripts/fuzz.sh seeds the
// corpus with the shared real tables and with tables of the terminal's own layouts (the client
// table with its 36 curve fields, the etalon table) written by make_paradox_seeds.

#include "paradox/ParadoxTable.h"
#include "store/TableError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Equal values; a NaN read from the same bytes twice is the same value.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
        return std::memcmp(a.constData(), b.constData(), sizeof(double)) == 0;
    return a == b;
}

} // namespace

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
    std::optional<orvex::ParadoxTable> strict;
    try {
        strict = orvex::ParadoxTable::fromBytes(db, mb);
    } catch (const orvex::TableError&) {
    }
    orvex::ParadoxTable::Options options;
    options.lenient = true;
    std::optional<orvex::ParadoxTable> lenient;
    try {
        lenient = orvex::ParadoxTable::fromBytes(db, mb, QStringLiteral("<lenient>"), options);
    } catch (const orvex::TableError&) {
    }
    check(lenient || !strict);
    if (!lenient)
        return 0;
    const int fields = int(lenient->fields().size());
    check(!strict || lenient->unreadable().empty());
    for (const orvex::ParadoxTable::Unreadable& u : lenient->unreadable())
        check(u.record >= 0 && u.record < lenient->recordCount() && u.field >= 0 && u.field < fields
            && !u.ru.isEmpty() && !u.en.isEmpty());
    for (int r = 0; r < lenient->recordCount(); ++r) {
        const std::vector<QVariant> values = lenient->record(r);
        check(values.size() == std::size_t(fields));
        for (int f = 0; f < fields; ++f) {
            const QByteArray raw = lenient->blobBytes(r, f);
            if (lenient->isUnreadable(r, f))
                check(values[std::size_t(f)].isNull() && raw.isEmpty());
            if (strict)
                check(same(strict->value(r, f), values[std::size_t(f)])
                    && strict->blobBytes(r, f) == raw);
        }
    }
    return 0;
}
