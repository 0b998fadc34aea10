#include "HidReportDescriptor.h"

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
        if (prefix == 0xFE) { // long item: size byte, tag byte, data
            if (i + 2 > n)
                return false;
            const int size = p[i];
            i += 2 + size;
            if (i > n)
                return false;
            continue;
        }
        static constexpr int sizes[4] = { 0, 1, 2, 4 };
        const int size = sizes[prefix & 3];
        if (i + size > n)
            return false;
        quint32 value = 0;
        for (int k = 0; k < size; ++k)
            value |= quint32(p[i + k]) << (8 * k);
        i += size;
        items.push_back(Item { prefix >> 4, (prefix >> 2) & 3, value });
    }
    return true;
}

} // namespace

int outputReportLengthFromDescriptor(const QByteArray& descriptor)
{
    std::vector<Item> items;
    if (!parseItems(descriptor, items))
        return -1;
    struct Globals
    {
        quint32 reportSize = 0, reportCount = 0, reportId = 0;
    };
    Globals g;
    std::vector<Globals> stack;
    std::map<quint32, quint64> outputBits; // per report ID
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
            case 10:
                stack.push_back(g);
                break; // push
            case 11: // pop
                if (stack.empty())
                    return -1;
                g = stack.back();
                stack.pop_back();
                break;
            default:
                break;
            }
        } else if (it.type == 0 && it.tag == 9) { // Output
            outputBits[g.reportId] += quint64(g.reportSize) * g.reportCount;
        }
    }
    quint64 longest = 0;
    for (const auto& [id, bits] : outputBits)
        longest = std::max(longest, bits);
    if (outputBits.empty())
        return 0;
    const quint64 bytes = (longest + 7) / 8 + 1;
    return bytes > 1 << 16 ? -1 : int(bytes);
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
