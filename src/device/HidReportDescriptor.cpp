/*
 * Works out how long a HID device's reports are from the raw bytes of its report descriptor. One
 * pass cuts the bytes into items; a second replays them as a small state machine, where global
 * items set the current size, count and report ID, and main items that declare data add size times
 * count bits to the total of that ID. The longest total of each kind, rounded up to bytes, gives
 * its length. Nothing is cached, so every call parses the descriptor again.
 */
#include "device/HidReportDescriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace orvex {

namespace {

struct Item
{
    int tag;
    int type; // 0 main, 1 global, 2 local
    quint32 value;
};

// Splits a descriptor into short items; false when an item runs past the end.
bool parseItems(const QByteArray& d, std::vector<Item>& items)
{
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData());
    const qsizetype n = d.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char prefix = p[i++];
        // Stepped over without being recorded, so that the next prefix is read from the right
        // place.
        if (prefix == 0xFE) { // long item: size byte, tag byte, data
            if (i + 2 > n)
                return false;
            const int size = p[i];
            i += 2 + size;
            if (i > n)
                return false;
            continue;
        }
        // The low two bits are a code, not a byte count: 3 stands for four bytes.
        static constexpr int sizes[4] = {0, 1, 2, 4};
        const int size = sizes[prefix & 3];
        if (i + size > n)
            return false;
        quint32 value = 0;
        // Least significant byte first: the bytes 00 02 give 0x200, that is 512.
        for (int k = 0; k < size; ++k)
            value |= quint32(p[i + k]) << (8 * k);
        i += size;
        items.push_back(Item {prefix >> 4, (prefix >> 2) & 3, value});
    }
    return true;
}

} // namespace

std::optional<HidReportLengths> reportLengthsFromDescriptor(const QByteArray& descriptor)
{
    std::vector<Item> items;
    if (!parseItems(descriptor, items))
        return std::nullopt;
    struct Globals
    {
        quint32 reportSize = 0, reportCount = 0, reportId = 0;
    };
    Globals g;
    std::vector<Globals> stack;
    // Bits per report ID, for each kind: a report's fields may be spread over collections.
    enum Kind { Input, Output, Feature, Kinds };
    std::map<quint32, quint64> bits[Kinds];
    for (const Item& it : items) {
        if (it.type == 1) {
            switch (it.tag) {
            case 7:
                g.reportSize = it.value;
                break;
            case 8:
                g.reportId = it.value;
                break;
            case 9:
                g.reportCount = it.value;
                break;
            case 10: // push
                stack.push_back(g);
                break;
            case 11: // pop
                if (stack.empty())
                    return std::nullopt;
                g = stack.back();
                stack.pop_back();
                break;
            default:
                break;
            }
        } else if (it.type == 0 && (it.tag == 8 || it.tag == 9 || it.tag == 11)) {
            const Kind kind = it.tag == 8 ? Input : it.tag == 9 ? Output : Feature;
            // The lookup creates the entry, so a field of zero bits still marks its kind as
            // declared, with a length of 1.
            quint64& n = bits[kind][g.reportId];
            n += quint64(g.reportSize) * g.reportCount;
            // Far beyond any real report; stops the sum from wrapping round.
            if (n > quint64(1) << 40)
                return std::nullopt;
        }
    }
    int lengths[Kinds] = {};
    for (int k = 0; k < Kinds; ++k) {
        if (bits[k].empty())
            continue;
        quint64 longest = 0;
        for (const auto& [id, n] : bits[k])
            longest = std::max(longest, n);
        // Rounds up, then adds the report ID byte: 512 bits give 64 + 1 = 65, and 12 bits give 2 +
        // 1 = 3.
        const quint64 bytes = (longest + 7) / 8 + 1;
        if (bytes > 1 << 16)
            return std::nullopt;
        lengths[k] = int(bytes);
    }
    return HidReportLengths {lengths[Input], lengths[Output], lengths[Feature]};
}

int outputReportLengthFromDescriptor(const QByteArray& descriptor)
{
    const std::optional<HidReportLengths> lengths = reportLengthsFromDescriptor(descriptor);
    return lengths ? lengths->output : -1;
}

bool descriptorUsesReportIds(const QByteArray& descriptor)
{
    std::vector<Item> items;
    if (!parseItems(descriptor, items))
        return false;
    for (const Item& it : items)
        if (it.type == 1 && it.tag == 8)
            return true;
    return false;
}

} // namespace orvex
