// Feeds arbitrary bytes to the reader of peers' pictures, with the limits of
// a store icon or of a TV screenshot and with or without the size of the
// place it is shown in: any bytes read without a crash, and a picture that
// comes back is one the limits allow, never larger than that place.
#include "core/remote/screenshotbytes.h"
#include "core/store/storeicons.h"
#include "gui/picturereader.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Qt finds its image format plugins through the application.
    static int argc = 1;
    static char name[] = "fuzz_picturereader";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size < 1)
        return 0;
    // The first byte picks the limits and the place shown in.
    const uint8_t pick = data[0];
    ++data;
    --size;
    const PictureLimits limits = pick & 1 ? ScreenshotBytes::Limits : StoreIcons::IconLimits;
    const QSize target = pick & 2 ? QSize(1 + (pick >> 2), 1 + (pick >> 3)) : QSize();
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QString why;
    const QImage image = PictureReader::read(bytes, limits, target, &why);
    if (!image.isNull()) {
        if (!limits.allows(image.size()))
            __builtin_trap();
        if (target.isValid() &&
            (image.width() > target.width() || image.height() > target.height()))
            __builtin_trap();
    } else if (why.isEmpty()) {
        // A refusal always says why.
        __builtin_trap();
    }
    return 0;
}
