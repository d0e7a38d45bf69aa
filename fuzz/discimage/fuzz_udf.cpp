// Fuzzes the UDF reader over patched copies of a UDF 2.50 image.
#include "core/disc/memoryblockinput.h"
#include "core/disc/udfparser.h"
#include "fuzz/discimage/imagepatch.h"
#include "tests/fixtures/udfimagebuilder.h"

#include <QLoggingCategory>

static QByteArray baseImage()
{
    QLoggingCategory::setFilterRules("lumavane.disc.debug=false");
    return UdfImageBuilder().build().toByteArray();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray base = baseImage();
    MemoryBlockInput input(patchImage(base, data, size));
    isUdfIso(input);
    UdfParser parser(&input);
    for (const QString dir : {"", "/BDMV", "/BDMV/STREAM", "/BDMV/STREAM/SSIF", "/BDMV/CLIPINF"}) {
        for (const UdfEntry &entry : parser.listDirectory(dir)) {
            if (!entry.isDirectory())
                parser.readFileData(dir + "/" + entry.name, 1000, 1 << 20);
        }
    }
    parser.readFileData("/BDMV/STREAM/00001.m2ts", 0, 1 << 20);
    parser.readFileData("/BDMV/STREAM/00001.m2ts", 9000, 100);
    return 0;
}
