/*
 * Reads pieces of a blob file from disk on demand and keeps one 4096-byte block in memory. read()
 * serves a request that stays within one block from that copy, and hands one that crosses a block
 * boundary to readDirect(), which also fills the copy.
 */
#include "ParadoxBlobFile.h"

#include "TableError.h"

#include <QDir>

namespace orvex {

namespace {

constexpr qint64 Block = 4096;

} // namespace

ParadoxBlobFileOnDisk::ParadoxBlobFileOnDisk(const QString& path)
    : m_path(path)
    , m_file(path)
{
    // Unbuffered: every read is one seek and one read of exactly what is asked for.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw TableError(QStringLiteral("Файл %1 не открывается: %2\n(Cannot open the Paradox "
                                        "blob file %1)")
                             .arg(QDir::toNativeSeparators(path), m_file.errorString()));
    m_size = m_file.size();
}

QByteArray ParadoxBlobFileOnDisk::readDirect(qint64 at, qint64 n) const
{
    QByteArray bytes(n, Qt::Uninitialized);
    qint64 got = 0;
    if (m_file.seek(at)) {
        // One read may return fewer bytes than asked for, so the loop goes on until n have come.
        while (got < n) {
            const qint64 r = m_file.read(bytes.data() + got, n - got);
            if (r <= 0)
                break;
            got += r;
        }
    }
    if (got != n)
        throw TableError(QStringLiteral("Файл %1 не читается: %2\n(Cannot read the Paradox blob "
                                        "file %1 at %3)")
                             .arg(QDir::toNativeSeparators(m_path), m_file.errorString())
                             .arg(at));
    return bytes;
}

QByteArray ParadoxBlobFileOnDisk::read(qint64 at, qint64 n) const
{
    const qint64 block = at / Block * Block;
    // With at = 8190 and n = 10 the block starts at 4096 but the end, 8200, lies past 8192, so the
    // read goes direct.
    if (at + n > block + Block)
        return readDirect(at, n);
    if (block != m_blockAt) {
        // Cleared first and set only after the read, so when readDirect() throws, no block counts
        // as held.
        m_blockAt = -1;
        m_block = readDirect(block, std::min(Block, m_size - block));
        m_blockAt = block;
    }
    return m_block.mid(at - block, n);
}

} // namespace orvex
