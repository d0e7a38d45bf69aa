// Feeds arbitrary bytes to the reader of "update.txt", as a whole and from a
// device in pieces, as the update check reads the file: the verdict is the
// same both ways, and any text reads without a crash or unbounded work.
#include "core/update/updatetext.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lumavane.update.debug=false"));
        return true;
    }();
    (void)quiet;
    // The first four bytes pick the build number to compare with.
    quint32 build = 2018011216u;
    if (size >= 4) {
        std::memcpy(&build, data, 4);
        data += 4;
        size -= 4;
    }
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const UpdateText::Verdict whole = UpdateText::read(text, build);
    QByteArray copy = text;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    if (UpdateText::read(&device, build) != whole)
        __builtin_trap();
    return 0;
}
