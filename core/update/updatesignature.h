#pragma once

#include <QByteArray>

// Checks that an updater was signed with the project's release key: an
// Ed25519 signature (64 bytes, as "openssl pkeyutl -sign -rawin" writes it)
// over the whole file, checked with OpenSSL against a raw 32-byte public key.
class UpdateSignature
{
public:
    static constexpr int PublicKeySize = 32;
    static constexpr int SignatureSize = 64;

    // True only when signature is a valid signature of data under publicKey.
    // A key or signature of the wrong size is simply not valid.
    static bool verify(const QByteArray &data, const QByteArray &signature,
                       const QByteArray &publicKey);
};
