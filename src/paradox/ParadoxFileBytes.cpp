/*
 * Reads ranges of a file by position, against the size noted at opening. readWithHead() does the
 * reading for the whole class: read() calls it with an empty head, and readInBlock() keeps one
 * block obtained through read(). The block is replaced inside const methods without a lock, so one
 * object serves one thread at a time.
 */
#include "paradox/ParadoxFileBytes.h"

#include "store/TableError.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

namespace orvex {

namespace {

constexpr qint64 Block = 4096;

} // namespace

ParadoxBytesOnDisk::ParadoxBytesOnDisk(const QString& path, Kind kind)
    : m_path(path)
    , m_kind(kind)
    , m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw TableError(
            QStringLiteral("Файл %1 не открывается: %2\n(Cannot open the Paradox %3 %1)")
                .arg(QDir::toNativeSeparators(path), m_file.errorString(), what()));
    m_size = m_file.size();
}

QString ParadoxBytesOnDisk::what() const
{
    return m_kind == Kind::Table ? QStringLiteral("table") : QStringLiteral("blob file");
}

void ParadoxBytesOnDisk::failed(qint64 at, bool ended) const
{
    if (ended)
        throw TableError(QStringLiteral("Файл %1 стал короче, пока его читали (%3 байт было при "
                                        "открытии): его изменили.\n(The Paradox %2 %1 ended "
                                        "before byte %4 of %3: it changed while being read)")
                             .arg(QDir::toNativeSeparators(m_path), what())
                             .arg(m_size)
                             .arg(at));
    throw TableError(
        QStringLiteral("Файл %1 не читается: %2\n(Cannot read the Paradox %4 %1 at %3)")
            .arg(QDir::toNativeSeparators(m_path), QString::fromLocal8Bit(std::strerror(errno)))
            .arg(at)
            .arg(what()));
}

QByteArray ParadoxBytesOnDisk::readWithHead(qint64 at, char* head, int headSize, qint64 n) const
{
    // One positioned read per value, straight into its buffer: no seek, no copy.
    QByteArray bytes(n, Qt::Uninitialized);
    qint64 got = 0;
    const qint64 want = headSize + n;
    while (got < want) {
        iovec parts[2];
        int count = 0;
        if (got < headSize)
            parts[count++] = {head + got, size_t(headSize - got)};
        // preadv may deliver less than asked, and `got` counts across both buffers: with a head of
        // 9 and 50 bytes received, the next part goes to byte 41 of the value.
        const qint64 inBytes = std::max<qint64>(0, got - headSize);
        parts[count++] = {bytes.data() + inBytes, size_t(n - inBytes)};
        const ssize_t r = ::preadv(m_file.handle(), parts, count, at + got);
        if (r < 0 && errno == EINTR)
            continue;
        // Zero bytes means the end of the file came too early; a negative result is a read error.
        if (r <= 0)
            failed(at + got, r == 0);
        got += r;
    }
    return bytes;
}

QByteArray ParadoxBytesOnDisk::readInBlock(qint64 at, qint64 n) const
{
    const qint64 block = at / Block * Block;
    // A range that crosses into the next block bypasses the kept one.
    if (at + n > block + Block)
        return read(at, n);
    if (block != m_blockAt) {
        m_blockAt = -1;
        // The last block of the file may be shorter than 4096 bytes.
        m_block = read(block, std::min(Block, m_size - block));
        m_blockAt = block;
    }
    return m_block.mid(at - block, n);
}

} // namespace orvex
