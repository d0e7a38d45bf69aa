/*
 * Enciphers and deciphers 8-byte blocks with single DES and wraps them in padded ECB helpers. The
 * constructor turns the key into sixteen 48-bit round subkeys once. crypt() runs each block
 * through the initial permutation, sixteen Feistel rounds and the final permutation, taking the
 * subkeys in reverse order to decipher. The permutations and the S-box-plus-P step come from
 * lookup tables that are built on first use and shared by every cipher. Bytes become blocks
 * big-endian, and encryptEcb, decryptEcb and desEncrypt add or check PKCS#5 padding around the
 * whole-block loops.
 */
#include "core/link/descipher.h"

#include <cstdio>
#include <cstring>

// Tables of FIPS 46-3; bit 1 is the most significant bit of each word.
namespace {

const unsigned char kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                               62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                               57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                               61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

const unsigned char kFp[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                               38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                               36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                               34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

const unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                              2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

const unsigned char kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

const unsigned char kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The rotations add up to 28, so after round 16 both 28-bit halves are back where PC-1 put them.
const unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

const unsigned char kSbox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Permutes an inBits-wide value by a 1-based, most-significant-first table.
quint64 permute(quint64 in, const unsigned char *table, int n, int inBits)
{
    // Output bit i copies input bit table[i], counted from the top of the inBits-wide word. With
    // inBits 64, entry 1 reads bit 63 and entry 64 reads bit 0.
    quint64 out = 0;
    for (int i = 0; i < n; ++i)
        out = (out << 1) | ((in >> (inBits - table[i])) & 1);
    return out;
}

// Lookup tables built once: the initial and final permutations byte by byte,
// and each S-box merged with the P permutation that follows it.
struct Tables
{
    // Entry [byte][v] is the permutation of a word holding only v in that byte, top byte first.
    // ORing the entries for a word's eight bytes therefore permutes the whole word.
    quint64 ip[8][256];
    quint64 fp[8][256];
    // Entry [box][b] is the box's output for input b, placed in that box's nibble and already put
    // through P. ORing one entry per box gives the round function.
    quint32 sp[8][64];

    Tables()
    {
        for (int byte = 0; byte < 8; ++byte) {
            for (int v = 0; v < 256; ++v) {
                const quint64 in = quint64(v) << (56 - 8 * byte);
                ip[byte][v] = permute(in, kIp, 64, 64);
                fp[byte][v] = permute(in, kFp, 64, 64);
            }
        }
        for (int box = 0; box < 8; ++box) {
            for (int b = 0; b < 64; ++b) {
                // The outer two bits choose the row and the middle four choose the column. For b =
                // 33 (binary 100001) that is row 3, column 0.
                const int row = ((b >> 4) & 2) | (b & 1);
                const int col = (b >> 1) & 0xf;
                const quint64 s = quint64(kSbox[box][row * 16 + col]) << (28 - 4 * box);
                sp[box][b] = quint32(permute(s, kP, 32, 32));
            }
        }
    }
};

const Tables &tables()
{
    // Built once, on the first call; C++ guarantees that single construction even across threads.
    static const Tables t;
    return t;
}

inline quint64 lookup64(const quint64 (*table)[256], quint64 v)
{
    quint64 out = 0;
    for (int byte = 0; byte < 8; ++byte)
        out |= table[byte][(v >> (56 - 8 * byte)) & 0xff];
    return out;
}

// Big-endian: p[0] becomes the top byte, and store64 writes the bytes back in the same order.
inline quint64 load64(const unsigned char *p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

inline void store64(unsigned char *p, quint64 v)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}

} // namespace

DesCipher::DesCipher(const unsigned char *key8)
{
    // PC-1 keeps 56 key bits and drops the parity bits. C is the upper 28 bits and D the lower 28.
    const quint64 cd = permute(load64(key8), kPc1, 56, 64);
    quint32 c = quint32(cd >> 28) & 0x0fffffff;
    quint32 d = quint32(cd) & 0x0fffffff;
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            // Rotates left within 28 bits; the mask drops the bit shifted past bit 27.
            c = ((c << 1) | (c >> 27)) & 0x0fffffff;
            d = ((d << 1) | (d >> 27)) & 0x0fffffff;
        }
        m_subkeys[round] = permute((quint64(c) << 28) | d, kPc2, 48, 56);
    }
}

quint64 DesCipher::crypt(quint64 block, bool decrypt) const
{
    const Tables &t = tables();
    const quint64 x = lookup64(t.ip, block);
    quint32 l = quint32(x >> 32);
    quint32 r = quint32(x);
    for (int round = 0; round < 16; ++round) {
        // Deciphering is the same network with the subkeys taken in reverse order.
        const quint64 k = m_subkeys[decrypt ? 15 - round : round];
        // The expansion E as 34 bits: bit 32 of R, R itself, bit 1 of R; group
        // i of six bits starts at bit 4i.
        const quint64 e = (quint64(r & 1) << 33) | (quint64(r) << 1) | (r >> 31);
        quint32 f = 0;
        for (int box = 0; box < 8; ++box) {
            // Box 0 takes bits 28 to 33 of e and bits 42 to 47 of k, and each later box sits four
            // bits lower in e and six lower in k. Neighbouring groups share two bits of e.
            const unsigned idx = unsigned((e >> (28 - 4 * box)) ^ (k >> (42 - 6 * box))) & 0x3f;
            f |= t.sp[box][idx];
        }
        const quint32 next = l ^ f;
        l = r;
        r = next;
    }
    // The halves go out as R then L, which cancels the swap of the sixteenth round before the
    // final permutation.
    return lookup64(t.fp, (quint64(r) << 32) | l);
}

quint64 DesCipher::encryptBlock(quint64 block) const
{
    return crypt(block, false);
}

quint64 DesCipher::decryptBlock(quint64 block) const
{
    return crypt(block, true);
}

void DesCipher::encryptBlocks(unsigned char *out, const unsigned char *in, int len) const
{
    // Only whole blocks are handled, and up to seven trailing bytes stay untouched. Each block is
    // loaded before its output is stored, which lets out equal in.
    for (int i = 0; i + 8 <= len; i += 8)
        store64(out + i, crypt(load64(in + i), false));
}

void DesCipher::decryptBlocks(unsigned char *out, const unsigned char *in, int len) const
{
    for (int i = 0; i + 8 <= len; i += 8)
        store64(out + i, crypt(load64(in + i), true));
}

namespace {
QByteArray key8Of(const QByteArray &key)
{
    // Longer keys are cut to 8 bytes, and shorter ones are filled up with zero bytes.
    QByteArray k = key.left(8);
    k.append(8 - k.size(), '\0');
    return k;
}
} // namespace

QByteArray DesCipher::encryptEcb(const QByteArray &data, const QByteArray &key)
{
    // The length is rounded up to the next multiple of 8 above it, so padding always adds 1 to 8
    // bytes: 13 bytes give 16, and 16 give 24.
    QByteArray out(data.size() + 8 - data.size() % 8, Qt::Uninitialized);
    int outLen = 0;
    const QByteArray k = key8Of(key);
    desEncrypt(reinterpret_cast<unsigned char *>(out.data()), &outLen,
               reinterpret_cast<const unsigned char *>(data.constData()), data.size(),
               reinterpret_cast<const unsigned char *>(k.constData()));
    return out;
}

QByteArray DesCipher::decryptEcb(const QByteArray &data, const QByteArray &key, bool *ok)
{
    *ok = false;
    // Padded ciphertext is never empty and always whole blocks, so any other input cannot be
    // undone.
    if (data.isEmpty() || data.size() % 8 != 0)
        return QByteArray();
    const QByteArray k = key8Of(key);
    DesCipher des(reinterpret_cast<const unsigned char *>(k.constData()));
    QByteArray out(data.size(), Qt::Uninitialized);
    des.decryptBlocks(reinterpret_cast<unsigned char *>(out.data()),
                      reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    // The last byte gives the padding length, 1 to 8, and every padding byte must hold that value.
    // A block ending in 03 03 03 loses three bytes.
    const int pad = static_cast<unsigned char>(out.at(out.size() - 1));
    if (pad < 1 || pad > 8)
        return QByteArray();
    for (int i = out.size() - pad; i < out.size(); ++i) {
        if (static_cast<unsigned char>(out.at(i)) != pad)
            return QByteArray();
    }
    out.chop(pad);
    *ok = true;
    return out;
}

int desEncrypt(unsigned char *out, int *outLen, const unsigned char *in, int inLen,
               const unsigned char *key)
{
    if (!out || !in || !key || !outLen || inLen < 0) {
        printf("outdata,indata and key could not be null\n");
        printf("INFO:File[%s]|Line[%d]|return=[%d]\n", __FILE__, __LINE__, -1);
        return -1;
    }
    const DesCipher des(key);
    // For inLen 13, whole is 8 and rest is 5, so the padding block holds the last five bytes and
    // then three bytes of value 3. For inLen 16, rest is 0 and the block is eight bytes of 8.
    const int whole = inLen - inLen % 8;
    const int rest = inLen % 8;
    // The padding block: 8 - r bytes of value 8 - r behind the last r input bytes.
    unsigned char last[8];
    memset(last, 8 - rest, sizeof last);
    if (rest)
        memcpy(last, in + whole, rest);
    // Whole blocks are written first, then the padding block right after them, so out must hold
    // whole + 8 bytes.
    des.encryptBlocks(out, in, whole);
    des.encryptBlocks(out + whole, last, 8);
    *outLen = whole + 8;
    return 0;
}
