/*
 * Hashes one file through OpenSSL's EVP interface in reads of 4 MiB, so memory use stays the same
 * whatever the file's size; a failure comes back as an empty array with its reason in `why`.
 */
#include "backup/FileSum.h"

#include "store/SystemError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace orvex {

QByteArray fileSha256(const QString& path, QString* why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = systemErrorText(errno);
        return {};
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A context that could not be allocated leaves ok false: the loop is skipped and the OpenSSL
    // message below reports it.
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buffer(std::size_t(4) << 20);
    while (ok) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            // A read broken by a signal has taken nothing from the file and is repeated.
            if (errno == EINTR)
                continue;
            *why = systemErrorText(errno);
            ::close(fd);
            return {};
        }
        ok = EVP_DigestUpdate(ctx.get(), buffer.data(), std::size_t(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        *why = QStringLiteral("SHA-256 не считается (OpenSSL)");
        return {};
    }
    // 32 digest bytes become 64 hex characters, the length that the line pattern in
    // Manifest::check demands.
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

} // namespace orvex
