/*
 * Turns the stored bytes of one field into a QVariant, or runs the same checks without reading a
 * blob's value. Scalar types are decoded from the record alone and return inside the switch; blob
 * types fall through it, and their bytes come from the leader in the record or from the .mb file.
 * A ValueFault condemns the one value, which a lenient open tolerates, while fail() gives up the
 * table. make() checks each value this way with materialize false, and value() and blobBytes()
 * later decode with it true.
 */
#include "paradox/ParadoxFileBytes.h"
#include "paradox/ParadoxFormat.h"
#include "paradox/ParadoxTable.h"
#include "store/TableError.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTime>

#include <cmath>
#include <cstring>

namespace orvex {

using namespace ParadoxFormat;

// One value of the table: its bytes decoded, or (materialize false) only checked.
QVariant ParadoxTable::decode(int record, int fieldIndex, bool materialize, bool raw) const
{
    const ParadoxField& field = m_fields[std::size_t(fieldIndex)];
    // parse() takes the size from one header byte, or sets 17 for '#', so it is at most 255 and
    // fits the buffer below.
    const int size = field.size;
    // A copy of the field's bytes: what follows need not care how long the cached block lives.
    char bytesOfField[256];
    std::memcpy(bytesOfField, recordData(record) + m_offsets[std::size_t(fieldIndex)], size);
    const char* p = bytesOfField;
    // Nothing but zero bytes means blank, for any type. A stored zero does not look like that: the
    // four-byte integer 0 is 80 00 00 00.
    if (allZero(p, size))
        return {};
    // A value that cannot be read: a lenient open lists it and goes on.
    const auto bad = [](const Said& problem) { throw ValueFault {problem}; };
    // A blob file that does not belong to this table: never read past.
    const auto foreign = [&](const Said& problem) { fail(at(record, fieldIndex, problem)); };

    switch (field.type) {
    case 'A': {
        // Text ends at its first zero byte; a value as long as the field has none and takes the
        // full size.
        const char* end = static_cast<const char*>(std::memchr(p, 0, size));
        return text(p, end ? end - p : size);
    }
    case 'S':
    case 'I':
    case '+':
        // The bytes 80 05 of an 'S' field give 5 and 7F FF give -1. Two or four bytes always fit
        // an int.
        return int(flippedInt(p, size));
    case 'N':
    case '$':
        return flippedDouble(p);
    case 'D': {
        // Day 1 becomes Julian day 1721426, and day 730120 becomes 1 January 2000.
        const QDate date = QDate::fromJulianDay(JulianDayZero + flippedInt(p, 4));
        if (!date.isValid())
            bad(Said {QStringLiteral("невозможная дата"), QStringLiteral("impossible date")});
        return date;
    }
    case 'T': {
        const qint64 ms = flippedInt(p, 4);
        // The last time of day is 86399999 ms; 86400000 would already be the next midnight, which
        // QTime cannot hold.
        if (ms < 0 || ms >= MsPerDay)
            bad(Said {QStringLiteral("время суток вне диапазона (%1 мс)"),
                QStringLiteral("time of day out of range (%1 ms)")}
                    .arg(ms));
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    case '@': {
        const double ms = flippedDouble(p);
        // About 27 000 years either way: far beyond any real stamp, safe for the arithmetic.
        if (!std::isfinite(ms) || std::fabs(ms) > 1e7 * double(MsPerDay))
            bad(Said {QStringLiteral("метка времени вне диапазона"),
                QStringLiteral("timestamp out of range")});
        // Rounded before it is split, so 86399999.7 becomes day 1 at 0 ms and not a time of
        // 86400000 ms.
        const qint64 whole = qint64(std::llround(ms));
        qint64 days = whole / MsPerDay;
        qint64 rest = whole % MsPerDay;
        // Division truncates towards zero, so a negative stamp borrows a day: -1 ms gives day 0
        // and rest -1, then day -1 and rest 86399999.
        if (rest < 0) {
            rest += MsPerDay;
            --days;
        }
        return QDateTime(
            QDate::fromJulianDay(JulianDayZero + days), QTime::fromMSecsSinceStartOfDay(int(rest)));
    }
    case 'L': {
        const quint8 b = quint8(*p);
        if (b != 0x80 && b != 0x81)
            bad(Said {QStringLiteral("логическое значение 0x%1 — ни «да», ни «нет»"),
                QStringLiteral("logical value 0x%1 is neither true nor false")}
                    .arg(b, 2, 16));
        return b == 0x81;
    }
    case '#': {
        // Packed decimal: sign bit and digits after the point in the first byte, then 32 digits,
        // complemented when negative.
        const quint8 head = quint8(p[0]);
        const bool positive = head & 0x80;
        const int decimals = head & 0x3f;
        // Complementing zeros would give digits of 15. Here the first byte alone is set, so the
        // blank test above missed it; it is a blank too.
        if (!positive && allZero(p + 1, size - 1))
            return {};
        if (decimals > 32)
            bad(Said {QStringLiteral("упакованное десятичное с %1 знаками после запятой"),
                QStringLiteral("packed decimal with %1 decimals")}
                    .arg(decimals));
        QByteArray digits;
        for (int i = 0; i < 32; ++i) {
            // Two digits to a byte, the high half first: digit 5 is the low half of p[3].
            int nibble = (quint8(p[1 + i / 2]) >> (i % 2 ? 0 : 4)) & 0xf;
            if (!positive)
                nibble = 0xf - nibble;
            if (nibble > 9)
                bad(Said {QStringLiteral("упакованное десятичное с цифрой %1"),
                    QStringLiteral("packed decimal with a digit %1")}
                        .arg(nibble));
            // With 2 decimals the point goes in before digit 30, so digits ending in 12345 read as
            // 123.45. With 0 decimals the loop never reaches this place and no point is written.
            if (i == 32 - decimals)
                digits += '.';
            digits += char('0' + nibble);
        }
        const double v = digits.toDouble();
        return positive ? v : -v;
    }
    case 'Y':
        return QByteArray(p, size);
    default:
        break;
    }

    // Blobs: the leader holds the first bytes inline, then offset, length and modification number.
    const int leader = size - 10;
    // parse() refuses blob fields under 10 bytes, so the leader is never negative. A field of 20
    // bytes has 10 inline, the offset at byte 10 and the length at byte 14.
    const quint32 offset = le32(p + leader);
    const quint32 length = le32(p + leader + 4);
    if (length == 0)
        return {};
    qint64 from = -1; // in the .mb; -1: in the leader
    QByteArray single; // the value of a block of its own, read with the block's header
    if (length > quint32(leader)) {
        if (!m_mb)
            foreign(Said {QStringLiteral("значение хранится в файле %1.mb, а его нет"),
                QStringLiteral("the value is stored in the blob file %1.mb, which is missing")}
                        .arg(QFileInfo(m_name).completeBaseName()));
        const ParadoxFileBytes& mb = *m_mb;
        const qint64 mbSize = mb.size();
        if (!m_mbIsBlobFile)
            foreign(Said {QStringLiteral("файл .mb рядом с таблицей — не её файл BLOB (нет "
                                         "заголовка файла BLOB)"),
                QStringLiteral("the .mb beside the table is not its blob file (no blob file "
                               "header)")});
        // The low byte picks the value and the rest the block: 0x3005 is entry 5 of the block at
        // 0x3000, and 0x30ff a value with that block to itself.
        const quint32 index = offset & 0xff;
        const qint64 block = offset & ~quint32(0xff);
        if (block < MbBlock || block % MbBlock != 0)
            foreign(Said {QStringLiteral("ссылка на BLOB по смещению %1 — не начало блока"),
                QStringLiteral("blob reference at %1 is not the start of a block")}
                        .arg(block));
        // A blob file cut short costs the values it lost, so this is a fault of one value; a block
        // that contradicts the record suggests another table's file and stops the reading.
        const auto pastEnd = [&] {
            bad(Said {QStringLiteral(
                          "BLOB из %1 байт по смещению %2 выходит за конец файла .mb (%3 байт)"),
                QStringLiteral(
                    "blob of %1 bytes at %2 runs past the end of the blob file (%3 bytes)")}
                    .arg(length)
                    .arg(block)
                    .arg(mbSize));
        };
        if (block >= mbSize)
            bad(Said {
                QStringLiteral("блок BLOB по смещению %1 лежит за концом файла .mb из %2 байт"),
                QStringLiteral("blob block at %1 lies outside the blob file of %2 bytes")}
                    .arg(block)
                    .arg(mbSize));
        if (index == 0xff) {
            // A block of its own: type 2, count of 4 KB blocks, length, modification, data.
            if (block + 9 > mbSize)
                pastEnd();
            // The header alone to check it, with the value when it is asked for: one read.
            char b[9];
            // When the value runs past the file, the header alone is read, so that a foreign block
            // is still told from a truncated one below.
            if (materialize && block + 9 + qint64(length) <= mbSize)
                single = mb.readWithHead(block, b, 9, length);
            else
                std::memcpy(b, mb.read(block, 9).constData(), 9);
            if (b[0] != 2)
                foreign(Said {QStringLiteral("блок BLOB по смещению %1 — не блок одного значения"),
                    QStringLiteral("blob block at %1 is not a single-blob block")}
                            .arg(block));
            // A value of 5000 bytes needs 5009 with its header, so the block must claim at least
            // two units of 4096.
            const qint64 span = qint64(le16(b + 1)) * MbBlock;
            if (le32(b + 3) != length || 9 + qint64(length) > span)
                foreign(Said {
                    QStringLiteral("BLOB из %1 байт по смещению %2 не помещается в свой блок"),
                    QStringLiteral("blob of %1 bytes at %2 does not fit its block")}
                            .arg(length)
                            .arg(block));
            if (block + 9 + qint64(length) > mbSize)
                pastEnd();
            from = block + 9;
        } else {
            // Shared block: type 3, then 64 entries of offset/16, length/16 (rounded up),
            // modification number and length mod 16.
            if (index >= 64)
                foreign(Said {QStringLiteral("номер BLOB %1 вне диапазона"),
                    QStringLiteral("blob index %1 is out of range")}
                            .arg(index));
            // Reads no further than the entry wanted: entry 5 ends at byte 42.
            const qint64 headSize = 12 + 5 * (qint64(index) + 1);
            if (block + headSize > mbSize)
                pastEnd();
            const QByteArray head = mb.readInBlock(block, headSize);
            const char* b = head.constData();
            if (b[0] != 3)
                foreign(Said {QStringLiteral("блок BLOB по смещению %1 — не общий блок"),
                    QStringLiteral("blob block at %1 is not a shared block")}
                            .arg(block));
            const char* entry = b + 12 + 5 * index;
            const qint64 start = qint64(quint8(entry[0])) * 16;
            const quint32 paragraphs = quint8(entry[1]);
            // A length of 100 needs 7 paragraphs, since it lies above 96 and not above 112, and a
            // remainder of 4. The remainder is compared modulo 16, so an entry holding 16 fits a
            // length of 32.
            if (paragraphs == 0 || length > paragraphs * 16 || length <= (paragraphs - 1) * 16
                || length % 16 != quint32(quint8(entry[4])) % 16)
                foreign(Said {
                    QStringLiteral("BLOB из %1 байт не совпадает со своей записью в блоке %2"),
                    QStringLiteral("blob of %1 bytes does not match its entry in block %2")}
                            .arg(length)
                            .arg(block));
            // The header and 64 entries take 332 bytes; a value starting lower would overlap them.
            if (start < 12 + 64 * 5 || start + qint64(length) > MbBlock)
                foreign(Said {QStringLiteral("BLOB в блоке %1 выходит за границу блока"),
                    QStringLiteral("blob in block %1 runs past the block")}
                            .arg(block));
            if (block + start + qint64(length) > mbSize)
                pastEnd();
            from = block + start;
        }
    }
    // Tested before the early return, so the check at open finds it and the removal of 8 bytes
    // below has them to remove.
    if (field.type == 'G' && length < 8)
        bad(Said {QStringLiteral("картинка из %1 байт короче своего префикса"),
            QStringLiteral("graphic of %1 bytes is shorter than its prefix")}
                .arg(length));
    if (!materialize)
        return {};
    // The three sources are the leader, the block already read together with its header, and a
    // shared block.
    QByteArray bytes = from < 0 ? QByteArray(p, length)
        : !single.isNull()      ? single
                                : m_mb->readInBlock(from, length);
    if (field.type == 'G')
        bytes.remove(0, 8); // the prefix holds a type word and the image's length
    if (field.type == 'M' && !raw) {
        // Zeros at the end of a memo are padding to the text reader; blobBytes() passes raw and
        // keeps them.
        while (bytes.endsWith('\0'))
            bytes.chop(1);
        return text(bytes.constData(), bytes.size());
    }
    return bytes;
}

} // namespace orvex
