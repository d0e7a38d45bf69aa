#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// Applies the fuzzer's input to a copy of base: every five bytes are a
// little-endian offset (taken modulo the image size) and the byte to put
// there. A trailing odd byte cuts the image to that many 2048-byte sectors.
inline QByteArray patchImage(const QByteArray &base, const uint8_t *data, size_t size)
{
    QByteArray image = base;
    size_t i = 0;
    for (; i + 5 <= size; i += 5) {
        const uint32_t offset = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 |
                                uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
        image[int(offset % uint32_t(image.size()))] = char(data[i + 4]);
    }
    if (i < size && data[i] != 0)
        image.truncate(qMin(image.size(), int(data[i]) * 16 * 2048));
    return image;
}
