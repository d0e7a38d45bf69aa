#pragma once

#include "core/base/picturelimits.h"

#include <QByteArray>

// A screenshot arrives as the Base64 text of an image file, of any length the
// TV chooses. The text is decoded only while the file it holds stays under a
// cap, so a hostile or broken TV cannot make the PC allocate without bound;
// the picture's own size is capped where it is loaded (Limits: sides and
// decoded bytes, checked against the file's header before decoding).
class ScreenshotBytes
{
public:
    static constexpr qint64 MaxBytes = 32 * 1024 * 1024;
    static constexpr int MaxSide = 8192;
    static constexpr qint64 MaxPixelBytes = 64 * 1024 * 1024;
    static constexpr PictureLimits Limits{MaxSide, MaxPixelBytes};

    // The decoded image file, or an empty array when the text holds nothing
    // or more than MaxBytes. Characters outside the Base64 alphabet (line
    // breaks of MIME-style text) are skipped.
    static QByteArray decode(const QByteArray &base64);
    // The number of bytes the text decodes to, counted without decoding.
    static qint64 decodedSize(const QByteArray &base64);
};
