// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/sha256.h"

#include <QtGlobal>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

// If the context cannot be made or SHA-256 cannot be initialised, the process is stopped. Every
// object that exists therefore holds a ready context.
Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
        qFatal("SHA-256 is not available");
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::addData(QByteArrayView bytes)
{
    EVP_DigestUpdate(m_context, bytes.data(), static_cast<size_t>(bytes.size()));
}

QByteArray Sha256::hexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), length).toHex();
}

// The file is read with read() until it returns 0, so reading starts at the descriptor's current
// offset and moves it. On a failing read, `error` is set, `size` keeps the bytes read so far and
// `sha256` stays empty.
FileHash sha256OfFile(int fd)
{
    // Large enough that the system calls cost nothing beside the hashing, small enough to stay
    // in the processor's cache while it is hashed.
    constexpr size_t kBlock = size_t(256) << 10;
    std::unique_ptr<char[]> buffer(new char[kBlock]);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hash;
    FileHash result;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kBlock);
        if (n < 0) {
            // An interrupted read has consumed nothing, so it is simply retried.
            if (errno == EINTR)
                continue;
            result.error = errno;
            return result;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.get(), n));
        result.size += n;
    }
    result.sha256 = hash.hexResult();
    return result;
}
