#pragma once

#include <QByteArray>
#include <QtGlobal>

// Single DES (FIPS 46-3) in electronic codebook mode with PKCS#5 padding.
// Only the first 8 key bytes are used; parity bits are ignored.
class DesCipher
{
public:
    explicit DesCipher(const unsigned char *key8);

    quint64 encryptBlock(quint64 block) const;
    quint64 decryptBlock(quint64 block) const;
    // ECB over whole blocks; len must be a multiple of 8. out may equal in.
    void encryptBlocks(unsigned char *out, const unsigned char *in, int len) const;
    void decryptBlocks(unsigned char *out, const unsigned char *in, int len) const;

    // Pads with PKCS#5 and enciphers: the result is 1 to 8 bytes longer than data.
    static QByteArray encryptEcb(const QByteArray &data, const QByteArray &key);
    // Deciphers and strips the padding; ok is false (and the result empty) when
    // the length or the padding is wrong.
    static QByteArray decryptEcb(const QByteArray &data, const QByteArray &key, bool *ok);

private:
    quint64 crypt(quint64 block, bool decrypt) const;

    quint64 m_subkeys[16];
};

// Enciphers inLen bytes at in into out (at least inLen + 8 bytes, rounded up to
// a block) with PKCS#5 padding; sets *outLen and returns 0. A missing pointer
// prints a message and returns -1.
int desEncrypt(unsigned char *out, int *outLen, const unsigned char *in, int inLen,
               const unsigned char *key);
