#pragma once

// A small writer of Paradox 7 tables (.db and .mb) for the reader's tests: 2 KB data blocks,
// blobs longer than the leader in the .mb (short ones in shared blocks, long ones in blocks of
// their own). It writes what the reader must accept; tests damage the bytes afterwards.
//
// In memory by default (db(), mb()); after stream() the records and blobs go to the two files
// as they are added, so a table of a gigabyte costs the writer a few kilobytes, and finish()
// writes the header.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <QTime>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace orvex::test {

struct ParadoxColumn
{
    QString name;
    char type; // A N S I $ D T @ L M B G Y + #
    int size; // A and Y: length; blobs: leader + 10; other types: ignored
};

class ParadoxWriter
{
public:
    static constexpr int HeaderSize = 2048;
    static constexpr int BlockSize = 2048;
    static constexpr int MbBlock = 4096;

    explicit ParadoxWriter(std::vector<ParadoxColumn> columns, int codePage = 1251)
        : m_columns(std::move(columns))
        , m_codePage(codePage)
    {
        for (ParadoxColumn& c : m_columns) {
            if (c.type == 'D' || c.type == 'I' || c.type == 'T' || c.type == '+')
                c.size = 4;
            else if (c.type == 'S')
                c.size = 2;
            else if (c.type == 'N' || c.type == '$' || c.type == '@')
                c.size = 8;
            else if (c.type == 'L')
                c.size = 1;
            else if (c.type == '#')
                c.size = 17;
            m_recordSize += c.size;
        }
        m_mb = blobFileHeader();
    }

    // The name the header carries (the reader ignores it).
    void setTableName(const QByteArray& name) { m_tableName = name; }
    // A keyed table (file type 0) with its first `fields` columns as the primary key.
    void setKeyed(int fields) { m_keyFields = fields; }
    // Data blocks stored in the file back to front, the chain still leading through the records
    // in the order they were added: the order of records is the chain's, not the file's.
    void setBlocksBackToFront(bool reversed) { m_reversed = reversed; }
    // The code page the header names; texts are still encoded in the writer's code page (a
    // header that lies).
    void setHeaderCodePage(int codePage) { m_headerCodePage = codePage; }

    int recordSize() const { return m_recordSize; }
    int recordCount() const { return m_count; }
    // Offset of a column inside the record.
    int offsetOf(int column) const
    {
        int at = 0;
        for (int i = 0; i < column; ++i)
            at += m_columns[std::size_t(i)].size;
        return at;
    }
    int perBlock() const { return (BlockSize - 6) / m_recordSize; }

    // From now on records go to dbPath and blobs to mbPath (none without blob columns).
    void stream(const QString& dbPath, const QString& mbPath)
    {
        if (m_count != 0 || m_reversed)
            qFatal("ParadoxWriter: stream() before the first record, in chain order");
        m_dbFile = std::make_unique<QFile>(dbPath);
        if (!m_dbFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(dbPath));
        if (!mbPath.isEmpty()) {
            m_mbFile = std::make_unique<QFile>(mbPath);
            if (!m_mbFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
                qFatal("cannot write %s", qPrintable(mbPath));
            place(0, m_mb);
            m_mbSize = m_mb.size();
            m_mb.clear();
        }
    }

    // One value per column; a null QVariant writes the all-zero NULL.
    void addRecord(const std::vector<QVariant>& values)
    {
        QByteArray record(m_recordSize, '\0');
        char* p = record.data();
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const ParadoxColumn& c = m_columns[i];
            if (!values[i].isNull())
                put(c, values[i], p);
            p += c.size;
        }
        ++m_count;
        if (!m_dbFile) {
            m_records.push_back(record);
            return;
        }
        m_pending.push_back(record);
        if (int(m_pending.size()) == perBlock())
            flushBlock(true);
    }

    // Streaming: the last block, the open shared blob block and the header.
    void finish()
    {
        if (!m_dbFile)
            return;
        if (!m_pending.empty())
            flushBlock(false);
        else if (m_blocks > 0)
            writeAt(*m_dbFile, HeaderSize + qint64(m_blocks - 1) * BlockSize, QByteArray(2, '\0'));
        QByteArray header(HeaderSize, '\0');
        writeHeader(header.data(), m_blocks);
        writeAt(*m_dbFile, 0, header);
        if (m_shared >= 0)
            place(m_shared, m_sharedBlock);
        m_dbFile.reset();
        m_mbFile.reset();
    }

    QByteArray db() const
    {
        const int blocks = int((m_records.size() + perBlock() - 1) / perBlock());
        QByteArray out(HeaderSize + blocks * BlockSize, '\0');
        writeHeader(out.data(), blocks);
        for (int b = 0; b < blocks; ++b) {
            char* block = out.data() + HeaderSize + (physical(b, blocks) - 1) * BlockSize;
            le16(block, b + 1 < blocks ? physical(b + 1, blocks) : 0);
            le16(block + 2, b > 0 ? physical(b - 1, blocks) : 0);
            const int first = b * perBlock();
            const int count = std::min(perBlock(), int(m_records.size()) - first);
            le16(block + 4, (count - 1) * m_recordSize);
            for (int r = 0; r < count; ++r)
                std::memcpy(block + 6 + r * m_recordSize,
                    m_records[std::size_t(first + r)].constData(), std::size_t(m_recordSize));
        }
        return out;
    }

    QByteArray mb() const
    {
        QByteArray out = m_mb;
        if (m_shared >= 0)
            std::memcpy(out.data() + m_shared, m_sharedBlock.constData(), MbBlock);
        return out;
    }

    void write(const QString& dbPath, const QString& mbPath) const
    {
        save(dbPath, db());
        if (!mbPath.isEmpty())
            save(mbPath, mb());
    }

    static void save(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }

    QByteArray encode(const QString& text) const
    {
        QStringEncoder encoder(m_codePage == 866 ? "IBM866" : "windows-1251");
        return encoder.encode(text);
    }

    // The first block of every blob file: block type 0, one 4 KB block long.
    static QByteArray blobFileHeader()
    {
        QByteArray header(MbBlock, '\0');
        header[1] = 1;
        return header;
    }

private:
    int physical(int logical, int blocks) const
    {
        return m_reversed ? blocks - logical : logical + 1;
    }

    void writeHeader(char* d, int blocks) const
    {
        le16(d, m_recordSize);
        le16(d + 2, HeaderSize);
        d[4] = m_keyFields > 0 ? 0 : 2; // indexed, or not
        d[5] = BlockSize / 1024;
        le32(d + 6, quint32(m_count));
        le16(d + 0x0a, blocks);
        le16(d + 0x0c, blocks);
        le16(d + 0x0e, blocks > 0 ? physical(0, blocks) : 0);
        le16(d + 0x10, blocks > 0 ? physical(blocks - 1, blocks) : 0);
        le16(d + 0x21, int(m_columns.size()));
        le16(d + 0x23, m_keyFields);
        le32(d + 0x25, 0xff00ff00); // the encryption word of version 4 and later tables
        d[0x39] = 12; // Paradox 7
        le16(d + 0x6a, m_headerCodePage != 0 ? m_headerCodePage : m_codePage);
        int at = 0x78;
        for (const ParadoxColumn& c : m_columns) {
            d[at++] = char(code(c.type));
            d[at++] = char(c.type == '#' ? 2 : c.size); // a packed decimal's byte: its decimals
        }
        at += 4 + 4 * int(m_columns.size()); // pointers, meaningless on disk
        std::memcpy(d + at, m_tableName.constData(), std::size_t(m_tableName.size()));
        at += 261;
        for (const ParadoxColumn& c : m_columns) {
            const QByteArray name = encode(c.name);
            if (at + name.size() + 1 > HeaderSize)
                qFatal("ParadoxWriter: the field names do not fit the header");
            std::memcpy(d + at, name.constData(), std::size_t(name.size()));
            at += int(name.size()) + 1;
        }
    }

    void flushBlock(bool more)
    {
        QByteArray block(BlockSize, '\0');
        const int b = m_blocks++;
        le16(block.data(), more ? b + 2 : 0);
        le16(block.data() + 2, b);
        le16(block.data() + 4, (int(m_pending.size()) - 1) * m_recordSize);
        for (std::size_t r = 0; r < m_pending.size(); ++r)
            std::memcpy(block.data() + 6 + r * std::size_t(m_recordSize), m_pending[r].constData(),
                std::size_t(m_recordSize));
        writeAt(*m_dbFile, HeaderSize + qint64(b) * BlockSize, block);
        m_pending.clear();
    }

    static void writeAt(QFile& file, qint64 at, const QByteArray& bytes)
    {
        if (!file.seek(at) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }

    qsizetype mbSize() const { return m_mbFile ? m_mbSize : m_mb.size(); }
    // Bytes at a place in the blob file, which grows to hold them.
    void place(qsizetype at, const QByteArray& bytes)
    {
        if (m_mbFile) {
            writeAt(*m_mbFile, at, bytes);
            m_mbSize = std::max(m_mbSize, at + bytes.size());
            return;
        }
        if (m_mb.size() < at + bytes.size())
            m_mb.resize(at + bytes.size(), '\0');
        std::memcpy(m_mb.data() + at, bytes.constData(), std::size_t(bytes.size()));
    }

    static quint8 code(char type)
    {
        switch (type) {
        case 'A':
            return 0x01;
        case 'D':
            return 0x02;
        case 'S':
            return 0x03;
        case 'I':
            return 0x04;
        case '$':
            return 0x05;
        case 'N':
            return 0x06;
        case 'L':
            return 0x09;
        case 'M':
            return 0x0c;
        case 'B':
            return 0x0d;
        case 'O':
            return 0x0f;
        case 'G':
            return 0x10;
        case 'T':
            return 0x14;
        case '@':
            return 0x15;
        case '+':
            return 0x16;
        case '#':
            return 0x17;
        case 'Y':
            return 0x18;
        default:
            qFatal("ParadoxWriter: no type %c", type);
        }
    }

    static void le16(char* p, int v)
    {
        p[0] = char(v & 0xff);
        p[1] = char((v >> 8) & 0xff);
    }
    static void le32(char* p, quint32 v)
    {
        le16(p, int(v & 0xffff));
        le16(p + 2, int(v >> 16));
    }
    static void be(char* p, quint64 v, int size)
    {
        for (int i = size - 1; i >= 0; --i, v >>= 8)
            p[i] = char(v & 0xff);
    }
    static void flippedInt(char* p, qint64 v, int size)
    {
        const quint64 mask = size == 8 ? ~quint64(0) : (quint64(1) << (size * 8)) - 1;
        be(p, (quint64(v) & mask) ^ (quint64(1) << (size * 8 - 1)), size);
    }
    static void flippedDouble(char* p, double v)
    {
        quint64 raw;
        std::memcpy(&raw, &v, sizeof raw);
        raw = (raw & (quint64(1) << 63)) ? ~raw : raw | (quint64(1) << 63);
        be(p, raw, 8);
    }
    // A packed decimal with two digits after the point, from a value that has no more.
    static void packedDecimal(char* p, double v)
    {
        const bool negative = v < 0;
        QByteArray digits = QByteArray::number(qint64(std::llround(std::fabs(v) * 100)));
        digits = digits.rightJustified(32, '0');
        p[0] = char((negative ? 0x00 : 0x80) | 2);
        for (int i = 0; i < 32; ++i) {
            int nibble = digits[i] - '0';
            if (negative)
                nibble = 0xf - nibble;
            p[1 + i / 2] = char(quint8(p[1 + i / 2]) | (i % 2 ? nibble : nibble << 4));
        }
    }

    void put(const ParadoxColumn& c, const QVariant& v, char* p)
    {
        static const qint64 dayZero = QDate(1, 1, 1).toJulianDay() - 1;
        switch (c.type) {
        case 'A': {
            const QByteArray text = encode(v.toString()).left(c.size);
            std::memcpy(p, text.constData(), std::size_t(text.size()));
            return;
        }
        case 'Y': {
            const QByteArray bytes = v.toByteArray().left(c.size);
            std::memcpy(p, bytes.constData(), std::size_t(bytes.size()));
            return;
        }
        case 'S':
        case 'I':
        case '+':
            flippedInt(p, v.toLongLong(), c.size);
            return;
        case 'N':
        case '$':
            flippedDouble(p, v.toDouble());
            return;
        case '#':
            packedDecimal(p, v.toDouble());
            return;
        case 'D':
            flippedInt(p, v.toDate().toJulianDay() - dayZero, 4);
            return;
        case 'T':
            flippedInt(p, v.toTime().msecsSinceStartOfDay(), 4);
            return;
        case '@': {
            const QDateTime t = v.toDateTime();
            flippedDouble(p,
                double(t.date().toJulianDay() - dayZero) * 86400000.0
                    + t.time().msecsSinceStartOfDay());
            return;
        }
        case 'L':
            *p = v.toBool() ? char(0x81) : char(0x80);
            return;
        default:
            putBlob(c, v, p);
        }
    }

    void putBlob(const ParadoxColumn& c, const QVariant& v, char* p)
    {
        QByteArray bytes = c.type == 'M' && v.typeId() == QMetaType::QString ? encode(v.toString())
                                                                             : v.toByteArray();
        if (c.type == 'G') {
            // The graphic prefix: a type word and the image's length.
            QByteArray prefix(8, '\0');
            prefix[0] = 1;
            prefix[3] = 1;
            le32(prefix.data() + 4, quint32(bytes.size()));
            bytes.prepend(prefix);
        }
        const int leader = c.size - 10;
        const quint32 length = quint32(bytes.size());
        std::memcpy(p, bytes.constData(), std::size_t(std::min<qsizetype>(leader, length)));
        quint32 offset = 0;
        if (length > quint32(leader)) {
            if (9 + length > 3000)
                offset = single(bytes);
            else
                offset = shared(bytes);
        }
        le32(p + leader, offset);
        le32(p + leader + 4, length);
        le16(p + leader + 8, 1);
    }

    quint32 single(const QByteArray& bytes)
    {
        const qsizetype start = mbSize();
        const int blocks = int((9 + bytes.size() + MbBlock - 1) / MbBlock);
        QByteArray block(qsizetype(blocks) * MbBlock, '\0');
        char* b = block.data();
        b[0] = 2;
        le16(b + 1, blocks);
        le32(b + 3, quint32(bytes.size()));
        le16(b + 7, 1);
        std::memcpy(b + 9, bytes.constData(), std::size_t(bytes.size()));
        place(start, block);
        return quint32(start) | 0xff;
    }

    quint32 shared(const QByteArray& bytes)
    {
        const int paragraphs = int((bytes.size() + 15) / 16);
        if (m_shared < 0 || m_sharedCount == 64 || m_sharedNext + paragraphs > MbBlock / 16) {
            if (m_shared >= 0)
                place(m_shared, m_sharedBlock);
            m_shared = mbSize();
            m_sharedBlock = QByteArray(MbBlock, '\0');
            m_sharedBlock[0] = 3;
            le16(m_sharedBlock.data() + 1, 1);
            place(m_shared, m_sharedBlock); // its place, filled when the next one starts
            m_sharedCount = 0;
            m_sharedNext = (12 + 64 * 5 + 15) / 16;
        }
        char* b = m_sharedBlock.data();
        char* entry = b + 12 + 5 * m_sharedCount;
        entry[0] = char(m_sharedNext);
        entry[1] = char(paragraphs);
        le16(entry + 2, 1);
        entry[4] = char(bytes.size() % 16 == 0 ? 16 : bytes.size() % 16);
        std::memcpy(b + m_sharedNext * 16, bytes.constData(), std::size_t(bytes.size()));
        m_sharedNext += paragraphs;
        return quint32(m_shared) | quint32(m_sharedCount++);
    }

    std::vector<ParadoxColumn> m_columns;
    int m_codePage;
    int m_headerCodePage = 0;
    int m_recordSize = 0;
    int m_count = 0;
    int m_keyFields = 0;
    bool m_reversed = false;
    QByteArray m_tableName = "ot_etalon.db";
    std::vector<QByteArray> m_records;
    QByteArray m_mb;
    qsizetype m_shared = -1;
    QByteArray m_sharedBlock;
    int m_sharedCount = 0;
    int m_sharedNext = 0;
    // Streaming
    std::unique_ptr<QFile> m_dbFile;
    std::unique_ptr<QFile> m_mbFile;
    qsizetype m_mbSize = 0;
    std::vector<QByteArray> m_pending;
    int m_blocks = 0;
};

} // namespace orvex::test
