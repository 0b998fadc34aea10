#pragma once

// The byte layout of Paradox tables and blob files, shared by the reader's parts.

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace orvex::ParadoxFormat {

constexpr qsizetype MinHeader = 0x58;
constexpr qsizetype MbBlock = 4096;
// Paradox counts days from 1 January of year 1 as day 1; this is that day's Julian day minus one.
constexpr qint64 JulianDayZero = 1721425;
constexpr qint64 MsPerDay = 86400000;

inline quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

inline quint32 le32(const char* p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

inline quint64 be(const char* p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | quint8(p[i]);
    return v;
}

inline bool allZero(const char* p, int size)
{
    return std::all_of(p, p + size, [](char c) { return c == 0; });
}

// Integers are big-endian two's complement with the sign bit flipped, so that they sort as bytes.
inline qint64 flippedInt(const char* p, int size)
{
    const quint64 sign = quint64(1) << (size * 8 - 1);
    const quint64 raw = be(p, size) ^ sign;
    return (raw & sign) ? qint64(raw | ~(sign | (sign - 1))) : qint64(raw);
}

// Doubles: a non-negative value has its sign bit set, a negative one has all bits inverted.
inline double flippedDouble(const char* p)
{
    quint64 raw = be(p, 8);
    raw = (raw & (quint64(1) << 63)) ? raw ^ (quint64(1) << 63) : ~raw;
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return d;
}

inline char typeLetter(quint8 code)
{
    switch (code) {
    case 0x01:
        return 'A';
    case 0x02:
        return 'D';
    case 0x03:
        return 'S';
    case 0x04:
        return 'I';
    case 0x05:
        return '$';
    case 0x06:
        return 'N';
    case 0x09:
        return 'L';
    case 0x0c:
        return 'M';
    case 0x0d:
        return 'B';
    case 0x0e:
        return 'F';
    case 0x0f:
        return 'O';
    case 0x10:
        return 'G';
    case 0x14:
        return 'T';
    case 0x15:
        return '@';
    case 0x16:
        return '+';
    case 0x17:
        return '#';
    case 0x18:
        return 'Y';
    default:
        return 0;
    }
}

inline bool isBlob(char type)
{
    return type == 'M' || type == 'B' || type == 'F' || type == 'O' || type == 'G';
}

// The size a field of this type must have, or 0 when the header chooses it.
inline int fixedSize(char type)
{
    switch (type) {
    case 'D':
    case 'I':
    case 'T':
    case '+':
        return 4;
    case 'S':
        return 2;
    case 'N':
    case '$':
    case '@':
        return 8;
    case 'L':
        return 1;
    case '#':
        return 17;
    default:
        return 0;
    }
}

} // namespace orvex::ParadoxFormat
