#pragma once

#include <QSize>
#include <QtGlobal>

// What a picture from a peer may cost once decoded. Checked against the size
// its file's header announces, before a single pixel is decoded: a file of a
// megabyte can hold a picture of a gigabyte.
struct PictureLimits
{
    // Decoders hold at least this much a pixel (32-bit ARGB).
    static constexpr int BytesPerPixel = 4;

    int maxSide = 0;
    qint64 maxPixelBytes = 0;

    // size is positive on both sides, no side is longer than maxSide and its
    // pixels take no more than maxPixelBytes.
    constexpr bool allows(const QSize &size) const
    {
        return size.width() > 0 && size.height() > 0 && size.width() <= maxSide &&
               size.height() <= maxSide &&
               qint64(size.width()) * size.height() * BytesPerPixel <= maxPixelBytes;
    }
};
