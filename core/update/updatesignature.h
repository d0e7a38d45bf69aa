#pragma once

#include <QByteArray>
#include <QCryptographicHash>

// Checks that an updater was signed with the project's release key. A release
// signature is an Ed25519 signature (64 bytes, as "openssl pkeyutl -sign
// -rawin" writes it) over the SHA-512 digest of the updater (the 64 bytes of
// "openssl dgst -sha512 -binary"): the updater itself is only ever streamed
// through the hash, never held in memory whole.
class UpdateSignature
{
public:
    static constexpr int PublicKeySize = 32;
    static constexpr int SignatureSize = 64;
    static constexpr QCryptographicHash::Algorithm Digest = QCryptographicHash::Sha512;

    // True only when signature is a valid Ed25519 signature of message under
    // publicKey. A key or signature of the wrong size is simply not valid.
    static bool verify(const QByteArray &message, const QByteArray &signature,
                       const QByteArray &publicKey);
};
