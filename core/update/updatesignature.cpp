/*
 * Verifies an Ed25519 signature over a given message with a raw 32-byte public key, through
 * OpenSSL's one-shot EVP verify interface.
 */
#include "core/update/updatesignature.h"

#include <openssl/evp.h>

#include <memory>

bool UpdateSignature::verify(const QByteArray &message, const QByteArray &signature,
                             const QByteArray &publicKey)
{
    // Wrong sizes are rejected before OpenSSL sees the bytes, so a 65-byte read of an oversized
    // signature file fails here.
    if (publicKey.size() != PublicKeySize || signature.size() != SignatureSize)
        return false;
    // The unique_ptr deleters free the key and the context on every return path.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // Ed25519 signs the message itself: no separate digest.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a result of exactly 1 counts; OpenSSL's 0 and its negative error codes both give false.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}
