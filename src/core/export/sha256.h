// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <openssl/types.h>

// SHA-256 by OpenSSL's libcrypto, which uses the processor's SHA instructions where it has them:
// on the machines measured about ten times as fast as QCryptographicHash (and five times as fast
// as coreutils' sha256sum), which would otherwise take most of an export's time.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView bytes);
    // The hash as lower-case hex; once only.
    QByteArray hexResult();

private:
    EVP_MD_CTX* m_context;
};

// The SHA-256 of what the open file `fd` holds from its start to its end, read in large blocks
// with the kernel told that reading is sequential.
struct FileHash
{
    QByteArray sha256; // lower-case hex; empty on a read error
    qint64 size = 0;   // bytes read
    int error = 0;     // errno of the read that failed
};
FileHash sha256OfFile(int fd);
