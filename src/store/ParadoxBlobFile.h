#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace orvex {

// The bytes of a Paradox blob file (.mb), either held in memory or read from the file on
// demand, so that a blob file of a gigabyte costs only the values asked for.
class ParadoxBlobFile
{
public:
    virtual ~ParadoxBlobFile() = default;
    virtual qint64 size() const = 0;
    // `n` bytes at `at`, which lie inside size(); throws TableError when the file cannot be
    // read. Small reads from the same 4 KB block are served from one read of that block.
    virtual QByteArray read(qint64 at, qint64 n) const = 0;
};

class ParadoxBlobBytes final : public ParadoxBlobFile
{
public:
    explicit ParadoxBlobBytes(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    qint64 size() const override { return m_bytes.size(); }
    QByteArray read(qint64 at, qint64 n) const override { return m_bytes.mid(at, n); }

private:
    QByteArray m_bytes;
};

class ParadoxBlobFileOnDisk final : public ParadoxBlobFile
{
public:
    // Throws TableError when the file does not open.
    explicit ParadoxBlobFileOnDisk(const QString& path);
    qint64 size() const override { return m_size; }
    QByteArray read(qint64 at, qint64 n) const override;

private:
    QByteArray readDirect(qint64 at, qint64 n) const;

    QString m_path;
    mutable QFile m_file;
    qint64 m_size = 0;
    // The last 4 KB block read for a small read: the blocks of a table's blobs are asked for
    // in file order, a shared block for up to 64 values.
    mutable QByteArray m_block;
    mutable qint64 m_blockAt = -1;
};

} // namespace orvex
