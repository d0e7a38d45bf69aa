/*
 * Decodes a screenshot's Base64 text only after counting the size it will decode to, so an
 * oversized text is never decoded.
 */
#include "core/remote/screenshotbytes.h"

namespace {
bool inAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}
} // namespace

qint64 ScreenshotBytes::decodedSize(const QByteArray &base64)
{
    qint64 symbols = 0;
    for (const char c : base64) {
        if (c == '=')
            break;
        if (inAlphabet(c))
            ++symbols;
    }
    // E.g. 6 symbols followed by == give 6*3/4 = 4 bytes; padding ends the count.
    return symbols * 3 / 4;
}

QByteArray ScreenshotBytes::decode(const QByteArray &base64)
{
    const qint64 size = decodedSize(base64);
    // Text with no alphabet symbols also counts as 0 and yields an empty array.
    if (size == 0 || size > MaxBytes)
        return QByteArray();
    return QByteArray::fromBase64(base64);
}
