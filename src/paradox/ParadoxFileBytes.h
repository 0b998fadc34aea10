#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>

namespace orvex {

// The bytes of one file of a Paradox table (the .db or its .mb), either held in memory or read
// from the file on demand, so that a file of a gigabyte costs only the bytes asked for.
class ParadoxFileBytes
{
public:
    virtual ~ParadoxFileBytes() = default;
    virtual qint64 size() const = 0;
    // `n` bytes at `at`, which lie inside size(); throws TableError when the file cannot be
    // read (also when it has become shorter since it was opened).
    virtual QByteArray read(qint64 at, qint64 n) const = 0;
    // The same for bytes inside one 4 KB block that others of the same block follow (a shared
    // blob block's entries and values): served from one read of that block.
    virtual QByteArray readInBlock(qint64 at, qint64 n) const { return read(at, n); }
    // `headSize` bytes at `at` into `head` and the `n` bytes after them, in one read.
    virtual QByteArray readWithHead(qint64 at, char* head, int headSize, qint64 n) const
    {
        const QByteArray h = read(at, headSize);
        std::copy(h.begin(), h.end(), head);
        return read(at + headSize, n);
    }
};

class ParadoxBytesInMemory final : public ParadoxFileBytes
{
public:
    explicit ParadoxBytesInMemory(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    qint64 size() const override { return m_bytes.size(); }
    QByteArray read(qint64 at, qint64 n) const override { return m_bytes.mid(at, n); }

private:
    QByteArray m_bytes;
};

class ParadoxBytesOnDisk final : public ParadoxFileBytes
{
public:
    enum class Kind { Table, BlobFile };
    // Throws TableError when the file does not open.
    ParadoxBytesOnDisk(const QString& path, Kind kind);
    qint64 size() const override { return m_size; }
    QByteArray read(qint64 at, qint64 n) const override { return readWithHead(at, nullptr, 0, n); }
    QByteArray readInBlock(qint64 at, qint64 n) const override;
    QByteArray readWithHead(qint64 at, char* head, int headSize, qint64 n) const override;

private:
    [[noreturn]] void failed(qint64 at, bool ended) const;
    QString what() const;

    QString m_path;
    Kind m_kind;
    mutable QFile m_file;
    qint64 m_size = 0;
    // The last 4 KB block read by readInBlock: a table's values are asked for in file order,
    // those of one shared block (up to 64) one after another.
    mutable QByteArray m_block;
    mutable qint64 m_blockAt = -1;
};

} // namespace orvex
